// Systems of representatives for simple and double eta quotients: the known
// systems of small discriminants, the congruences and classes of every entry
// for every eta code on random discriminants that suit it, and the guards.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "arith/jacobi_lucas.h"
#include "classpoly/class_invariant.h"
#include "classpoly/kz64_quadforms.h"
#include "tests/classpoly/quadforms_test_support.h"

namespace kz {
namespace {

using qftest::Expanded;
using qftest::ExpectRaises;
using qftest::TForm3;

// A list with genus data and the system built from it, freed on exit.
struct TFixture {
  TFormList L;
  TEtaSystem S;
  TDoubleEtaSystem W;
  TFixture() {
    FormListInit(L);
    EtaSystemInit(S);
    DoubleEtaSystemInit(W);
  }
  ~TFixture() {
    DoubleEtaSystemDone(W);
    EtaSystemDone(S);
    FormListDone(L);
  }
  void List(int64_t AbsD, int32_t Code) {
    FormListBuild(L, AbsD, Code);
    FormListGenus(L);
  }
};

TForm3 Entry(const TEtaEntry& E) { return {E.A, E.B, E.C}; }
TForm3 Entry(const TDoubleEtaEntry& E) { return {E.A, E.B, E.C}; }

TEST(EtaSystemBuild, KnownSystemsOfMinus71) {
  TFixture f;
  f.List(71, 5);
  EtaSystemBuild(f.S, f.L);
  EXPECT_EQ(f.S.Level, 5);
  EXPECT_EQ(f.S.Prime, 5);
  EXPECT_EQ(f.S.B0, 3);
  EXPECT_EQ(f.S.Total, 7);
  EXPECT_EQ(f.S.Count, 7);
  EXPECT_EQ(f.S.AmbiguousCount, 1);
  EXPECT_EQ(Entry(f.S.Items[0]), (TForm3{1, 3, 20}));
  EXPECT_EQ(Entry(f.S.Items[1]), (TForm3{2, 13, 30}));
  EXPECT_EQ(Entry(f.S.Items[2]), (TForm3{2, 3, 10}));
  // (1, 3, 20) -> (4, 3, 5), the sixth class.
  EXPECT_EQ(f.S.Items[0].ClassIndex, 5);

  f.List(71, 3);
  EtaSystemBuild(f.S, f.L);  // a second build replaces the first
  EXPECT_EQ(f.S.B0, 1);
  EXPECT_EQ(Entry(f.S.Items[0]), (TForm3{1, 1, 18}));

  f.List(71, 6);
  EtaSystemBuild(f.S, f.L);
  EXPECT_EQ(f.S.B0, 1);
  for (int32_t j = 0; j < f.S.Count; ++j) {
    const TEtaEntry& E = f.S.Items[j];
    EXPECT_TRUE((E.A & 1) && E.A % 3 != 0 && E.C % 3 == 0) << Entry(E);
    EXPECT_EQ(((E.B % 12) + 12) % 12, 1) << Entry(E);
  }
}

TEST(DoubleEtaSystemBuild, KnownSystemOfMinus479) {
  TFixture f;
  EXPECT_EQ(f.W.PrincipalGenus, -1);
  EXPECT_EQ(f.W.TransformedGenus, -1);
  f.List(479, 35);
  ASSERT_EQ(f.L.ClassCount, 25);
  DoubleEtaSystemBuild(f.W, f.L);
  EXPECT_EQ(f.W.Level, 35);
  EXPECT_EQ(f.W.B0, 9);
  EXPECT_EQ(f.W.Count, 25);
  EXPECT_EQ(Entry(f.W.Items[0]), (TForm3{1, 9, 140}));
  EXPECT_EQ(Entry(f.W.Items[1]), (TForm3{2, 9, 70}));
  EXPECT_EQ(Entry(f.W.Items[2]), (TForm3{2, 79, 840}));
  std::vector<int32_t> Idx;
  for (int32_t j = 0; j < 25; ++j) Idx.push_back(f.W.Items[j].ClassIndex);
  std::sort(Idx.begin(), Idx.end());
  std::vector<int32_t> Want(25);
  std::iota(Want.begin(), Want.end(), 0);
  EXPECT_EQ(Idx, Want);
  EXPECT_EQ(f.W.PrincipalGenus, 0);
  EXPECT_EQ(f.W.TransformedGenus, 0);
  EXPECT_EQ(f.W.Source, nullptr);
  EXPECT_EQ(f.W.Transformed, nullptr);
}

// Whether a code suits |D|: -|D| a square or zero modulo each prime, 3 | D
// for the levels 9 and 18, |D| odd for the other even levels; for a double
// quotient not both primes ramified.
bool Suits(int32_t Code, int64_t AbsD) {
  const TClassInvariantParams P = ClassInvariantParams(Code);
  if (IsTwoPrimeInvariant(Code)) {
    const int32_t k1 = KroneckerInt(-AbsD, P.Prime1);
    const int32_t k2 = JacobiIntWord(-AbsD, static_cast<uint64_t>(P.Prime2));
    return k1 >= 0 && k2 >= 0 && (k1 != 0 || k2 != 0);
  }
  if (JacobiIntWord(-AbsD, static_cast<uint64_t>(P.Prime1)) < 0) return false;
  if (P.Level == 9 || P.Level == 18) return AbsD % 3 == 0;
  if (P.Level % 2 == 0) return (AbsD & 1) != 0;
  return true;
}

std::vector<int32_t> EtaCodes(bool Double) {
  std::vector<int32_t> v;
  for (int32_t c = 3; c <= 123; ++c) {
    const TClassInvariantParams P = ClassInvariantParams(c);
    if (P.Level >= 3 && IsTwoPrimeInvariant(c) == Double) v.push_back(c);
  }
  return v;
}

const std::vector<qftest::TDisc>& Pool() {
  static const std::vector<qftest::TDisc> P = qftest::RandomFundamental(600, 20, 3000000, 2026);
  return P;
}

// Every entry: a form of -|D| in class j of the expanded list whose
// coefficients meet the level's congruences; its transformed class is the
// inverse of class j times one fixed class (that of entry 0), since all
// middle coefficients agree modulo 2N; and it carries that class's genus.
template <class TSys, class TEntryT>
void CheckSystem(const TSys& S, const TFormList& L, int64_t N, int64_t CDiv,
                 const std::vector<int64_t>& Primes) {
  const std::vector<TForm3> X = Expanded(L);
  ASSERT_EQ(S.Count, L.ClassCount);
  ASSERT_EQ(static_cast<int32_t>(X.size()), S.Count);
  const TEntryT* It = S.Items;
  const TForm3 Shift = X[static_cast<size_t>(It[0].ClassIndex)];
  std::vector<int32_t> GenusOfClass;
  for (int32_t i = 0; i < L.Count; ++i) {
    GenusOfClass.push_back(L.Items[i].Genus);
    if (!L.Items[i].Ambiguous) GenusOfClass.push_back(L.Items[i].Genus);
  }
  for (int32_t j = 0; j < S.Count; ++j) {
    const TEntryT& E = It[j];
    const TForm3 F = Entry(E);
    EXPECT_EQ(4 * static_cast<__int128>(E.A) * E.C - static_cast<__int128>(E.B) * E.B, L.AbsD) << F;
    EXPECT_EQ(E.C % CDiv, 0) << F;
    EXPECT_EQ(((E.B - S.B0) % (2 * N) + 2 * N) % (2 * N), 0) << F;
    for (int64_t p : Primes) EXPECT_NE(E.A % p, 0) << F << " prime " << p;
    EXPECT_EQ(qftest::Reduce(F), X[static_cast<size_t>(j)]) << F;
    ASSERT_GE(E.ClassIndex, 0);
    ASSERT_LT(E.ClassIndex, S.Count);
    const TForm3& Xj = X[static_cast<size_t>(j)];
    const TForm3 Inverse = qftest::Reduce({Xj.A, -Xj.B, Xj.C});
    EXPECT_EQ(X[static_cast<size_t>(E.ClassIndex)], qftest::Compose(Inverse, Shift, L.AbsD))
        << "|D| " << L.AbsD << " entry " << j;
    EXPECT_EQ(E.Genus, GenusOfClass[static_cast<size_t>(E.ClassIndex)]);
  }
}

// Runs Check on the form lists (with genus data) of six discriminants of the
// pool that suit the code.
void ForSixSuitingLists(int32_t Code, const std::function<void(TFixture&)>& Check) {
  int32_t Done = 0;
  for (const qftest::TDisc& c : Pool()) {
    if (Done == 6) break;
    if (!Suits(Code, c.AbsD)) continue;
    SCOPED_TRACE(testing::Message() << "code " << Code << " |D| " << c.AbsD);
    TFixture f;
    f.List(c.AbsD, Code);
    Check(f);
    ++Done;
  }
  EXPECT_EQ(Done, 6) << "code " << Code;
}

TEST(EtaSystemBuild, EveryCodeOnRandomDiscriminants) {
  for (int32_t Code : EtaCodes(false)) {
    const TClassInvariantParams P = ClassInvariantParams(Code);
    std::vector<int64_t> Primes{P.Prime1};
    if (P.Level % 3 == 0) Primes.push_back(3);
    if (P.Level % 2 == 0) Primes.push_back(2);
    ForSixSuitingLists(Code, [&](TFixture& f) {
      EtaSystemBuild(f.S, f.L);
      CheckSystem<TEtaSystem, TEtaEntry>(f.S, f.L, P.Level, P.Prime1, Primes);
    });
  }
}

TEST(DoubleEtaSystemBuild, EveryCodeOnRandomDiscriminants) {
  for (int32_t Code : EtaCodes(true)) {
    const TClassInvariantParams P = ClassInvariantParams(Code);
    ForSixSuitingLists(Code, [&](TFixture& f) {
      DoubleEtaSystemBuild(f.W, f.L);
      CheckSystem<TDoubleEtaSystem, TDoubleEtaEntry>(f.W, f.L, P.Level, P.Level, {P.Prime1, P.Prime2});
      for (int32_t j = 0; j < f.W.Count; ++j)
        EXPECT_EQ(f.W.Items[j].SelfPaired, f.W.Items[j].ClassIndex == j ? 1 : 0);
      EXPECT_EQ(f.W.PrincipalGenus, f.L.Items[0].Genus);
      EXPECT_EQ(f.W.TransformedGenus, f.W.Items[0].Genus);
    });
  }
}

TEST(EtaSystemBuild, GuardsRaise) {
  TFixture f;
  ExpectRaises([&] { EtaSystemBuild(f.S, f.L); }, 23, 206, 1);
  ExpectRaises([&] { DoubleEtaSystemBuild(f.W, f.L); }, 23, 301, 1);
  // -71 is not a square modulo 7 or 13.
  f.List(71, 7);
  ExpectRaises([&] { EtaSystemBuild(f.S, f.L); }, 23, 206, 2);
  f.List(71, 39);
  ExpectRaises([&] { DoubleEtaSystemBuild(f.W, f.L); }, 23, 301, 2);
  // 5 and 7 both divide -35.
  f.List(35, 35);
  ExpectRaises([&] { DoubleEtaSystemBuild(f.W, f.L); }, 23, 301, 3);
  // Codes that do not name the system's kind of quotient.
  f.List(71, 35);
  ExpectRaises([&] { EtaSystemBuild(f.S, f.L); }, 23, 206, 6);
  f.List(71, 5);
  ExpectRaises([&] { DoubleEtaSystemBuild(f.W, f.L); }, 23, 301, 4);
  f.List(71, -1);
  ExpectRaises([&] { EtaSystemBuild(f.S, f.L); }, 23, 206, 6);
  EXPECT_EQ(f.W.Source, nullptr);
}

// Codes whose congruences no move can reach end with an error instead of
// running for ever: level 9 needs 3 | D, level 6 an odd |D|.
TEST(EtaSystemBuild, CodesThatDoNotSuitTheDiscriminantRaise) {
  TFixture f;
  f.List(71, 9);  // -71 = 1 (mod 3), but 3 does not divide it
  ExpectRaises([&] { EtaSystemBuild(f.S, f.L); }, 23, 206, 3);
  f.List(20, 6);  // -20 = 1 (mod 3), even
  ExpectRaises([&] { EtaSystemBuild(f.S, f.L); }, 23, 206, 3);
}

}  // namespace
}  // namespace kz
