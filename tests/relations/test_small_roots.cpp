// All roots of small polynomials modulo a prime: fixed cases with the exact
// list and progress words, planted roots at large N, GP's polrootsmod on
// random polynomials, and the failures.
#include <algorithm>
#include <sstream>

#include "arith/bigint_div.h"
#include "relations/small_roots.h"
#include "tests/classpoly/zpoly_support.h"
#include "tests/relations/relations_support.h"

namespace kz::test {
namespace {

// Coefficients (low first) of prod (X - r) over the integers.
MpzPoly FromIntRoots(const std::vector<long>& roots) {
  MpzPoly p{Mpz(1L)};
  for (long r : roots) p = MulOracle(p, FromLongs({-r, 1}));
  return p;
}

std::vector<Mpz> Reduced(std::vector<Mpz> v, mpz_srcptr N) {
  for (Mpz& x : v) mpz_mod(x.z, x.z, N);
  std::sort(v.begin(), v.end(), [](const Mpz& a, const Mpz& b) { return mpz_cmp(a.z, b.z) < 0; });
  return v;
}

std::vector<long> Longs(const std::vector<Mpz>& v) {
  std::vector<long> out;
  for (const Mpz& x : v) out.push_back(mpz_get_si(x.z));
  return out;
}

Mpz RandomBelow(TestRandom& rng, const Mpz& N) {
  Mpz r;
  for (size_t i = 0; i <= mpz_sizeinbase(N.z, 2) / 64; ++i) {
    mpz_mul_2exp(r.z, r.z, 64);
    mpz_add_ui(r.z, r.z, rng.Word());
  }
  mpz_mod(r.z, r.z, N.z);
  return r;
}

struct FixedCase {
  const char* Name;
  MpzPoly F;
  std::vector<long> Expected;  // the list, in order, as written
  int64_t LastStage;           // StageInfo afterwards (0: never written)
};

TEST(SmallRoots, FixedCasesModulo103) {
  const std::vector<FixedCase> cases = {
      // a = 1 splits off (X - 1)(X - 3): 2 and 4 are squares, 3 is not.
      {"cubic", FromIntRoots({1, 2, 3}), {1, 3, -101}, 2},
      // The repeated root once, none from X^2 + 1.
      {"repeated", MulOracle(FromIntRoots({1, 1, 2}), FromLongs({1, 0, 1})), {-102, 2}, 2},
      {"quadratic", FromIntRoots({5, 7}), {5, 7}, 2},
      {"no root", FromLongs({1, 0, 1}), {}, 0},
      {"constant", FromLongs({5}), {}, 0},
      // Unreduced coefficients: X + 103 + 4 has the root -4.
      {"linear", FromLongs({107, 1}), {-4}, 0},
  };
  TestBigInt N("103"), aux;
  for (const auto& c : cases) {
    TestBlock block;
    TestRootList L;
    BigIntSetInt(L.List[0], 77);
    int32_t mark = BigIntTempMark();
    TZPolyHolder f;
    SetPoly(f, c.F);
    PolyRootsModN(L.List, f, N, aux);
    EXPECT_EQ(BigIntTempMark(), mark) << c.Name;
    std::vector<long> expected = c.Expected;
    if (expected.empty()) expected = {77};  // the first entry keeps its value
    EXPECT_EQ(Longs(ListValues(L.List)), expected) << c.Name;
    EXPECT_EQ(block->StageInfo, c.LastStage) << c.Name;
    EXPECT_EQ(block->Changed, c.LastStage ? 1 : 0) << c.Name;
  }
}

TEST(SmallRoots, ZeroRootEndsTheList) {
  TestBigInt N("103"), aux;
  TestRootList L;
  BigIntSetInt(L.List[0], 77);
  TZPolyHolder f;
  SetPoly(f, {0, 1});
  PolyRootsModN(L.List, f, N, aux);
  EXPECT_TRUE(ListValues(L.List).empty());
  // X (X - 1) (X - 2): all three entries are written, the zero among them.
  SetPoly(f, FromIntRoots({0, 1, 2}));
  PolyRootsModN(L.List, f, N, aux);
  std::vector<Mpz> three{ToMpz(L.List[0]), ToMpz(L.List[1]), ToMpz(L.List[2])};
  EXPECT_EQ(Longs(Reduced(three, Mpz(103L).z)), (std::vector<long>{0, 1, 2}));
}

// Planted roots times factors without roots, at sizes of one to several
// limbs: every root comes back once, in its range, and the same input gives
// the same list.
TEST(SmallRoots, PlantedRootsAtLargePrimes) {
  TestRandom rng(4102);
  const char* primes[] = {"1000003", "170141183460469231731687303715884105727",
                          "6864797660130609714981900799081393217269435300143305409394463459185543183397656052122559640661454554977296311391480858037121987999716643812574028291115057151"};
  for (const char* Nd : primes) {
    Mpz N(Nd);
    TestBigInt Nt, aux;
    BigIntFromDec(Nt, Nd);
    // A quadratic non-residue n: X^2 - n has no root.
    Mpz n(2L);
    while (mpz_jacobi(n.z, N.z) != -1) mpz_add_ui(n.z, n.z, 1);
    for (int32_t k = 0; k <= 10; ++k) {
      std::vector<Mpz> roots;
      MpzPoly f{Mpz(1L)};
      while (static_cast<int32_t>(roots.size()) < k) {
        Mpz r = RandomBelow(rng, N);
        bool dup = false;
        for (const Mpz& s : roots) dup |= mpz_cmp(s.z, r.z) == 0;
        if (dup) continue;
        roots.push_back(r);
        Mpz c;
        mpz_neg(c.z, r.z);
        f = MulOracle(f, MpzPoly{c, Mpz(1L)});
      }
      // A repeated root and a rootless quadratic must not change the answer.
      if (k > 0) {
        Mpz c;
        mpz_neg(c.z, roots[0].z);
        f = MulOracle(f, MpzPoly{c, Mpz(1L)});
      }
      Mpz negn;
      mpz_neg(negn.z, n.z);
      f = MulOracle(f, MpzPoly{negn, Mpz(), Mpz(1L)});
      ReduceOracle(f, N.z);
      std::vector<std::vector<Mpz>> runs;
      for (int rep = 0; rep < 2; ++rep) {
        TestRootList L;
        TZPolyHolder P;
        SetPoly(P, f);
        PolyRootsModN(L.List, P, Nt, aux);
        runs.push_back({});
        for (int32_t i = 0; i < k; ++i) runs.back().push_back(ToMpz(L.List[i]));
        if (k < RootListSize) {
          EXPECT_EQ(L.List[k]->Count, 0) << Nd << " k=" << k;
        }
      }
      ASSERT_EQ(runs[0].size(), static_cast<size_t>(k));
      for (int32_t i = 0; i < k; ++i) {
        EXPECT_EQ(mpz_cmp(runs[0][i].z, runs[1][i].z), 0) << "not deterministic";
        // Linear factors give (-N, 0], quadratic ones (-3N/2, 3N/2).
        Mpz lo, hi;
        mpz_mul_si(lo.z, N.z, -3);
        mpz_tdiv_q_2exp(lo.z, lo.z, 1);
        mpz_neg(hi.z, lo.z);
        EXPECT_GT(mpz_cmp(runs[0][i].z, lo.z), 0);
        EXPECT_LT(mpz_cmp(runs[0][i].z, hi.z), 0);
      }
      std::vector<Mpz> got = Reduced(runs[0], N.z), want = Reduced(roots, N.z);
      for (int32_t i = 0; i < k; ++i)
        EXPECT_EQ(mpz_cmp(got[i].z, want[i].z), 0) << Nd << " k=" << k << " i=" << i;
    }
  }
}

// Random monic polynomials of degree 1 to 10 against GP's root finder.
TEST(SmallRoots, RandomPolynomialsAgainstGp) {
  const char* Nd = "340282366920938463463374607431768211507";  // prime
  Mpz N(Nd);
  TestBigInt Nt, aux;
  BigIntFromDec(Nt, Nd);
  TestRandom rng(17);
  std::ostringstream script;
  std::vector<MpzPoly> polys;
  for (int32_t i = 0; i < 30; ++i) {
    int32_t d = 1 + i % 10;
    MpzPoly f = RandomPolyMod(rng, d, N.z, true);
    // A few small roots so that most cases have some.
    if (i % 3 == 0) f = MulOracle(f, FromIntRoots({i, i + 1}));
    ReduceOracle(f, N.z);
    if (f.size() > 11) f = RandomPolyMod(rng, d, N.z, true);
    polys.push_back(f);
    script << "print(lift(polrootsmod(Pol(" << PolyText(MpzPoly(f.rbegin(), f.rend())) << "),"
           << Nd << ")));";
  }
  std::istringstream out(RunGp(script.str()));
  for (const MpzPoly& f : polys) {
    std::string line;
    std::getline(out, line);
    std::vector<Mpz> want = ParseNumbers(line);
    TestRootList L;
    TZPolyHolder P;
    SetPoly(P, f);
    if (want.size() > 10) continue;
    PolyRootsModN(L.List, P, Nt, aux);
    std::vector<Mpz> got;
    for (size_t i = 0; i < want.size(); ++i) got.push_back(ToMpz(L.List[i]));
    got = Reduced(got, N.z);
    want = Reduced(want, N.z);
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(mpz_cmp(got[i].z, want[i].z), 0) << PolyText(f);
    // The list ends right after the roots (unless a root is 0 itself).
    if (want.size() < 10 && (want.empty() || mpz_sgn(want[0].z) != 0)) {
      EXPECT_EQ(L.List[want.size()]->Count, 0) << PolyText(f);
    }
  }
}

TEST(SmallRoots, Failures) {
  TestBigInt N("103"), aux;
  {
    // Eleven distinct roots do not fit the list; nothing is written.
    TestRootList L;
    TZPolyHolder f;
    SetPoly(f, FromIntRoots({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ExpectRelError(1, 1, [&] { PolyRootsModN(L.List, f, N, aux); });
    EXPECT_TRUE(ListValues(L.List).empty());
  }
  TestBigInt a, e;
  BigIntSetInt(a, 1);
  BigIntSetInt(e, 51);
  {
    // A quadratic without a root: the write position is cleared first.
    TestRootList L;
    BigIntSetInt(L.List[0], 5);
    BigIntSetInt(L.List[1], 9);
    TZPolyHolder f;
    SetPoly(f, {1, 0, 1});
    int32_t index = 1;
    ExpectRelError(2, 1, [&] { PolySplitRoots(L.List, index, f, N, aux, a, e); });
    EXPECT_EQ(Longs(ListValues(L.List)), std::vector<long>{5});
  }
  {
    // More roots than places left from the write index.
    TestRootList L;
    TZPolyHolder f;
    SetPoly(f, FromIntRoots({1, 2, 3}));
    int32_t index = 8;
    ExpectRelError(1, 2, [&] { PolySplitRoots(L.List, index, f, N, aux, a, e); });
    index = -1;
    ExpectRelError(1, 2, [&] { PolySplitRoots(L.List, index, f, N, aux, a, e); });
  }
  {
    // X^3 - 2 is irreducible modulo 7 (2 is not a cube): no attempt can
    // split it, and the search stops instead of running forever.
    TestBigInt N7("7"), e7;
    BigIntSetInt(e7, 3);
    BigIntSetInt(a, 1);
    TestRootList L;
    TZPolyHolder f;
    SetPoly(f, {5, 0, 0, 1});
    int32_t index = 0;
    int32_t mark = BigIntTempMark();
    ExpectRelError(3, 1, [&] { PolySplitRoots(L.List, index, f, N7, aux, a, e7); });
    EXPECT_EQ(BigIntTempMark(), mark);
    EXPECT_EQ(mpz_get_si(ToMpz(a).z), 1 + PolySplitTryLimit);
  }
}

}  // namespace
}  // namespace kz::test
