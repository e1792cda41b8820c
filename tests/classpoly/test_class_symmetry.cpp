// Symmetric class polynomials: the constant of each invariant, the
// palindrome tests, the change of variable Y = X + c/X against the exact
// binomial expansion, and roots found through the half-degree polynomial
// for random symmetric products, the class polynomials of the invariant
// table and class polynomials of double eta quotients from PARI/GP.
#include <gtest/gtest.h>

#include <sstream>

#include "arith/bigint_storage.h"
#include "classpoly/class_symmetry.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/classpoly/zpoly_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// The expansion of Y^k = (X + c/X)^k term by term, from the top: for each
// k, the binomial coefficient built exactly as k*(k-1)/2*(k-2)/3..., times
// c^(k-i) and u, taken from the coefficient of X^(2i-k) + (c/X)^(2i-k).
// The input is the upper half U of H (U_k = H_(m+k)); the output P.
MpzPoly ExactHalfDegree(const MpzPoly& H, long c, mpz_srcptr N) {
  const size_t m = (H.size() - 1) / 2;
  MpzPoly U(H.begin() + static_cast<long>(m), H.end());
  Mpz t, u;
  for (size_t k = m; k >= 1; k--) {
    mpz_set(u.z, U[k].z);
    if (mpz_sgn(u.z) == 0) continue;
    for (size_t i = k - 1; i >= (k + 1) / 2; i--) {
      mpz_set_ui(t.z, k);
      const size_t f = std::min(i, k - i);
      for (size_t s = 1; s < f; s++) {
        mpz_mul_ui(t.z, t.z, k - s);
        mpz_divexact_ui(t.z, t.z, s + 1);
      }
      for (size_t s = 0; c > 1 && s < k - i; s++) mpz_mul_ui(t.z, t.z, static_cast<unsigned long>(c));
      mpz_mul(t.z, t.z, u.z);
      mpz_fdiv_r(t.z, t.z, N);
      const size_t j = 2 * i - k;
      if (c > 0 || (k - i) % 2 == 0)
        mpz_sub(U[j].z, U[j].z, t.z);
      else
        mpz_add(U[j].z, U[j].z, t.z);
      mpz_fdiv_r(U[j].z, U[j].z, N);
      if (i == 0) break;
    }
  }
  Trim(U);
  return U;
}

// X^m * P(X + c/X) modulo N for P of degree m: H of degree 2m.
MpzPoly FromHalfDegree(const MpzPoly& P, long c, mpz_srcptr N) {
  const size_t m = P.size() - 1;
  MpzPoly H(2 * m + 1);
  Mpz t, cz(c), cp;
  // X^m * Y^k = sum over i of C(k, i) c^(k-i) X^(m+2i-k).
  for (size_t k = 0; k <= m; k++)
    for (size_t i = 0; i <= k; i++) {
      mpz_bin_uiui(t.z, k, i);
      mpz_pow_ui(cp.z, cz.z, k - i);
      mpz_mul(t.z, t.z, cp.z);
      mpz_addmul(H[m + 2 * i - k].z, t.z, P[k].z);
    }
  ReduceOracle(H, N);
  return H;
}

// Monic H of degree 2m with the roots x_1..x_m and c/x_1..c/x_m modulo the
// prime N; the roots go to Roots.
MpzPoly SymmetricProduct(TestRandom& rng, size_t m, long c, mpz_srcptr N, std::vector<Mpz>& Roots) {
  MpzPoly H = FromLongs({1});
  Roots.clear();
  TestBigInt r;
  Mpz x, y, cz(c);
  while (Roots.size() < 2 * m) {
    rng.BigInt(r, static_cast<int32_t>(mpz_size(N)) + 1, LimbShape::Random);
    BigIntToMpz(x.z, r);
    mpz_fdiv_r(x.z, x.z, N);
    if (mpz_sgn(x.z) == 0) continue;
    mpz_invert(y.z, x.z, N);
    mpz_mul(y.z, y.z, cz.z);
    mpz_fdiv_r(y.z, y.z, N);
    bool dup = mpz_cmp(x.z, y.z) == 0;
    for (const Mpz& z : Roots) dup = dup || mpz_cmp(z.z, x.z) == 0 || mpz_cmp(z.z, y.z) == 0;
    if (dup) continue;
    for (const Mpz* z : {&x, &y}) {
      Roots.push_back(*z);
      MpzPoly lin(2);
      mpz_neg(lin[0].z, z->z);
      mpz_set_ui(lin[1].z, 1);
      H = MulOracle(H, lin);
      ReduceOracle(H, N);
    }
  }
  return H;
}

// H(-r0) = 0 modulo N for H' = X + r0 with r0 in [0, N).
::testing::AssertionResult IsRootFactor(PZPoly Lin, const MpzPoly& H, mpz_srcptr N) {
  if (Lin->Degree != 1 || !ZPolyIsMonic(Lin))
    return ::testing::AssertionFailure() << "degree " << Lin->Degree;
  Mpz r0 = ToMpz(Lin->Coefs[0]), x, v;
  if (mpz_sgn(r0.z) < 0 || mpz_cmp(r0.z, N) >= 0)
    return ::testing::AssertionFailure() << "r0 not reduced: " << r0.Dec();
  mpz_neg(x.z, r0.z);
  for (size_t i = H.size(); i-- > 0;) {
    mpz_mul(v.z, v.z, x.z);
    mpz_add(v.z, v.z, H[i].z);
    mpz_fdiv_r(v.z, v.z, N);
  }
  if (mpz_sgn(v.z) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "-r0 = " << x.Dec() << " is not a root";
}

Mpz RandomPrime(TestRandom& rng, int32_t bits) {
  TestBigInt t;
  rng.BigIntBits(t, bits, true);
  Mpz p = ToMpz(t);
  mpz_nextprime(p.z, p.z);
  return p;
}

MpzPoly Reduced(MpzPoly p, mpz_srcptr N) {
  for (auto& a : p) mpz_fdiv_r(a.z, a.z, N);
  return p;
}

const long SymmetryConstants[] = {-1, 1, 2, 729, 68921};

}  // namespace

// The modulus as a TBigInt beside its mpz value.
struct TestModulus {
  explicit TestModulus(const Mpz& n) : z(n) { BigIntFromMpz(b, z.z); }
  Mpz z;
  TestBigInt b;
};

TEST(ClassSymmetry, ConstantOfEachCode) {
  // The codes with a constant: prime p and c. Then codes without one, each
  // with the value p^(s/2) that a prime-and-power rule would wrongly give.
  struct Entry {
    ClassInvariantCode Code;
    int64_t p;
    long c;
  };
  const Entry With[] = {{3, 3, 729},     {5, 5, 125},     {7, 7, 49},     {9, 3, 9},
                        {13, 13, 13},    {15, 5, 5},      {17, 17, 4913}, {19, 19, 361},
                        {29, 29, 24389}, {31, 31, 961},   {33, 11, 121},  {37, 37, 37},
                        {41, 41, 68921}, {43, 43, 1849},  {51, 17, 17},   {61, 61, 61},
                        {73, 73, 73},    {87, 29, 29},    {97, 97, 97},   {109, 109, 109},
                        {123, 41, 41}};
  const Entry Without[] = {{6, 3, 27},   {14, 7, 7},   {18, 3, 3},   {22, 11, 1331},
                           {38, 19, 19}, {62, 31, 31}, {66, 11, 11}, {86, 43, 43},
                           {1, 3, 1},    {2, 3, 1},    {35, 5, 5},   {42, 3, 3},
                           {54, 3, 27},  {-1, 7, 1},   {0, 3, 1},    {200, 3, 1}};
  TestModulus N(Mpz("1000000000000000000000000000000000000000000000000000000000000000000000000000513"));
  TZPolyHolder H;
  const auto Poly = [&](long c, long off, int32_t h) {
    MpzPoly P = FromLongs({0, 5, 7, 11, 13, 17});
    P.resize(h + 1);
    mpz_set_ui(P[h].z, 1);
    Mpz cz(c);
    mpz_pow_ui(P[0].z, cz.z, h / 2);
    mpz_add_ui(P[0].z, P[0].z, off);
    SetPoly(H, Reduced(P, N.z.z));
  };
  for (const Entry& e : With) {
    SCOPED_TRACE(e.Code);
    Poly(e.c, 0, 4);
    EXPECT_EQ(ClassPolyPowerSymmetry(H, 7 * e.p, N.b, e.Code), e.c);
    EXPECT_EQ(ClassPolySymmetry(H, e.p, N.b, e.Code), e.c);
    EXPECT_EQ(ClassPolyPowerSymmetry(H, 7 * e.p + 1, N.b, e.Code), 0);  // p does not divide d
    Poly(e.c, 0, 2);
    EXPECT_EQ(ClassPolyPowerSymmetry(H, e.p, N.b, e.Code), e.c);
    Poly(e.c, 1, 4);  // constant coefficient off by one
    EXPECT_EQ(ClassPolyPowerSymmetry(H, e.p, N.b, e.Code), 0);
    Poly(e.c, 0, 5);  // odd degree
    EXPECT_EQ(ClassPolyPowerSymmetry(H, e.p, N.b, e.Code), 0);
  }
  for (const Entry& e : Without) {
    SCOPED_TRACE(e.Code);
    Poly(e.c, 0, 4);
    EXPECT_EQ(ClassPolyPowerSymmetry(H, e.p * 5 * 7, N.b, e.Code), 0);
  }
  // Degree 0 and the zero polynomial.
  SetPoly(H, {1});
  EXPECT_EQ(ClassPolyPowerSymmetry(H, 3, N.b, 3), 0);
  EXPECT_EQ(ClassPolyPalindromeSign(H, N.b), 0);
  SetPoly(H, std::vector<long>{});
  EXPECT_EQ(ClassPolyPowerSymmetry(H, 3, N.b, 3), 0);
  EXPECT_EQ(ClassPolyPalindromeSign(H, N.b), 0);
}

TEST(ClassSymmetry, PalindromeTests) {
  // Polynomial, modulus, sign; the Weber codes and the two-prime codes use
  // these tests whatever d is.
  struct Case {
    std::vector<long> H;
    long N;
    int32_t Sign;
  };
  const Case Cases[] = {
      {{1, 7, 3, 7, 1}, 11, 1},     // (X^2 + 3X + 1)(X^2 + 4X + 1) mod 11
      {{-1, -3, 1}, 11, -1},        // exact alternating palindrome
      {{10, 8, 1}, 11, -1},         // the same reduced: modular test
      {{1, -473928, 9217294, 473928, 1}, 1000003, -1},
      {{1, 2, 3, 5, 1}, 11, 0},     // fails at X^1
      {{2, 7, 3, 7, 1}, 11, 0},     // fails at the constant
      {{1, 0, 5, 0, 1}, 11, 1},
      {{1, 0, 5, 0, 1, 0, 1}, 11, 0},     // H_0 = 1 but m = 3 asks for -1
      {{10, 0, 10, 0, 1, 0, 1}, 11, -1},  // zeros at odd distance, modular
      {{-1, 0, -1, 0, 1, 0, 1}, 11, -1},  // the same exactly
      {{1, 3, 3, 1}, 11, 0},        // odd degree
      {{5, 1}, 11, 0},
  };
  TZPolyHolder H;
  TestBigInt N;
  for (const Case& c : Cases) {
    SCOPED_TRACE(PolyText(FromLongs(c.H)));
    SetPoly(H, c.H);
    BigIntSetInt(N, c.N);
    EXPECT_EQ(ClassPolyPalindromeSign(H, N), c.Sign);
    for (ClassInvariantCode Code : {-1, -2, -3, -4, -6, -12, 35, 39, 42, 45, 52, 54})
      EXPECT_EQ(ClassPolySymmetry(H, 1, N, Code), c.Sign) << Code;
  }
}

TEST(ClassSymmetry, HalfDegreeSmallCases) {
  struct Case {
    std::vector<long> H;
    long c;
    long N;
    std::vector<long> P;
  };
  const Case Cases[] = {
      {{1, 7, 3, 7, 1}, 1, 11, {1, 7, 1}},  // 3 - 2: the top term gives Y^2 - 2
      {{10, 8, 1}, -1, 11, {8, 1}},         // Y - 3
      {{2, 8, 1}, 2, 11, {8, 1}},           // X^2 - 3X + 2, Y - 3
  };
  TZPolyHolder H;
  TestBigInt N;
  for (const Case& c : Cases) {
    SetPoly(H, c.H);
    BigIntSetInt(N, c.N);
    ClassPolyToHalfDegree(H, static_cast<int32_t>(c.c), N);
    EXPECT_POLY(H, FromLongs(c.P));
  }
  SetPoly(H, {1, 2, 3, 4, 5, 1});
  ExpectError(50, 1, [&] { ClassPolyToHalfDegree(H, 1, N); });
  ExpectError(50, 1, [&] { ClassPolyRootBySymmetry(H, 1, N, nullptr); });
  SetPoly(H, {1});
  ExpectError(50, 1, [&] { ClassPolyRootBySymmetry(H, 1, N, nullptr); });
}

// The recurrence against the exact binomial expansion, and X^m*P(X + c/X)
// rebuilding H, for random upper halves over degrees m = 1..40 and 150.
TEST(ClassSymmetry, HalfDegreeAgainstBinomialExpansion) {
  TestRandom rng(114);
  for (int32_t bits : {64, 300}) {
    TestModulus N(RandomPrime(rng, bits));
    for (long c : SymmetryConstants) {
      std::vector<int32_t> Degrees;
      for (int32_t m = 1; m <= 40; m++) Degrees.push_back(m);
      if (bits == 300) Degrees.push_back(150);
      for (int32_t m : Degrees) {
        SCOPED_TRACE(::testing::Message() << "c " << c << " m " << m << " bits " << bits);
        MpzPoly Hz = RandomPolyMod(rng, 2 * m, N.z.z, true);
        if (m % 3 == 0) mpz_set_ui(Hz[m + 1].z, 0);  // a zero upper coefficient
        MpzPoly P = ExactHalfDegree(Hz, c, N.z.z);
        TZPolyHolder H;
        SetPoly(H, Hz);
        ClassPolyToHalfDegree(H, static_cast<int32_t>(c), N.b);
        EXPECT_POLY(H, P);
        // The upper half of X^m*P(X + c/X) is the upper half of H.
        MpzPoly Back = FromHalfDegree(P, c, N.z.z);
        EXPECT_TRUE(PolyEq(MpzPoly(Back.begin() + m, Back.end()), MpzPoly(Hz.begin() + m, Hz.end())));
      }
    }
  }
}

// Random products of pairs x, c/x modulo primes of several sizes: the
// constant is found where the test applies and the lifted root is a root
// of H, over degrees that the closed formulas and the splitting handle.
TEST(ClassSymmetry, RootOfSymmetricProducts) {
  TestRandom rng(2114);
  for (int32_t bits : {80, 500}) {
    TestModulus N(RandomPrime(rng, bits));
    for (long c : SymmetryConstants) {
      for (size_t m : {1, 2, 3, 4, 5, 9, 24}) {
        SCOPED_TRACE(::testing::Message() << "c " << c << " m " << m << " bits " << bits);
        std::vector<Mpz> Roots;
        MpzPoly Hz = SymmetricProduct(rng, m, c, N.z.z, Roots);
        TZPolyHolder H;
        SetPoly(H, Hz);
        int32_t Found = 0;
        if (c == 1 || c == -1) Found = ClassPolyPalindromeSign(H, N.b);
        if (c == 729) Found = ClassPolyPowerSymmetry(H, 3 * 23, N.b, 3);
        if (c == 68921) Found = ClassPolyPowerSymmetry(H, 41 * 2, N.b, 41);
        if (c != 2) {
          EXPECT_EQ(Found, c);
        }
        ClassPolyRootBySymmetry(H, static_cast<int32_t>(c), N.b, nullptr);
        EXPECT_TRUE(IsRootFactor(H, Hz, N.z.z));
      }
    }
  }
}

// The class polynomials of the invariant table with a symmetry, modulo a
// prime of 200 bits at which each splits (found by GP): the constant, then
// a root through the half-degree polynomial.
TEST(ClassSymmetry, ClassPolynomialsOfTheTable) {
  struct Case {
    std::vector<long> H;
    int64_t d;
    ClassInvariantCode Code;
    int32_t c;
  };
  const Case Cases[] = {
      {{1, -2, 1, -2, 1}, 14, -2, 1},
      {{1, -24, -54, -24, 1}, 30, -6, 1},
      {{1, 473928, 9217294, -473928, 1}, 93, -12, -1},
      {{-1, -3, 1}, 13, -4, -1},
      {{-1, -1, 1}, 15, -3, -1},
      {{49, 77, 1}, 91, 7, 49},
      {{81, -162, -153, -18, 1}, 21, 9, 9},
      {{5, 5, 1}, 35, 15, 5},
      {{17, -34, 1}, 187, 51, 17},
      {{121, 726, 1}, 187, 33, 121},
      {{1681, -1681, -328, -41, 1}, 82, 123, 41},
      {{-125, 0, 1}, 5, 5, 0},  // roots +-sqrt(125): product -125, not 125
  };
  for (const Case& k : Cases) {
    MpzPoly Hz = FromLongs(k.H);
    std::string gpPoly = "Pol(Vecrev([";
    for (size_t i = 0; i < k.H.size(); i++) gpPoly += (i ? "," : "") + std::to_string(k.H[i]);
    gpPoly += "]))";
    SCOPED_TRACE(gpPoly);
    TestModulus N(Mpz(RunGp("H=" + gpPoly + ";p=2^200;while(1,p=nextprime(p+1);"
                            "if(#polrootsmod(H,p)==poldegree(H)&&poldisc(H)%p,print(p);break))")
                          .c_str()));
    TZPolyHolder H;
    MpzPoly Hr = Reduced(Hz, N.z.z);
    SetPoly(H, Hr);
    ASSERT_EQ(ClassPolySymmetry(H, k.d, N.b, k.Code), k.c);
    if (k.c == 0) continue;
    ClassPolyRootBySymmetry(H, k.c, N.b, nullptr);
    EXPECT_TRUE(IsRootFactor(H, Hr, N.z.z));
  }
}

// Class polynomials of double eta quotients that GP gives with the symmetry
// x -> -1/x (w_{2,5} and w_{3,5} for these D), modulo a prime of about 1,000
// bits N = s^2 + |D| (the norm of s + sqrt(D)), at which they split.
TEST(ClassSymmetry, DoubleEtaPolynomialsFromGp) {
  struct Case {
    int32_t D;
    int32_t inv;
  };
  const Case Cases[] = {{-55, 10}, {-535, 10}, {-1415, 15}, {-1895, 15}};
  for (const Case& k : Cases) {
    SCOPED_TRACE(k.D);
    std::ostringstream s;
    s << "D=" << k.D << ";H=polclass(D," << k.inv << ");"
      << "s=2^500;while(1,s+=2;if(ispseudoprime(p=s^2-D),break));"
      << "print(p);v=Vecrev(H);for(i=1,#v,print(v[i]%p))";
    std::istringstream in(RunGp(s.str()));
    std::string p, a;
    in >> p;
    MpzPoly Hr;
    while (in >> a) Hr.emplace_back(a.c_str());
    TestModulus N{Mpz(p.c_str())};
    TZPolyHolder H;
    SetPoly(H, Hr);
    ASSERT_GE(H->Degree, 4);
    ASSERT_EQ(ClassPolyPalindromeSign(H, N.b), -1);
    ClassPolyRootBySymmetry(H, -1, N.b, nullptr);
    EXPECT_TRUE(IsRootFactor(H, Hr, N.z.z));
  }
}

// When the half-degree polynomial has no root (P = Y^5 - 2 is irreducible
// modulo 11), H comes back with degree 0, no error and no temporary held:
// the caller sees that no root exists.
TEST(ClassSymmetry, NoRootOfTheHalfDegreePolynomialLeavesNoRoot) {
  ASSERT_EQ(RunGp("print(polisirreducible(Mod(1,11)*(x^5-2)))"), "1");
  Mpz N(11);
  TestModulus M(N);
  MpzPoly Hz = FromHalfDegree(FromLongs({-2, 0, 0, 0, 0, 1}), 1, N.z);
  TZPolyHolder H;
  SetPoly(H, Hz);
  ASSERT_EQ(ClassPolyPalindromeSign(H, M.b), 1);
  const int32_t mark = BigIntTempMark();
  ErrModule = ErrCode = ErrCheck = 0;
  ClassPolyRootBySymmetry(H, 1, M.b, nullptr);
  EXPECT_EQ(H->Degree, 0);
  EXPECT_EQ(ErrModule, 0);
  EXPECT_EQ(BigIntTempMark(), mark);
}
