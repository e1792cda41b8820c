// Elliptic-curve arithmetic modulo N against PARI/GP: scalar multiples
// across every window width, tables of odd multiples, small orders and
// points of order 2, centred inputs, and the factor errors of a composite N.
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/curves.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/arith/test_curves_support.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::curvetest;
using kz::test::Mpz;
using kz::test::RunGp;

namespace {

struct TCurveCase {
  std::string N, A, B, X, Y, Order;  // Order: of (X, Y), or "" when not computed
};

// Random curves through a random point, over primes from 7 to 700 bits;
// one point of order 2 on a small and on a large prime.
const std::vector<TCurveCase>& Curves() {
  static const std::vector<TCurveCase> cases = [] {
    const std::string out = RunGp(R"(
setrand(20261216);
mk(N, two) = {
  my(a, b, x, y);
  while(1,
    a = random(N); x = random(N); y = if(two, 0, random(N));
    b = (y^2 - x^3 - a*x) % N;
    if((4*a^3 + 27*b^2) % N, break));
  my(o = if(N < 2^70, ellorder(ellinit([a, b]*Mod(1, N)), [x, y]), ""));
  print(N, " ", a, " ", b, " ", x, " ", y, " ", o);
}
mk(7, 0); mk(101, 0); mk(101, 0); mk(1009, 0); mk(1009, 1);
mk(randomprime([2^63, 2^64]), 0); mk(randomprime([2^63, 2^64]), 0);
mk(randomprime([2^199, 2^200]), 0); mk(randomprime([2^199, 2^200]), 1);
mk(randomprime([2^699, 2^700]), 0);
)");
    std::vector<TCurveCase> v;
    for (const std::string& line : Lines(out)) {
      std::vector<std::string> w = Words(line);
      if (w.size() < 5) continue;
      v.push_back({w[0], w[1], w[2], w[3], w[4], w.size() > 5 ? w[5] : ""});
    }
    return v;
  }();
  return cases;
}

// Scalars for a curve: 0, 1, 2, 3, random scalars on both sides of every
// window limit (up to 3715 bits for the largest modulus), and for curves
// with a known point order, multiples of it and their neighbours.
std::vector<std::string> Scalars(const TCurveCase& c, gmp_randstate_t rs) {
  std::vector<std::string> ks = {"0", "1", "2", "3", "65535", "65536", "65537"};
  const int bitLens[] = {16, 17, 32, 33, 69, 70, 196, 197, 538, 539, 1433, 1434,
                         3714, 3715, 9399, 9400, 23290, 23291};
  const bool large = c.N.size() > 100;
  Mpz k;
  for (int bits : bitLens) {
    if (large && bits > 3715) continue;
    mpz_urandomb(k, rs, bits - 1);
    mpz_setbit(k, bits - 1);
    ks.push_back(k.Dec());
  }
  if (!c.Order.empty()) {
    Mpz o(c.Order.c_str());
    for (int bits : {1, 20, 100, 1000, 9000}) {
      mpz_urandomb(k, rs, bits);
      mpz_setbit(k, bits - 1);
      mpz_mul(k, k, o);
      ks.push_back(k.Dec());
      mpz_add_ui(k, k, 1);
      ks.push_back(k.Dec());
    }
  }
  return ks;
}

// [k](X, Y) by CurveMul, as affine text; Centred passes X - N, Y - N and
// A - N (all negative) instead of the reduced values.
std::string Mul(const TCurveCase& c, const std::string& k, bool Centred, std::string* triple) {
  TestBigInt X, Y, Z, K, A, N;
  Set(N, c.N);
  Set(X, c.X);
  Set(Y, c.Y);
  Set(A, c.A);
  Set(K, k);
  if (Centred) {
    Mpz n(c.N.c_str()), t;
    for (auto [rec, dec] : {std::pair{X.get(), &c.X}, {Y.get(), &c.Y}, {A.get(), &c.A}}) {
      mpz_set_str(t, dec->c_str(), 10);
      mpz_sub(t, t, n);
      kz::test::BigIntFromMpz(rec, t);
    }
  }
  BigIntSetOne(Z);
  const int32_t top = BigIntTempPool.Top;
  *triple = TripleOf([&] { CurveMul(X, Y, Z, K, A, N); });
  EXPECT_EQ(BigIntTempPool.Top, top);
  return AffineText(X, Y, Z, N);
}

}  // namespace

TEST(CurveMul, MatchesPariOnEveryWindowWidth) {
  const std::vector<TCurveCase>& curves = Curves();
  ASSERT_EQ(curves.size(), 10u);
  gmp_randstate_t rs;
  gmp_randinit_default(rs);
  gmp_randseed_ui(rs, 4242);

  std::vector<std::pair<size_t, std::string>> queries;
  std::string script;
  for (size_t i = 0; i < curves.size(); ++i) {
    const TCurveCase& c = curves[i];
    script += "E=ellinit([" + c.A + "," + c.B + "]*Mod(1," + c.N + "));P=[" + c.X + "," + c.Y + "];\n";
    for (const std::string& k : Scalars(c, rs)) {
      queries.emplace_back(i, k);
      script += "R=ellmul(E,P," + k + ");if(R==[0],print(0),print(lift(R[1]),\" \",lift(R[2])));\n";
    }
  }
  gmp_randclear(rs);
  const std::vector<std::string> want = Lines(RunGp(script));
  ASSERT_EQ(want.size(), queries.size());

  for (size_t q = 0; q < queries.size(); ++q) {
    const TCurveCase& c = curves[queries[q].first];
    const std::string& k = queries[q].second;
    for (bool centred : {false, true}) {
      std::string triple;
      const std::string got = Mul(c, k, centred, &triple);
      EXPECT_EQ(triple, "none") << "N=" << c.N << " k bits " << k.size() << " centred " << centred;
      EXPECT_EQ(got, want[q]) << "N=" << c.N << " P=(" << c.X << "," << c.Y << ") k=" << k.substr(0, 40)
                              << " centred " << centred;
    }
  }
}

TEST(CurveMul, RejectsNegativeScalarAndProjectiveInput) {
  TestBigInt X("3"), Y("5"), Z, K("-1"), A("1"), N("101");
  BigIntSetOne(Z);
  EXPECT_EQ(TripleOf([&] { CurveMul(X, Y, Z, K, A, N); }), "12,3,1");
  Set(K, "5");
  Set(Z, "2");
  EXPECT_EQ(TripleOf([&] { CurveMul(X, Y, Z, K, A, N); }), "12,3,2");
}

// On N = p*q a point whose order modulo p divides k makes some Z a zero
// divisor: CurveMul must raise, (12, 3, 4) for the signed binary method of
// scalars up to 16 bits and (12, 3, 3) for the sliding window above.
// q of 100 bits gives a modulus of two limbs (plain residues), of 400 bits
// one of seven (Montgomery form).
TEST(CurveMul, CompositeModulusWithKilledPointRaises) {
  for (int qBits : {100, 400}) {
    const std::vector<std::string> w = Words(RunGp(R"(
setrand(99);
p = 10007; q = randomprime([2^)" + std::to_string(qBits - 1) + ", 2^" + std::to_string(qBits) + R"(]);
{while(1,
  a = random(p*q); x = random(p*q); y = random(p*q); b = (y^2 - x^3 - a*x) % (p*q);
  if((4*a^3 + 27*b^2) % p == 0, next);
  o = ellorder(ellinit([a, b]*Mod(1, p)), [x, y]);
  if(o > 2048, break));}
print(p*q, " ", a, " ", x, " ", y, " ", o);
)"));
    ASSERT_EQ(w.size(), 5u);
    const TCurveCase c{w[0], w[1], "", w[2], w[3], w[4]};
    Mpz o(w[4].c_str()), k;
    struct TCase {
      unsigned long Mult;  // k = o * Mult * 2^ExtraBits
      int ExtraBits;
      const char* Want;
    };
    const TCase cases[] = {
        {1, 0, "12,3,4"},  {5, 0, "12,3,4"},  {3, 10, "12,3,3"},
        {7, 60, "12,3,3"}, {1, 500, "12,3,3"}, {9, 3000, "12,3,3"},
    };
    for (const TCase& t : cases) {
      mpz_mul_ui(k, o, t.Mult);
      mpz_mul_2exp(k, k, t.ExtraBits);
      if (mpz_sizeinbase(k, 2) <= 16) {
        ASSERT_STREQ(t.Want, "12,3,4");
      }
      std::string triple;
      Mul(c, k.Dec(), false, &triple);
      EXPECT_EQ(triple, t.Want) << "k bits " << mpz_sizeinbase(k, 2);
    }
    // Control: scalars whose partial multiples miss the order modulo p leave
    // no zero divisor behind.
    for (const char* k : {"12345", "1234567", "123456789012345"}) {
      std::string triple;
      Mul(c, k, false, &triple);
      EXPECT_EQ(triple, "none") << k;
    }
  }
}

TEST(CurveWindowSize, LimitsAndErrors) {
  const int32_t cases[][2] = {{1, 1},     {16, 1},    {17, 2},    {32, 2},    {33, 3},    {69, 3},
                              {70, 4},    {196, 4},   {197, 5},   {538, 5},   {539, 6},   {1433, 6},
                              {1434, 7},  {3714, 7},  {3715, 8},  {9399, 8},  {9400, 9},  {23290, 9},
                              {23291, 10}, {1 << 30, 10}};
  for (const auto& c : cases) EXPECT_EQ(CurveWindowSize(c[0], 10), c[1]) << c[0];
  EXPECT_EQ(CurveWindowSize(23291, 4), 4);
  EXPECT_EQ(CurveWindowSize(10, 3), 1);
  EXPECT_EQ(TripleOf([] { CurveWindowSize(0, 10); }), "12,20,1");
  EXPECT_EQ(TripleOf([] { CurveWindowSize(5, 0); }), "12,20,1");
  EXPECT_EQ(TripleOf([] { CurveWindowSize(5, 11); }), "12,20,1");
}

TEST(CurveCheckNonSingular, SingularAndRegularCurves) {
  struct TCase {
    const char *A, *B, *N, *Want;
  };
  const TCase cases[] = {
      {"1", "0", "9", "none"},           // y^2 = x^3 + x: 4 is a unit for odd N
      {"1", "0", "1000001", "none"},
      {"1", "0", "340282366920938463463374607431768211457", "none"},
      {"0", "0", "101", "12,1,1"},
      {"-3", "2", "1000003", "12,1,1"},   // (x - 1)^2 (x + 2)
      {"98", "103", "101", "12,1,1"},     // a = -3, b = 2 modulo 101
      {"5", "7", "101", "none"},
      {"5", "0", "35", "12,1,1"},         // 4a^3 = 500 shares 5 with 35
      {"1", "3", "35", "none"},
  };
  for (const TCase& c : cases) {
    TestBigInt a(c.A), b(c.B), n(c.N);
    EXPECT_EQ(TripleOf([&] { CurveCheckNonSingular(a, b, n); }), c.Want) << c.A << " " << c.B << " " << c.N;
    EXPECT_EQ(CurveIsNonSingular(a, b, n), std::string(c.Want) == "none");
  }
}

// Odd-multiple tables of any length, checked entry by entry; lengths that
// are not powers of two must not write past the table, and small orders fill
// the table periodically with infinite entries.
TEST(OddMultiples, TablesOfAnyLengthMatchPari) {
  const std::vector<TCurveCase>& curves = Curves();
  const int32_t lengths[] = {1, 2, 3, 5, 6, 7, 8, 100, 300};
  std::string script;
  struct TQuery {
    size_t Curve;
    int32_t Len;
  };
  std::vector<TQuery> queries;
  for (size_t i = 0; i < curves.size(); ++i) {
    const TCurveCase& c = curves[i];
    if (c.N.size() > 100) continue;
    script += "E=ellinit([" + c.A + "," + c.B + "]*Mod(1," + c.N + "));P=[" + c.X + "," + c.Y + "];\n";
    for (int32_t n : lengths) {
      queries.push_back({i, n});
      script += "for(j=0," + std::to_string(n - 1) +
                ",R=ellmul(E,P,2*j+1);if(R==[0],print(0),print(lift(R[1]),\" \",lift(R[2]))));\n";
    }
  }
  const std::vector<std::string> want = Lines(RunGp(script));
  size_t line = 0;
  for (const TQuery& q : queries) {
    const TCurveCase& c = curves[q.Curve];
    for (bool batch : {true, false}) {
      // The one-inversion-per-entry table refuses a point whose double is O.
      if (!batch && c.Y == "0") continue;
      TBigIntTempGuard guard;
      TCurveCtx ctx;
      PBigInt N, A, X, Y;
      BigIntTempGet3(ctx.T1, ctx.T2, ctx.T3);
      BigIntTempGet2(ctx.ZProd, N);
      BigIntTempGet3(A, X, Y);
      Set(N, c.N);
      Set(A, c.A);
      Set(X, c.X);
      Set(Y, c.Y);
      ctx.A = A;
      ctx.N = N;
      BigIntSetOne(ctx.ZProd);
      std::vector<PBigInt> xs(q.Len), ys(q.Len);
      std::unique_ptr<bool[]> fin(new bool[q.Len]);
      BigIntTempGetN(xs.data(), q.Len);
      BigIntTempGetN(ys.data(), q.Len);
      const std::string triple = TripleOf([&] {
        if (batch) {
          OddMultiplesBatch(xs.data(), ys.data(), fin.get(), q.Len, X, Y, ctx);
        } else {
          OddMultiples(xs.data(), ys.data(), fin.get(), q.Len, X, Y, ctx);
        }
      });
      ASSERT_EQ(triple, "none") << "N=" << c.N << " n=" << q.Len << " batch " << batch;
      for (int32_t j = 0; j < q.Len; ++j) {
        const std::string got = fin[j] ? BigIntToDec(xs[j]) + " " + BigIntToDec(ys[j]) : "0";
        ASSERT_LT(line + j, want.size());
        EXPECT_EQ(got, want[line + j]) << "N=" << c.N << " n=" << q.Len << " entry " << j << " batch " << batch;
      }
    }
    line += q.Len;
  }
  EXPECT_EQ(line, want.size());
}

TEST(AffineAdd, OppositeEqualAndOrderTwoPoints) {
  // y^2 = x^3 + 2x + 3 over F_97: (3, 6) is on it; (3, 91) is its negative.
  TBigIntTempGuard guard;
  TCurveCtx ctx;
  PBigInt N, A, X1, Y1, X2, Y2;
  BigIntTempGet3(ctx.T1, ctx.T2, ctx.T3);
  BigIntTempGet3(ctx.ZProd, N, A);
  BigIntTempGet2(X1, Y1);
  BigIntTempGet2(X2, Y2);
  Set(N, "97");
  Set(A, "2");
  ctx.A = A;
  ctx.N = N;
  Set(X1, "3");
  Set(Y1, "6");
  Set(X2, "3");
  Set(Y2, "91");
  EXPECT_FALSE(AffineAdd(X1, Y1, X2, Y2, ctx));  // P + (-P) = O
  Set(Y2, "6");
  ASSERT_TRUE(AffineAdd(X1, Y1, X2, Y2, ctx));   // P + P = 2P = (80, 10)
  EXPECT_EQ(BigIntToDec(X1) + " " + BigIntToDec(Y1), "80 10");
  Set(X1, "3");
  Set(Y1, "6");
  ASSERT_TRUE(AffineDouble(X1, Y1, ctx));
  EXPECT_EQ(BigIntToDec(X1) + " " + BigIntToDec(Y1), "80 10");
  // A point with Y = 0 doubles to O; so does a Y that is 0 only modulo N.
  Set(X1, "5");
  Set(Y1, "0");
  EXPECT_FALSE(AffineDouble(X1, Y1, ctx));
  Set(Y1, "97");
  EXPECT_FALSE(AffineDouble(X1, Y1, ctx));
  // Over N = 97 * 101, (3, 6) and (3, 297) are equal modulo 97 and opposite
  // modulo 101: no single answer, a factor of N.
  Set(N, "9797");
  Set(X1, "3");
  Set(Y1, "6");
  Set(X2, "3");
  Set(Y2, "297");
  EXPECT_EQ(TripleOf([&] { AffineAdd(X1, Y1, X2, Y2, ctx); }), "12,16,4");
}

// A modulus of 100 limbs, as the curve worker sees it with the Barrett cache
// set: the results are those of PARI/GP (an odd N without small factors
// stands in for a prime of that size; no inversion meets a zero divisor).
TEST(CurveMul, LargeModulusWithAndWithoutTheBarrettCache) {
  const std::vector<std::string> w = Words(RunGp(R"(
setrand(8);
{until(gcd(N, prod(i = 1, 2000, prime(i))) == 1, N = random(2^6399) + 2^6399);}
a = random(N); x = random(N); y = random(N); b = (y^2 - x^3 - a*x) % N;
print(N, " ", a, " ", b, " ", x, " ", y);
)"));
  ASSERT_EQ(w.size(), 5u);
  const TCurveCase c{w[0], w[1], w[2], w[3], w[4], ""};
  const std::vector<std::string> ks = {"65521", "1606938044258990275541962092341162602522202993782792835301611",
                                       "340282366920938463463374607431768211507"};
  std::string script = "E=ellinit([" + c.A + "," + c.B + "]*Mod(1," + c.N + "));P=[" + c.X + "," + c.Y + "];\n";
  for (const std::string& k : ks)
    script += "R=ellmul(E,P," + k + ");if(R==[0],print(0),print(lift(R[1]),\" \",lift(R[2])));\n";
  const std::vector<std::string> want = Lines(RunGp(script));
  ASSERT_EQ(want.size(), ks.size());
  TestBigInt n(c.N.c_str());
  ASSERT_EQ(n->Count, 100);
  for (bool cached : {false, true}) {
    if (cached) BarrettCacheSet(n);
    for (size_t i = 0; i < ks.size(); ++i) {
      std::string triple;
      EXPECT_EQ(Mul(c, ks[i], i == 1, &triple), want[i]) << "k " << ks[i] << " cached " << cached;
      EXPECT_EQ(triple, "none");
    }
    if (cached) BarrettCacheClear();
  }
}
