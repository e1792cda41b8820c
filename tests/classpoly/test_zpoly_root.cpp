// Roots modulo a prime N: the Lucas ladder, the roots of unity, the closed
// formulas for degrees 2 to 4 in every class of N modulo 9, the random
// splitting, the progress word, the give-up, and a class polynomial whose
// roots PARI/GP lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <sstream>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"
#include "tests/classpoly/zpoly_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// A prime of about the given bits with N mod 9 = cls.
Mpz PrimeMod9(TestRandom& rng, int32_t bits, uint32_t cls) {
  TestBigInt t;
  Mpz p;
  for (;;) {
    rng.BigIntBits(t, bits, true);
    p = ToMpz(t);
    mpz_sub_ui(p.z, p.z, mpz_fdiv_ui(p.z, 18));
    mpz_add_ui(p.z, p.z, cls % 2 == 1 ? cls : cls + 9);  // odd, = cls mod 9
    if (mpz_probab_prime_p(p.z, 30)) return p;
  }
}

// H is X + r0 with r0 in [0, N) and -r0 one of the roots.
::testing::AssertionResult IsLinearFactor(PZPoly H, const std::vector<Mpz>& roots, mpz_srcptr N) {
  if (H->Degree != 1 || !ZPolyIsMonic(H))
    return ::testing::AssertionFailure() << "degree " << H->Degree;
  Mpz r0 = ToMpz(H->Coefs[0]);
  if (mpz_sgn(r0.z) < 0 || mpz_cmp(r0.z, N) >= 0)
    return ::testing::AssertionFailure() << "r0 not reduced: " << r0.Dec();
  Mpz root;
  mpz_neg(root.z, r0.z);
  mpz_fdiv_r(root.z, root.z, N);
  for (const Mpz& x : roots)
    if (mpz_cmp(x.z, root.z) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "root " << root.Dec() << " not among the roots";
}

TEST(ZPolyRoot, LucasLadder) {
  TestBigInt V, W, P("3"), k("5"), N("1000");
  LucasVLadder(V, W, P, k, N);
  EXPECT_EQ(BigIntToDec(V), "123");
  EXPECT_EQ(BigIntToDec(W), "322");
  BigIntSetWord(k, 1);
  LucasVLadder(V, W, P, k, N);
  EXPECT_EQ(BigIntToDec(V), "3");
  EXPECT_EQ(BigIntToDec(W), "7");
  BigIntSetWord(k, 0);  // the start of the sequence
  LucasVLadder(V, W, P, k, N);
  EXPECT_EQ(BigIntToDec(V), "2");
  EXPECT_EQ(BigIntToDec(W), "3");
  // A long index against the recurrence run by GP.
  TestBigInt N2("1000000000000000000000000000057"), P2("123456789123456789"),
      k2("98765432109876543210");
  LucasVLadder(V, W, P2, k2, N2);
  std::string want = RunGp(
      "N=1000000000000000000000000000057;M=Mod([123456789123456789,-1;1,0],N)^"
      "98765432109876543210;v=lift(M*[123456789123456789;2]);print(v[2,1]);print(v[1,1])");
  EXPECT_EQ(BigIntToDec(V) + "\n" + BigIntToDec(W), want);
}

TEST(ZPolyRoot, RootsOfUnity) {
  TestBigInt zeta, e, N("13");
  EXPECT_EQ(RootOfUnityMod(zeta, e, N, 6), 6u);
  EXPECT_EQ(BigIntToDec(e), "2");
  EXPECT_EQ(BigIntToDec(zeta), "4");
  BigIntSetWord(N, 23);
  EXPECT_EQ(RootOfUnityMod(zeta, e, N, 5), 2u);
  EXPECT_EQ(BigIntToDec(e), "11");
  EXPECT_EQ(BigIntToDec(zeta), "22");
  // Orders with an odd prime factor from the table and one beyond it
  // (65,537), checked as exact orders with GMP.
  struct Case {
    const char* N;
    int32_t d;
  };
  std::string primes = RunGp(
      "for(j=10^17,oo,if(isprime(630*j+1),print(630*j+1);break));"
      "for(j=10^15,oo,if(isprime(131074*j+1),print(131074*j+1);break))");
  std::istringstream in(primes);
  std::string p1, p2;
  in >> p1 >> p2;
  const Case cases[] = {{p1.c_str(), 315}, {p1.c_str(), 42}, {p2.c_str(), 65537}};
  for (const Case& c : cases) {
    BigIntFromDec(N, c.N);
    uint64_t r = RootOfUnityMod(zeta, e, N, c.d);
    Mpz Nz(c.N), z = ToMpz(zeta), ez = ToMpz(e), t, nm1;
    mpz_sub_ui(nm1.z, Nz.z, 1);
    uint64_t k = (c.d & 1) ? 2 * c.d : c.d;
    EXPECT_EQ(r, std::gcd(mpz_fdiv_ui(nm1.z, k), k));
    mpz_mul_ui(t.z, ez.z, r);
    EXPECT_EQ(mpz_cmp(t.z, nm1.z), 0);
    mpz_powm_ui(t.z, z.z, r, Nz.z);
    EXPECT_EQ(mpz_cmp_ui(t.z, 1), 0);
    for (uint64_t q = 2; q <= r; q++) {
      if (r % q != 0) continue;
      bool prime = true;
      for (uint64_t f = 2; f * f <= q; f++) prime = prime && q % f != 0;
      if (!prime) continue;
      mpz_powm_ui(t.z, z.z, r / q, Nz.z);
      EXPECT_NE(mpz_cmp_ui(t.z, 1), 0) << c.N << " order divides r/" << q;
    }
  }
}

TEST(ZPolyRoot, RootsOfUnityRefuseModuliWithoutANonResidue) {
  // A perfect square has no Jacobi symbol -1: the search ends with an error.
  TestBigInt zeta, e, N("10201");
  ErrModule = ErrCode = ErrCheck = 0;
  EXPECT_THROW(RootOfUnityMod(zeta, e, N, 6), EKZ);
  EXPECT_EQ(ErrModule, ModZPoly);
  EXPECT_EQ(ErrCode, 51);
  EXPECT_EQ(ErrCheck, 1);
  BigIntSetWord(N, 13);
  EXPECT_THROW(RootOfUnityMod(zeta, e, N, 0), EKZ);
  EXPECT_EQ(ErrCheck, 2);
}

TEST(ZPolyRoot, QuadraticFormula) {
  TestBigInt N("11");
  TZPolyHolder H;
  SetPoly(H, {6, -5 + 11, 1});
  ZPolyRootQuadratic(H, N, nullptr);
  Mpz N11(11L), N13(13L);
  EXPECT_TRUE(IsLinearFactor(H, {Mpz(2L), Mpz(3L)}, N11));
  BigIntSetWord(N, 13);
  SetPoly(H, {1, 0, 1});
  ZPolyRootQuadratic(H, N, nullptr);
  EXPECT_TRUE(IsLinearFactor(H, {Mpz(5L), Mpz(8L)}, N13));
}

TEST(ZPolyRoot, CubicAndQuarticInEveryClassModNine) {
  TestRandom rng(31);
  for (uint32_t cls = 1; cls <= 8; cls++) {
    if (cls == 3 || cls == 6) continue;
    bool applies = cls != 1 && cls != 8;
    for (int32_t bits : {20, 200}) {
      Mpz N = PrimeMod9(rng, bits, cls);
      TestBigInt Nt, aux;
      BigIntFromMpz(Nt, N.z);
      for (int32_t round = 0; round < 6; round++) {
        SCOPED_TRACE("N=" + N.Dec() + " round " + std::to_string(round));
        std::vector<Mpz> roots = RandomRoots(rng, 3, N);
        if (round == 0) mpz_set_ui(roots[0].z, 0);  // q = 0 after the shift when the others are opposite
        if (round == 0) mpz_sub(roots[2].z, N.z, roots[1].z);
        TZPolyHolder H;
        SetPoly(H, FromRoots(roots, N));
        EXPECT_EQ(ZPolyRootCubic(H, Nt), applies);
        if (applies)
          EXPECT_TRUE(IsLinearFactor(H, roots, N));
        else
          EXPECT_EQ(H->Degree, 3);
        std::vector<Mpz> roots4 = RandomRoots(rng, 4, N);
        SetPoly(H, FromRoots(roots4, N));
        EXPECT_EQ(ZPolyRootQuartic(H, Nt, aux), applies);
        if (applies) {
          EXPECT_TRUE(IsLinearFactor(H, roots4, N));
        }
      }
    }
  }
}

TEST(ZPolyRoot, CubicWithoutLinearTerm) {
  // X^3 - c: the cube root when N = 2 mod 3; no formula when N = 1 mod 3.
  TestRandom rng(32);
  Mpz N = PrimeMod9(rng, 100, 5), r(123456789L), c;
  TestBigInt Nt;
  BigIntFromMpz(Nt, N.z);
  mpz_powm_ui(c.z, r.z, 3, N.z);
  mpz_neg(c.z, c.z);
  TZPolyHolder H;
  SetPoly(H, MpzPoly{c, Mpz(0L), Mpz(0L), Mpz(1L)});
  ASSERT_TRUE(ZPolyRootCubic(H, Nt));
  EXPECT_TRUE(IsLinearFactor(H, {r}, N));
  // With c2 != 0: (X + 5)^3 - r^3 shifted back to the same kind.
  MpzPoly shifted = MulOracle(MulOracle(FromLongs({5, 1}), FromLongs({5, 1})), FromLongs({5, 1}));
  mpz_add(shifted[0].z, shifted[0].z, c.z);
  ReduceOracle(shifted, N);
  SetPoly(H, shifted);
  ASSERT_TRUE(ZPolyRootCubic(H, Nt));
  Mpz want;
  mpz_sub_ui(want.z, r.z, 5);
  EXPECT_TRUE(IsLinearFactor(H, {want}, N));
  Mpz N1 = PrimeMod9(rng, 100, 4);
  BigIntFromMpz(Nt, N1.z);
  SetPoly(H, {-8, 0, 0, 1});
  EXPECT_FALSE(ZPolyRootCubic(H, Nt));
  EXPECT_POLY(H, FromLongs({-8, 0, 0, 1}));
}

TEST(ZPolyRoot, FindRootAllDegreesAndClasses) {
  TestRandom rng(33);
  RandomSeed(7);
  for (uint32_t cls : {1u, 2u, 4u, 8u}) {
    Mpz N = PrimeMod9(rng, 256, cls);
    TestBigInt Nt, aux;
    BigIntFromMpz(Nt, N.z);
    for (int32_t d : {2, 3, 4, 5, 6, 9, 16, 33}) {
      SCOPED_TRACE("N mod 9 = " + std::to_string(cls) + " d=" + std::to_string(d));
      std::vector<Mpz> roots = RandomRoots(rng, d, N);
      MpzPoly h = FromRoots(roots, N);
      // Unreduced coefficients: each shifted by a multiple of N.
      for (auto& c : h) mpz_addmul_ui(c.z, N.z, rng.Below(5));
      mpz_set_ui(h.back().z, 1);
      TZPolyHolder H;
      SetPoly(H, h);
      int32_t mark = BigIntTempMark();
      ZPolyFindRoot(H, Nt, aux);
      EXPECT_EQ(BigIntTempMark(), mark);
      EXPECT_TRUE(IsLinearFactor(H, roots, N));
    }
  }
}

TEST(ZPolyRoot, LowDegreesComeBackReduced) {
  TestBigInt N("101"), aux;
  TZPolyHolder H;
  SetPoly(H, {-5, 1});
  ZPolyFindRoot(H, N, aux);
  EXPECT_POLY(H, FromLongs({96, 1}));
  SetPoly(H, {205});
  ZPolyFindRoot(H, N, aux);
  EXPECT_POLY(H, FromLongs({3}));
  // The leading coefficient vanishes modulo N: the degree drops to 1.
  SetPoly(H, {3, 1, 202});
  ZPolyFindRoot(H, N, aux);
  EXPECT_POLY(H, FromLongs({3, 1}));
}

TEST(ZPolyRoot, ProgressWordShowsTheDegreeBeingSplit) {
  auto block = std::make_unique<TSharedBlock>();
  SharedBlock = block.get();
  TestRandom rng(34);
  RandomSeed(11);
  Mpz N = PrimeMod9(rng, 128, 1);  // formulas do not apply: every degree is split
  TestBigInt Nt, aux;
  BigIntFromMpz(Nt, N.z);
  std::vector<Mpz> roots = RandomRoots(rng, 8, N);
  TZPolyHolder H;
  SetPoly(H, FromRoots(roots, N));
  block->StageInfo = 0;
  block->Changed = 0;
  ZPolyFindRoot(H, Nt, aux);
  SharedBlock = nullptr;
  EXPECT_TRUE(IsLinearFactor(H, roots, N));
  // The last degree kept above 1: a factor of 2 to 4, or 8 itself when the
  // first split already gave a linear factor.
  int64_t last = block->StageInfo;
  EXPECT_TRUE(last == 8 || (last >= 2 && last <= 4)) << last;
  EXPECT_EQ(block->Changed, 1);
}

// The first power of the splitting gives the linear part of H (its gcd with
// X^N - X): without a root H ends at once as the constant 1, with a few
// roots the splitting goes on with their product and finds one of them.
TEST(ZPolyRoot, LinearPartDecidesWhetherARootExists) {
  // X^5 - 2 is irreducible modulo 11.
  ASSERT_EQ(RunGp("print(polisirreducible(Mod(1,11)*(x^5-2)))"), "1");
  TestBigInt N("11"), aux;
  {
    TZPolyHolder H;
    SetPoly(H, {-2, 0, 0, 0, 0, 1});
    const int32_t mark = BigIntTempMark();
    ZPolyFindRoot(H, N, aux);
    EXPECT_EQ(H->Degree, 0);
    EXPECT_EQ(BigIntTempMark(), mark);
  }
  // A degree-64 product of irreducible quadratics modulo a 400-digit prime:
  // no root, found by one power instead of 512.
  const std::string Big = RunGp(
      "p=nextprime(10^399);print(p);P=1;while(poldegree(P)<64,q=x^2+random(p)*x+random(p);"
      "if(polisirreducible(Mod(1,p)*q),P*=q));print(Vec(lift(Mod(1,p)*P)))");
  std::istringstream In(Big);
  std::string Nd, Coefs;
  std::getline(In, Nd);
  std::getline(In, Coefs);
  for (char& ch : Coefs)
    if (ch == '[' || ch == ']' || ch == ',') ch = ' ';
  std::istringstream W(Coefs);
  std::vector<Mpz> Top;  // highest coefficient first, as GP prints them
  for (std::string T; W >> T;) Top.emplace_back(T.c_str());
  MpzPoly Hz(Top.rbegin(), Top.rend());
  TestBigInt NBig(Nd.c_str());
  TZPolyHolder H;
  SetPoly(H, Hz);
  ASSERT_EQ(H->Degree, 64);
  ZPolyFindRoot(H, NBig, aux);
  EXPECT_EQ(H->Degree, 0);
  // Two roots, 3 and 5, beside the irreducible quintic modulo 11.
  TZPolyHolder Two;
  SetPoly(Two, MulOracle(FromRoots({Mpz(3), Mpz(5)}, ToMpz(N)), FromLongs({-2, 0, 0, 0, 0, 1})));
  for (uint64_t Seed : {1, 2, 3}) {
    RandomSeed(Seed);
    TZPolyHolder H2;
    ZPolyAssign(H2, Two);
    ZPolyFindRoot(H2, N, aux);
    EXPECT_TRUE(IsLinearFactor(H2, {Mpz(3), Mpz(5)}, ToMpz(N))) << Seed;
  }
}

TEST(ZPolyRoot, CompositeModulusEndsWithAnError) {
  // nextprime(2^40) * nextprime(3 * 2^40): the powers of its "root of unity"
  // never come back to 1.
  TestBigInt N("3626777458991222082241847"), aux;
  for (uint64_t Seed : {1, 2, 3, 4, 5}) {
    RandomSeed(Seed);
    TZPolyHolder H;
    SetPoly(H, FromRoots({Mpz(3), Mpz(10), Mpz(17), Mpz(29), Mpz(44), Mpz(51)}, ToMpz(N)));
    ExpectRaises([&] { ZPolyFindRoot(H, N, aux); }, ModZPoly, 52, 1);
  }
}

TEST(ZPolyRoot, ClassPolynomialRootsFromGp) {
  // The Hilbert class polynomial of -71 (class number 7) splits modulo this
  // N; the root found must be one of those GP lists.
  const char* Nd = "1000000000000000000000000000057";
  std::string out = RunGp(std::string("f=polclass(-71);print(Vec(f));print(lift(polrootsmod(f,") +
                          Nd + ")))");
  std::istringstream in(out);
  std::string coefs, rootsText;
  std::getline(in, coefs);
  std::getline(in, rootsText);
  auto parse = [](std::string s) {
    std::vector<Mpz> v;
    for (char& ch : s)
      if (ch == '[' || ch == ']' || ch == ',' || ch == '~') ch = ' ';
    std::istringstream w(s);
    std::string tok;
    while (w >> tok) v.emplace_back(tok.c_str());
    return v;
  };
  std::vector<Mpz> high = parse(coefs), roots = parse(rootsText);
  ASSERT_EQ(high.size(), 8u);
  ASSERT_EQ(roots.size(), 7u);
  MpzPoly f(high.rbegin(), high.rend());
  Mpz N(Nd);
  TestBigInt Nt, aux;
  BigIntFromDec(Nt, Nd);
  for (uint64_t seed : {1u, 2u, 3u}) {
    RandomSeed(seed);
    TZPolyHolder H;
    SetPoly(H, f);
    ZPolyFindRoot(H, Nt, aux);
    EXPECT_TRUE(IsLinearFactor(H, roots, N)) << seed;
  }
}

}  // namespace
