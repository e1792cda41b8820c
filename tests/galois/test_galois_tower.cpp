// The tower builder and the descent on a field whose tower is known
// exactly: the real subfield of the p-th cyclotomic field, cyclic of order
// h = (p - 1)/2, with the conjugates 2cos(2 pi g^i / p) of a primitive root
// g as values. GP builds the same tower exactly in Q(zeta_p): the base
// polynomial, every level polynomial and every denominator must agree. The
// descent modulo a prime N = 1 (mod p) must give a root of the minimal
// polynomial of 2cos(2 pi / p).
#include <gtest/gtest.h>

#include <sstream>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_storage.h"
#include "classpoly/bigcomplex.h"
#include "classpoly/bigfloat_elementary.h"
#include "classpoly/galois_tower.h"
#include "tests/classpoly/float_oracle.h"
#include "tests/galois/galois_test_support.h"
#include "tests/support/gmp_support.h"

namespace kz {
namespace {

using test::MakeEntry;

int64_t PowMod(int64_t b, int64_t e, int64_t m) {
  int64_t r = 1;
  for (b %= m; e > 0; e >>= 1, b = b * b % m)
    if (e & 1) r = r * b % m;
  return r;
}

int64_t PrimitiveRoot(int64_t p) {
  for (int64_t g = 2;; ++g) {
    bool ok = true;
    for (int64_t q = 2; q < p - 1; ++q)
      if ((p - 1) % q == 0 && PowMod(g, (p - 1) / q, p) == 1) ok = false;
    if (ok) return g;
  }
}

// V[i] := 2cos(2 pi g^i / p).
TGaloisValueSource PeriodValues(int64_t p) {
  return [p](PBigComplex* V, int32_t h) {
    const int64_t g = PrimitiveRoot(p);
    TBigFloatTempGuard Guard;
    PBigFloat x, k;
    BigFloatTempGet2(x, k);
    for (int32_t i = 0; i < h; ++i) {
      BigFloatPi(x, 1);
      BigFloatSetInt(k, PowMod(g, i, p));
      BigFloatMulInPlace(x, k);
      BigFloatDivInt(x, p);
      BigFloatSinCos(nullptr, V[i]->Re, x);
      BigFloatScale2(V[i]->Re, 1);
      BigFloatSetZero(V[i]->Im);
    }
  };
}

// GP's exact tower, printed like ours (each level's coefficient y = p(theta)
// solved for p in Q[x] as a linear system over the power basis of
// Q(zeta_p)): the base polynomial, then per level k
// = 2..L and coefficient l = 0..dk-1 the denominator and the polynomial
// (coefficients from degree 0 up).
std::string GpTower(int64_t p, const std::vector<int32_t>& Deg, const std::vector<int32_t>& Coefs) {
  std::ostringstream S;
  S << "p = " << p << "; g = znprimroot(p); Deg = [";
  for (size_t i = 0; i < Deg.size(); ++i) S << (i ? "," : "") << Deg[i];
  S << "]; E = [0";
  for (int32_t e : Coefs) S << "," << e;
  S << "];\n";
  S << R"(
z = Mod(t, polcyclo(p, t)); L = #Deg; h = prod(i = 1, L, Deg[i]);
V = vector(h, i, z^lift(g^(i - 1)) + z^(-lift(g^(i - 1))));
m = vector(L + 1); m[1] = 1; for(k = 1, L, m[k + 1] = m[k] * Deg[k]);
rat(c) = my(l = lift(c)); if(poldegree(l) > 0, error("not rational")); polcoeff(l, 0);
out = vector(L);
{forstep(k = L, 2, -1,
  n1 = m[k]; n2 = Deg[k]; e = E[k];
  C = vector(n1, j, my(P = prod(s = 0, n2 - 1, x - V[j + s * n1])); vector(n2 + 1, l, polcoeff(P, l - 1, x) * if((l - 1) % 2 == 0, -1, 1)));
  th = vector(n1, j, C[j][e + 1]);
  outer = Pol(apply(rat, Vec(prod(j = 1, n1, x - th[j]))));
  pw = vector(n1); pw[1] = Mod(1, polcyclo(p, t)); for(k = 2, n1, pw[k] = pw[k - 1] * th[1]);
  M = matrix(p - 1, n1, r, k, polcoeff(lift(pw[k]), r - 1));
  lev = vector(n2, l, my(Y = vector(p - 1, r, polcoeff(lift(C[1][l]), r - 1))~, c = matinverseimage(M, Y));
    if(#c == 0 || M * c != Y, error("no rational relation"));
    my(P = Pol(Vecrev(c)) * if((l - 1) % 2 == 0, -1, 1));
    my(den = if(P == 0, 1, denominator(content(P)))); [den, P * den]);
  out[k] = lev;
  for(j = 1, n1, V[j] = th[j]);
)};
pr(P) = my(v = if(P == 0, [], Vecrev(P))); print1("["); for(i = 1, #v, print1(if(i > 1, ",", ""), v[i])); print1("]");
pr(outer); print();
for(k = 2, L, for(l = 1, Deg[k], print1(out[k][l][1], " "); pr(out[k][l][2]); print()));
)";
  return S.str();
}

struct TCase {
  int64_t p;
  std::vector<int32_t> Deg, Coefs;
  int32_t Words;
};

using GaloisTower = test::FloatUnitTest;

TEST_F(GaloisTower, CyclotomicTowersMatchExactArithmetic) {
  const TCase Cases[] = {
      {13, {2, 3}, {0}, 4},        {13, {2, 3}, {2}, 4},       {13, {3, 2}, {0}, 4},
      {37, {3, 6}, {4}, 8},        {37, {2, 3, 3}, {1, 2}, 8},  {37, {6, 3}, {1}, 8},
      {73, {3, 4, 3}, {1, 2}, 16}, {97, {2, 2, 2, 2, 3}, {1, 1, 0, 2}, 24},
      {97, {4, 12}, {11}, 24},     {193, {2, 2, 2, 2, 2, 3}, {1, 1, 1, 1, 0}, 48},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE("p = " + std::to_string(C.p));
    const int32_t h = static_cast<int32_t>((C.p - 1) / 2);
    const TGaloisEntry E = MakeEntry(3, {h}, {1}, C.Deg, C.Coefs, C.Words - 2);
    ASSERT_TRUE(GaloisShapeOk(E, h));
    TGaloisRec Rec{};
    TGaloisRecGuard Guard(Rec);
    try {
      GaloisTowerBuild(Rec, C.p, E, C.Words, PeriodValues(C.p));
    } catch (const EKZ&) {
      FAIL() << "raised (" << ErrModule << ", " << ErrCode << ", " << ErrCheck << ")";
    }
    EXPECT_EQ(test::TowerText(Rec), test::RunGp(GpTower(C.p, C.Deg, C.Coefs)));

    // Descent modulo the least prime N = 1 (mod p) above 2^70: the root must
    // annihilate the minimal polynomial of 2cos(2 pi / p).
    const std::string Out = test::RunGp("N = nextprime(2^70); while(N % " + std::to_string(C.p) +
                                        " != 1, N = nextprime(N + 1)); print(N)");
    test::TestBigInt N, Aux, r;
    BigIntFromDec(N, Out);
    TZPolyHolder P;
    ASSERT_TRUE(GaloisTowerDescend(Rec, P, C.p, N, Aux));
    ASSERT_EQ(P->Degree, 1);
    BigIntAssign(r, N);
    BigIntSub(r, P->Coefs[0]);
    EXPECT_EQ(test::RunGp("p = " + std::to_string(C.p) + "; N = " + Out + "; r = Mod(" +
                          test::BigIntToDec(r) + ", N); f = minpoly(Mod(t + 1/t, polcyclo(p, t)), x);"
                          " print(subst(f, x, r) == 0)"),
              "1");
  }
}

}  // namespace
}  // namespace kz

namespace kz {
namespace {

// A generator whose values coincide (the coefficient of x in the cubic
// factors of the p = 13 tower is -1 for both) gives a base polynomial of
// discriminant 0.
TEST_F(GaloisTower, EqualGeneratorsRaise) {
  const TGaloisEntry E = MakeEntry(3, {6}, {1}, {2, 3}, {1}, 2);
  TGaloisRec Rec{};
  TGaloisRecGuard Guard(Rec);
  test::ExpectRaises([&] { GaloisTowerBuild(Rec, 13, E, 4, PeriodValues(13)); }, 19, 112, 1);
}

TEST(GaloisTowerPieces, FactorKey) {
  TKeyFactors F;
  FactorKey(F, 2 * 3 * 5 * 7 * 11 * 13);
  EXPECT_EQ(F.Count, 6);
  EXPECT_EQ(F.Primes[0], 2);
  EXPECT_EQ(F.Primes[5], 13);
  FactorKey(F, 65521LL * 65519);
  EXPECT_EQ(F.Count, 2);
  EXPECT_EQ(F.Primes[1], 65521);
  FactorKey(F, 4294967311LL);  // a prime above 2^32
  EXPECT_EQ(F.Count, 1);
  test::ExpectRaises([] { TKeyFactors G; FactorKey(G, 12); }, 19, 110, 1);
  // A seventh prime met by the trial division, or left as the cofactor.
  test::ExpectRaises([] { TKeyFactors G; FactorKey(G, 3LL * 5 * 7 * 11 * 13 * 17 * 19 * 23); }, 19, 110, 2);
  test::ExpectRaises([] { TKeyFactors G; FactorKey(G, 3LL * 5 * 7 * 11 * 13 * 17 * 19); }, 19, 110, 3);
  test::ExpectRaises([] { TKeyFactors G; FactorKey(G, 2LL * 3 * 5 * 7 * 11 * 13 * 65537); }, 19, 110, 3);
}

TEST(GaloisTowerPieces, ShapeChecks) {
  struct {
    std::vector<int32_t> Orders, Deg, Coefs;
    int32_t h;
    bool Ok;
  } Cases[] = {
      {{4, 3}, {3, 4}, {3}, 12, true},      {{4, 3}, {3, 2, 2}, {0, 1}, 12, true},
      {{4, 3}, {6, 2}, {1}, 12, true},      {{4, 3}, {2, 6}, {1}, 12, false},
      {{4, 3}, {4, 3}, {1}, 12, false},     {{12}, {2, 6}, {5}, 12, true},
      {{12}, {3, 4}, {4}, 12, false},       {{12}, {3, 4}, {-1}, 12, false},
      {{12}, {1, 12}, {0}, 12, false},      {{12}, {12}, {}, 12, false},
      {{12}, {2, 2, 3}, {1, 2}, 24, false}, {{2, 2, 2}, {2, 4}, {3}, 8, true},
      {{2, 2, 2}, {4, 2}, {1}, 8, true},    {{3, 3}, {3, 3}, {2}, 9, true},
      {{255, 255}, {255, 255, 255, 255, 255, 255}, {0, 0, 0, 0, 0}, 65025, false},
      {{9}, {3, 3}, {0}, 9, true},          {{9}, {3, 3}, {0}, 10, false},
  };
  for (const auto& C : Cases) {
    const TGaloisEntry E = MakeEntry(2, C.Orders, std::vector<int32_t>(C.Orders.size(), 1), C.Deg, C.Coefs, 0);
    EXPECT_EQ(GaloisShapeOk(E, C.h), C.Ok) << ::testing::PrintToString(C.Deg) << " on "
                                           << ::testing::PrintToString(C.Orders);
  }
}

TEST(GaloisTowerPieces, Applicability) {
  struct {
    int32_t h, f;
    bool Tried;
  } Cases[] = {{9, 1, true},    {243, 1, true},  {8, 1, false},  {244, 1, false}, {13, 1, false},
               {8, 2, true},    {258, 2, true},  {16, 2, true},  {14, 2, false},  {20, 4, false},
               {16, 4, true},   {360, 4, true},  {364, 4, false}, {32, 8, true},  {496, 8, true},
               {504, 8, false}, {40, 8, false},  {64, 16, false}, {12, 3, false}, {9, 0, false}};
  for (const auto& C : Cases) EXPECT_EQ(GaloisApplies(C.h, C.f), C.Tried) << C.h << ", " << C.f;
}

TEST(GaloisTowerPieces, SuitableCodes) {
  struct {
    int32_t Code;
    int64_t d;
    bool Ok;
  } Cases[] = {
      {-1, 199, true},  {-3, 15, true},   {-1, 15, false}, {-2, 14, true},  {-2, 17, true},
      {-6, 30, true},   {-4, 13, true},   {-12, 93, true}, {-4, 199, false}, {2, 59, true},
      {2, 199, false},  {0, 199, false},  {1, 59, false},  {6, 71, false},  {14, 71, false},
      {-5, 59, false},  {3, 3 * 89, true}, {3, 59, false}, {3, 3 * 5 * 13, true},
      {5, 5 * 11, false}, {5, 5 * 13, true}, {15, 3 * 5 * 11, false}, {15, 5 * 13, true},
      {13, 13 * 11, false}, {13, 13 * 5, true}, {9, 33, false},   {35, 59, true}, {35, 83, false},  {39, 35, true},  {9, 21, true}, {100, 59, false},
  };
  for (const auto& C : Cases) EXPECT_EQ(GaloisCodeSuits(C.Code, C.d), C.Ok) << C.Code << " at " << C.d;
}

}  // namespace
}  // namespace kz
