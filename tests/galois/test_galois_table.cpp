// The committed Galois table and the data files the build made from it:
// every shipped entry passes the structural checks and is read back from
// its file; a seeded sample is descended modulo a prime and its j checked
// against GP's Hilbert class polynomial; another seeded sample is
// regenerated and must equal the committed lines (regenerating the whole
// table takes far longer than a CI run); keys where the tower does not pay
// have no entry.
#include <gtest/gtest.h>

#include <random>

#include "classpoly/class_number.h"
#include "classpoly/galois_files.h"
#include "tests/classpoly/float_oracle.h"
#include "tests/support/gmp_support.h"
#include "tools/galois/galois_generate.h"
#include "tools/galois/galois_table.h"

namespace kz {
namespace {

constexpr int32_t DescentSample = 24;
constexpr int32_t RegenerateSample = 12;
constexpr int64_t SmallKeyBound = 1500;

std::vector<TGaloisTableLine> Table() {
  std::vector<TGaloisTableLine> Lines;
  std::string Error;
  EXPECT_TRUE(ReadGaloisTable(std::string(KZ_SOURCE_DIR) + "/tools/galois/galois-table.txt", Lines, Error))
      << Error;
  return Lines;
}

std::vector<size_t> Sample(size_t Size, int32_t Count, uint64_t Seed) {
  std::mt19937_64 Rng(Seed);
  std::vector<size_t> Picks;
  for (int32_t i = 0; i < Count && Size > 0; ++i) Picks.push_back(Rng() % Size);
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

TEST_F(GaloisTable, SampleDescendsToHilbertRoots) {
  const std::vector<TGaloisTableLine> Lines = Table();
  SetDefaultSettings();
  std::string Script = "ok = 1;\n";
  for (const size_t i : Sample(Lines.size(), DescentSample, 20261216)) {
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
  for (const size_t i : Sample(Lines.size(), RegenerateSample, 17)) {
    TGaloisTableLine Again;
    std::string Why;
    ASSERT_TRUE(GenerateGaloisEntry(Lines[i].d, Again, Why)) << Why;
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

// Keys whose tower would end in a level of degree h/f or more (f = 8, 4, 2):
// the general route splits by genera and is as fast, so the generator gives
// no entry, the table holds none, and the lines they had are refused.
TEST_F(GaloisTable, KeysWhereTheTowerDoesNotPayGetNoEntry) {
  const std::vector<TGaloisTableLine> Lines = Table();
  SetDefaultSettings();
  for (const char* Old : {"770 32 -2 8,2,2 8,1,2 8,4 3 6", "3806 100 -2 50,2 4,1 4,25 24 6",
                          "32231 242 -1 242 6 2,121 120 6"}) {
    SCOPED_TRACE(Old);
    TGaloisTableLine Line, Again;
    std::string Error, Why, Reason;
    ASSERT_TRUE(ParseGaloisLine(Old, Line, Error)) << Error;
    EXPECT_FALSE(GaloisLineStructureOk(Line, Reason));
    EXPECT_NE(Reason.find("h/f"), std::string::npos) << Reason;
    EXPECT_FALSE(GenerateGaloisEntry(Line.d, Again, Why));
    EXPECT_NE(Why.find("h/f"), std::string::npos) << Why;
    for (const TGaloisTableLine& L : Lines) EXPECT_NE(L.d, Line.d);
  }
}

}  // namespace
}  // namespace kz
