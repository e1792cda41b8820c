// The point test, the curve of a j-invariant and the class-number-one
// curves, checked with PARI/GP.
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "arith/point_test.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/arith/test_curves_support.h"
#include "tests/support/curve_forgeries.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::curvetest;
using kz::test::Mpz;
using kz::test::RunGp;

namespace {

struct TPointCase {
  std::string N, A, B, K, Q;
};

// Curves over primes of 80 to 200 bits whose order (or whose twist's order,
// twist) is K*Q with Q a probable prime above 2^40 and K below 2^16 smooth;
// mode 0 random, 1 the CM curves y^2 = x^3 + b, 2 curves with f(1) = 0.
std::vector<TPointCase> PointCases(const std::string& Gen) {
  const std::string out = RunGp(std::string(R"(
setrand(77);
split(n) = {
  my(f = factor(n, 2^16), k = 1);
  for(i = 1, #f~, if(f[i, 1] < 2^16, k *= f[i, 1]^f[i, 2]));
  if(n / k > 2^40 && ispseudoprime(n / k), [k, n / k], 0);
}
gen(bits, twist, mode) = {
  my(N, a, b, c, s);
  while(1,
    N = randomprime([2^(bits - 1), 2^bits]);
    if(mode == 1 && N % 3 != 1, next);
    \\ A CM curve has six orders at most: a new N when none of them splits.
    for(t = 1, 40,
      a = if(mode == 1, 0, random(N)); b = if(mode == 2, (-1 - a) % N, random(N));
      if((4*a^3 + 27*b^2) % N == 0, next);
      c = ellcard(ellinit([a, b]*Mod(1, N)));
      if(twist, c = 2*N + 2 - c);
      s = split(c);
      if(s, print(N, " ", a, " ", b, " ", s[1], " ", s[2]); return())));
}
)") + Gen);
  std::vector<TPointCase> v;
  for (const std::string& line : Lines(out)) {
    const std::vector<std::string> w = Words(line);
    if (w.size() == 5) v.push_back({w[0], w[1], w[2], w[3], w[4]});
  }
  return v;
}

struct TPointResult {
  bool Found = false;
  std::string X, Triple;
};

TPointResult RunPointTest(const TPointCase& c, int32_t m, const std::string& K, const std::string& Q) {
  TestBigInt x, k1(K.c_str()), k2(Q.c_str()), a(c.A.c_str()), b(c.B.c_str()), n(c.N.c_str());
  TPointResult r;
  const int32_t top = BigIntTempPool.Top;
  r.Triple = TripleOf([&] { r.Found = CurvePointTest(x, k1, k2, a, b, n, m); });
  EXPECT_EQ(BigIntTempPool.Top, top);
  r.X = BigIntToDec(x);
  return r;
}

std::string ChkLine(const TPointCase& c, const std::string& x) {
  return "chk(" + c.N + "," + c.A + "," + c.B + "," + x + "," + c.K + "," + c.Q + ");\n";
}

}  // namespace

// The curve found names (a, b, x) whose rebuilt curve has order K*Q with
// [K]P != O: for curves of the right order (f a square), for twists of the
// right order (f a non-square, reached through the twist switch), with any
// required Jacobi sign m, and for the CM curves y^2 = x^3 + b.
TEST(CurvePointTest, FindsPointOfTheExpectedOrderOnCurveOrTwist) {
  struct TGroup {
    const char* Gen;
    int32_t WantKron;  // Jacobi symbol of f on the curve that succeeds
  };
  const TGroup groups[] = {
      {"for(i=1,3,gen(60+20*i,0,0));", 1},
      {"for(i=1,3,gen(60+20*i,1,0));", -1},
      {"for(i=1,3,gen(90+30*i,0,1));", 1},
      {"for(i=1,3,gen(90+30*i,1,1));", -1},
  };
  for (const TGroup& g : groups) {
    const std::vector<TPointCase> cases = PointCases(g.Gen);
    ASSERT_FALSE(cases.empty()) << g.Gen;
    std::string script = GpCurveFunctions;
    for (const TPointCase& c : cases) {
      for (int32_t m : {0, 1, -1}) {
        const TPointResult r = RunPointTest(c, m, c.K, c.Q);
        ASSERT_EQ(r.Triple, "none") << c.N << " m " << m;
        ASSERT_TRUE(r.Found) << c.N << " m " << m;
        script += ChkLine(c, r.X);
      }
    }
    const std::vector<std::string> got = Lines(RunGp(script));
    ASSERT_EQ(got.size(), 3 * cases.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const std::vector<std::string> w = Words(got[i]);
      ASSERT_EQ(w.size(), 6u) << got[i];
      EXPECT_EQ(w[0] + w[1] + w[2] + w[3], "1111") << g.Gen << " case " << i / 3 << ": " << got[i];
      EXPECT_EQ(std::stoi(w[5]), g.WantKron) << g.Gen << " case " << i / 3;
    }
  }
}

// The first abscissa tried: 0 when a and b are both non-zero, 1 when one
// of them is zero; abscissas with f = 0 or the wrong Jacobi sign are skipped.
TEST(CurvePointTest, FirstAbscissaAndSkippedAbscissas) {
  const std::vector<TPointCase> cases = PointCases("gen(100,0,0);gen(120,0,1);gen(110,0,2);");
  ASSERT_EQ(cases.size(), 3u);
  auto kron = [](const std::string& v, const std::string& n) {
    Mpz a(v.c_str()), m(n.c_str());
    mpz_mod(a, a, m);
    return mpz_jacobi(a, m);
  };
  // a, b non-zero and f(0) = b of the required sign: abscissa 0.
  TPointResult r = RunPointTest(cases[0], kron(cases[0].B, cases[0].N), cases[0].K, cases[0].Q);
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(r.X, "0");

  // a = 0: the first x >= 1 whose f = x^3 + b is a square.
  const TPointCase& c1 = cases[1];
  Mpz n(c1.N.c_str()), f;
  unsigned long first = 1;
  for (;; ++first) {
    mpz_set_str(f, c1.B.c_str(), 10);
    mpz_add_ui(f, f, first * first * first);
    if (kron(f.Dec(), c1.N) == 1) break;
  }
  r = RunPointTest(c1, 1, c1.K, c1.Q);
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(r.X, std::to_string(first));

  // f(1) = 0 and f(0) = b of the wrong sign: neither 0 nor 1 can be the
  // abscissa; the point found still names a curve of order K*Q.
  const TPointCase& c2 = cases[2];
  r = RunPointTest(c2, -kron(c2.B, c2.N), c2.K, c2.Q);
  ASSERT_TRUE(r.Found);
  EXPECT_NE(r.X, "0");
  EXPECT_NE(r.X, "1");
  const std::vector<std::string> w = Words(RunGp(std::string(GpCurveFunctions) + ChkLine(c2, r.X)));
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[0] + w[1] + w[2] + w[3], "1111");
}

TEST(CurvePointTest, WrongOrderFailsAndHopelessSearchIsBounded) {
  const std::vector<TPointCase> cases = PointCases("gen(100,0,0);");
  ASSERT_EQ(cases.size(), 1u);
  const TPointCase& c = cases[0];
  // An order that neither the curve nor its twist has: false.
  Mpz q(c.Q.c_str());
  mpz_nextprime(q, q);
  TPointResult r = RunPointTest(c, 0, c.K, q.Dec());
  EXPECT_EQ(r.Triple, "none");
  EXPECT_FALSE(r.Found);
  // k1 kills every point of the curve and of its twist: no abscissa can
  // decide, and the search ends with its own error.
  Mpz n(c.N.c_str()), e(c.K.c_str()), t;
  mpz_mul(e, e, Mpz(c.Q.c_str()));      // order of the curve
  mpz_add_ui(t, n, 1);
  mpz_mul_ui(t, t, 2);
  mpz_sub(t, t, e);                     // order of the twist
  mpz_mul(e, e, t);
  r = RunPointTest(c, 0, e.Dec(), "3");
  EXPECT_EQ(r.Triple, "12,4,2");
}

// The forged steps of command 3 name a curve on which the first abscissa
// tried (0) gives the forged point: the point test must end with the factor
// error of the multiplication by Q, never pass the curve. An abscissa whose
// f shares a factor with N ends it at once (N = 35, f(0) = b = 5).
TEST(CurvePointTest, ForgedCurvesOfCompositeNRaise) {
  int Checked = 0;
  for (const kz::test::TCurveForgery& F : kz::test::CurveForgeries(20261217)) {
    if (F.Command != 3) continue;
    const TPointCase c{F.N, F.C1, F.C2, F.K, F.Q};
    const TPointResult r = RunPointTest(c, 0, F.K, F.Q);
    EXPECT_EQ(r.Triple, "12,3," + std::to_string(F.Check)) << F.Limbs << " limbs, N = " << F.N;
    EXPECT_FALSE(r.Found);
    ++Checked;
  }
  EXPECT_EQ(Checked, 10);
  const TPointResult r = RunPointTest({"35", "1", "5", "1", "1000"}, 0, "1", "1000");
  EXPECT_EQ(r.Triple, "12,4,3");
}

TEST(CurveFromJ, KnownValuesCentringAndSingularJ) {
  struct TCase {
    const char *J, *N, *A, *B, *JOut;
  };
  const TCase cases[] = {
      {"5", "11", "-5", "-5", "5"},
      {"0", "1000003", "0", "0", "0"},
      {"1728", "1000003", "0", "0", "1728"},
      {"1001731", "1000003", "0", "0", "1728"},  // 1728 + N
      {"-1000003", "1000003", "0", "0", "0"},
  };
  for (const TCase& c : cases) {
    TestBigInt a, b, j(c.J), n(c.N);
    CurveFromJ(a, b, j, n);
    EXPECT_EQ(BigIntToDec(a) + " " + BigIntToDec(b) + " " + BigIntToDec(j),
              std::string(c.A) + " " + c.B + " " + c.JOut)
        << c.J << " mod " << c.N;
  }
}

TEST(CurveFromJ, CurveHasTheJInvariantAndCentredCoefficients) {
  const std::vector<std::string> w = Words(RunGp("setrand(3);N=randomprime([2^199,2^200]);print(N);"));
  ASSERT_EQ(w.size(), 1u);
  const std::string N = w[0];
  gmp_randstate_t rs;
  gmp_randinit_default(rs);
  gmp_randseed_ui(rs, 11);
  Mpz n(N.c_str()), half, j, t;
  mpz_fdiv_q_2exp(half, n, 1);
  std::string script;
  std::vector<std::string> js;
  for (int i = 0; i < 20; ++i) {
    mpz_urandomm(j, rs, n);
    if (i % 2) mpz_sub(j, j, n);           // centred roots come in negative
    if (i % 5 == 0) mpz_add(j, j, n);      // or above N
    TestBigInt a, b, jj;
    kz::test::BigIntFromMpz(jj, j);
    TestBigInt nn(N.c_str());
    CurveFromJ(a, b, jj, nn);
    for (PBigInt v : {a.get(), b.get(), jj.get()}) {
      t = kz::test::ToMpz(v);
      mpz_abs(t, t);
      EXPECT_LE(mpz_cmp(t, half), 0);
    }
    mpz_mod(t, j, n);
    js.push_back(t.Dec());
    script += "print(lift(ellinit([" + BigIntToDec(a) + "," + BigIntToDec(b) + "]*Mod(1," + N +
              ")).j), \" \", " + BigIntToDec(jj) + " % " + N + ");\n";
  }
  gmp_randclear(rs);
  const std::vector<std::string> got = Lines(RunGp(script));
  ASSERT_EQ(got.size(), js.size());
  for (size_t i = 0; i < js.size(); ++i) EXPECT_EQ(got[i], js[i] + " " + js[i]);
}

// The table curves have the j-invariants of their discriminants (the root of
// the Hilbert class polynomial), over the rationals.
TEST(ClassNumberOneCurve, TableCurvesHaveTheirJInvariants) {
  const int64_t ds[] = {3, 4, 7, 8, 11, 19, 43, 67, 163};
  std::string script;
  for (int64_t d : ds) {
    TestBigInt a, b;
    ClassNumberOneCurve(a, b, d);
    script += "print(ellinit([" + BigIntToDec(a) + "," + BigIntToDec(b) + "]).j == -polcoeff(polclass(" +
              std::to_string(-d) + "),0));\n";
  }
  const std::vector<std::string> got = Lines(RunGp(script));
  ASSERT_EQ(got.size(), 9u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], "1") << "|D| = " << ds[i];
  for (int64_t d : {0, 1, 5, 12, 15, -3, 164}) {
    TestBigInt a, b;
    EXPECT_EQ(TripleOf([&] { ClassNumberOneCurve(a, b, d); }), "12,10,1") << d;
  }
}
