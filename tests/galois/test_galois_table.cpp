// The committed Galois table and the data files the build made from it:
// every shipped entry passes the structural checks, lies in the precision
// band and is read back from its file; a seeded sample is descended modulo a
// prime and its j checked against GP's Hilbert class polynomial; another
// seeded sample of f <= 4 is regenerated and must equal the committed lines
// (regenerating the whole table takes far longer than a CI run); keys where
// the tower does not pay have no entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "classpoly/class_number.h"
#include "classpoly/galois_band.h"
#include "classpoly/galois_files.h"
#include "tests/classpoly/float_oracle.h"
#include "tests/support/gmp_support.h"
#include "tools/galois/galois_generate.h"
#include "tools/galois/galois_table.h"

namespace kz {
namespace {

constexpr int32_t DescentSample = 24;
constexpr int32_t DescentSample8 = 1;
constexpr int32_t RegenerateSample = 12;
constexpr int64_t SmallKeyBound = 1500;

std::vector<TGaloisTableLine> Table() {
  std::vector<TGaloisTableLine> Lines;
  std::string Error;
  EXPECT_TRUE(ReadGaloisTable(std::string(KZ_SOURCE_DIR) + "/tools/galois/galois-table.txt", Lines, Error))
      << Error;
  return Lines;
}

// Count seeded draws among the lines of f <= 4 (Eight false) or of f = 8:
// an entry of f = 8 takes minutes to regenerate and a tower build of 3 to
// 90 s to descend, so those are drawn apart and fewer.
std::vector<size_t> Sample(const std::vector<TGaloisTableLine>& Lines, bool Eight, int32_t Count, uint64_t Seed) {
  std::vector<size_t> Pool;
  for (size_t i = 0; i < Lines.size(); ++i)
    if ((GenusCount(DiscFromSquarefree(static_cast<uint64_t>(Lines[i].d))) >= 8) == Eight) Pool.push_back(i);
  std::mt19937_64 Rng(Seed);
  std::vector<size_t> Picks;
  for (int32_t i = 0; i < Count && !Pool.empty(); ++i) Picks.push_back(Pool[Rng() % Pool.size()]);
  return Picks;
}

using GaloisTable = test::FloatUnitTest;

TEST_F(GaloisTable, EveryEntryIsSoundAndShipped) {
  const std::vector<TGaloisTableLine> Lines = Table();
  ASSERT_FALSE(Lines.empty());
  SetDefaultSettings();
  const std::string Saved = ExeDir;
  ExeDir = std::string(KZ_BIN_DIR) + "/";
  int64_t Prev = 0;
  for (const TGaloisTableLine& Line : Lines) {
    const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(Line.d)));
    EXPECT_GT(AbsD, Prev) << "table not in increasing |D| at d = " << Line.d;
    Prev = AbsD;
    std::string Reason;
    EXPECT_TRUE(GaloisLineStructureOk(Line, Reason)) << FormatGaloisLine(Line) << ": " << Reason;
    TGaloisEntry E;
    ASSERT_TRUE(ReadGaloisEntry(E, Line.d, Line.h)) << "d = " << Line.d << " missing from its file";
    EXPECT_EQ(FormatGaloisLine(TGaloisTableLine{Line.d, Line.h, E}), FormatGaloisLine(Line));
    // Not in any other file.
    const int32_t Other = Line.h > 24 ? Line.h - 24 : Line.h + 24;
    EXPECT_FALSE(ReadGaloisEntry(E, Line.d, Other));
  }
  ExeDir = Saved;
}

// The band the reader checks an entry's precision against: the generator
// writes only entries inside it, and every shipped entry lies in it.
TEST_F(GaloisTable, EveryEntryLiesInThePrecisionBand) {
  const std::vector<TGaloisTableLine> Lines = Table();
  SetDefaultSettings();
  for (const TGaloisTableLine& Line : Lines)
    EXPECT_TRUE(GaloisPrecisionInBand(Line.d, Line.h, Line.Entry)) << FormatGaloisLine(Line);
}

TEST_F(GaloisTable, SampleDescendsToHilbertRoots) {
  const std::vector<TGaloisTableLine> Lines = Table();
  SetDefaultSettings();
  std::string Script = "ok = 1;\n";
  std::vector<size_t> Picks = Sample(Lines, false, DescentSample, 20261216);
  for (const size_t i : Sample(Lines, true, DescentSample8, 20261216)) Picks.push_back(i);
  for (const size_t i : Picks) {
    const TGaloisTableLine& Line = Lines[i];
    std::string Why, NText, JText;
    ASSERT_TRUE(VerifyGaloisEntry(Line, 99 + i, Why, &NText, &JText)) << FormatGaloisLine(Line) << ": " << Why;
    const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(Line.d)));
    Script += "N = " + NText + "; j = Mod(" + JText + ", N); D = -" + std::to_string(AbsD) +
              "; if(!(subst(polclass(D), x, j) == 0 || (D % 8 == 1 && subst(polclass(4 * D), x, j) == 0)), ok = 0; print(D));\n";
  }
  EXPECT_EQ(test::RunGp(Script + "print(ok)"), "1");
}

TEST_F(GaloisTable, SampleRegenerates) {
  const std::vector<TGaloisTableLine> Lines = Table();
  SetDefaultSettings();
  for (const size_t i : Sample(Lines, false, RegenerateSample, 17)) {
    TGaloisTableLine Again;
    std::string Why;
    ASSERT_TRUE(GenerateGaloisEntry(Lines[i].d, Again, Why)) << Why;
    EXPECT_EQ(FormatGaloisLine(Again), FormatGaloisLine(Lines[i]));
    // The committed line as the hint of a refinement changes nothing.
    ASSERT_TRUE(GenerateGaloisEntry(Lines[i].d, Again, Why, &Lines[i])) << Why;
    EXPECT_EQ(FormatGaloisLine(Again), FormatGaloisLine(Lines[i]));
  }
}

// Every key up to |D| = 1500 regenerated and verified as the generator does:
// the same lines, none missing.
TEST_F(GaloisTable, SmallKeysRegenerateCompletely) {
  const std::vector<TGaloisTableLine> Lines = Table();
  SetDefaultSettings();
  std::string Committed, Again;
  for (const TGaloisTableLine& Line : Lines)
    if (DiscFromSquarefree(static_cast<uint64_t>(Line.d)) <= SmallKeyBound)
      Committed += FormatGaloisLine(Line) + "\n";
  for (int64_t AbsD = 3; AbsD <= SmallKeyBound; ++AbsD) {
    if (GenusCount(static_cast<uint64_t>(AbsD)) == 0) continue;
    TGaloisTableLine Line;
    std::string Why;
    const int64_t d = AbsD % 4 == 0 ? AbsD / 4 : AbsD;
    if (GenerateGaloisEntry(d, Line, Why) && VerifyGaloisEntry(Line, static_cast<uint64_t>(d), Why))
      Again += FormatGaloisLine(Line) + "\n";
  }
  EXPECT_EQ(Again, Committed);
}

// Keys whose tower does not pay or that get no entry: a top level of degree
// h/f or more (the general route splits by genera and is as fast); level
// root findings dearer than the general route's (8,7 for h/f = 14, six
// levels for h/f = 12 with f = 8); a working precision above
// GaloisMaxPrecisionWords (102 words at h = 56). The generator gives no
// entry, the table holds none, and the lines they had (or would have under
// a looser rule) are refused.
TEST_F(GaloisTable, KeysWhereTheTowerDoesNotPayGetNoEntry) {
  const std::vector<TGaloisTableLine> Lines = Table();
  SetDefaultSettings();
  for (const char* Old : {"770 32 -2 8,2,2 8,1,2 8,4 3 6",
                          "24753 96 39 24,2,2 5,1,4 2,2,2,2,2,3 1,1,1,1,2 79",
                          "7405 56 35 28,2 11,2 8,7 6 9", "148107 56 3 56 4 8,7 6 102"}) {
    SCOPED_TRACE(Old);
    TGaloisTableLine Line, Again;
    std::string Error, Why, Reason;
    ASSERT_TRUE(ParseGaloisLine(Old, Line, Error)) << Error;
    EXPECT_FALSE(GaloisLineStructureOk(Line, Reason));
    EXPECT_NE(Reason.find("does not pay"), std::string::npos) << Reason;
    EXPECT_FALSE(GenerateGaloisEntry(Line.d, Again, Why));
    EXPECT_NE(Why.find("pay"), std::string::npos) << Why;
    for (const TGaloisTableLine& L : Lines) EXPECT_NE(L.d, Line.d);
  }
}

// Keys that only another order of the basis, or a wider lower product,
// lets below h/f: the group Z/70 x Z/2 written (70, 2) takes no lower level
// of degree 7 under a top of 20, written (2, 70) it does (Z/42 x Z/2 alike
// with 7 under 12); h = 242 = 2 * 11^2
// with f = 2 has no paying shape below a lower product of 22 and takes three
// levels; h = 120 with f = 8 (h/f = 15) takes five. Each entry is the
// committed one when the table reaches the key, verifies, and its j is a
// root of GP's Hilbert class polynomial.
TEST_F(GaloisTable, OtherBasisOrdersAndWideShapesGiveEntries) {
  const std::vector<TGaloisTableLine> Lines = Table();
  SetDefaultSettings();
  const struct {
    int64_t d;
    const char* Orders;
    const char* Degrees;
  } Keys[] = {{14495, "2,70", "7,20"}, {5495, "2,42", "7,12"}, {32231, "242", "2,11,11"}, {6734, "30,2,2", "2,2,3,5,2"}};
  std::string Script = "ok = 1;\n";
  for (const auto& K : Keys) {
    SCOPED_TRACE("d = " + std::to_string(K.d));
    TGaloisTableLine Line;
    std::string Why, NText, JText;
    ASSERT_TRUE(GenerateGaloisEntry(K.d, Line, Why)) << Why;
    std::istringstream Fields(FormatGaloisLine(Line));
    std::string d, h, Code, Orders, Generators, Degrees;
    Fields >> d >> h >> Code >> Orders >> Generators >> Degrees;
    EXPECT_EQ(Orders, K.Orders);
    EXPECT_EQ(Degrees, K.Degrees);
    for (const TGaloisTableLine& L : Lines) {
      if (L.d == K.d) {
        EXPECT_EQ(FormatGaloisLine(L), FormatGaloisLine(Line));
      }
    }
    ASSERT_TRUE(VerifyGaloisEntry(Line, 5 + static_cast<uint64_t>(K.d), Why, &NText, &JText)) << Why;
    const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(K.d)));
    Script += "N = " + NText + "; j = Mod(" + JText + ", N); D = -" + std::to_string(AbsD) +
              "; if(!(subst(polclass(D), x, j) == 0 || (D % 8 == 1 && subst(polclass(4 * D), x, j) == 0)), ok = 0; print(D));\n";
  }
  EXPECT_EQ(test::RunGp(Script + "print(ok)"), "1");
}

// Double eta towers of f = 8 timed with bench_galois against the files off
// (best of 3 or 6): the rule declines each where its tower ran slower
// (off/tower below 1; all of them were taken under the common margin), and
// takes one where it ran 1.49 times faster.
TEST_F(GaloisTable, DoubleEtaTowersOfEightGeneraAreTakenOnlyWhereTheyMeasuredFaster) {
  const std::vector<TGaloisTableLine> Lines = Table();
  SetDefaultSettings();
  const struct {
    int64_t AbsD;
    int32_t Digits;
    double OffOverTower;
  } Timed[] = {
      {289455, 1806, 0.74}, {225735, 1708, 0.75}, {225735, 2000, 0.99}, {152031, 1608, 0.78},
      {142071, 1705, 0.85}, {198484, 1604, 0.92}, {136479, 1807, 0.95}, {203784, 1907, 0.98},
      {198484, 2000, 1.49},
  };
  for (const auto& T : Timed) {
    SCOPED_TRACE(std::to_string(T.AbsD) + " at " + std::to_string(T.Digits) + " digits");
    const auto It = std::find_if(Lines.begin(), Lines.end(), [&](const TGaloisTableLine& L) {
      return DiscFromSquarefree(static_cast<uint64_t>(L.d)) == static_cast<uint64_t>(T.AbsD);
    });
    ASSERT_NE(It, Lines.end());
    ASSERT_TRUE(IsTwoPrimeInvariant(It->Entry.InvariantCode));
    const int32_t f = GenusCount(static_cast<uint64_t>(T.AbsD));
    ASSERT_EQ(f, 8);
    const bool Takes = GaloisTowerPaysFor(It->Entry, It->h, f, GaloisHeightBits(It->d, It->h, It->Entry.InvariantCode),
                                          T.Digits * 3322 / 1000);
    EXPECT_EQ(Takes, T.OffOverTower > 1);
  }
}

}  // namespace
}  // namespace kz
