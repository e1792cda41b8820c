// Pi, sqrt(2), exp, sin and cos against MPFR at precisions from 256 bits
// up, with the cache behaviour of pi and sqrt(2).
#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "classpoly/bigfloat_elementary.h"
#include "tests/classpoly/float_oracle.h"

namespace kz {
namespace {

using namespace kz::test;

class ElementaryTest : public FloatUnitTest {};

// Forgets both caches, so a test sees the series run from scratch.
void ResetCaches() {
  PiCache->Count = 0;
  PiCache->Sign = 0;
  PiCache->Exponent = 0;
  Sqrt2Cache->Count = 0;
  Sqrt2Cache->Exponent = 0;
}

const std::vector<int32_t> Precisions = {256, 320, 512, 1024, 4096, 16384};

TEST_F(ElementaryTest, PiAndSqrt2MatchMpfrAtEveryPrecision) {
  for (int32_t P : Precisions) {
    ResetCaches();
    BigFloatSetPrecision(P);
    Float pi, r2;
    BigFloatPi(pi, 0);
    BigFloatSqrt2(r2, 0);
    EXPECT_EQ(BigFloatPrecision, P);
    EXPECT_EQ(PiCache->Count, P / 64);
    EXPECT_EQ(BigIntBitLength(BigFloatMant(pi)), P);
    Mpfr Want(P + 64);
    mpfr_const_pi(Want, MPFR_RNDN);
    EXPECT_LE(ErrorBits(pi, Want), -(P - 3)) << P << ": " << Describe(pi);
    mpfr_sqrt_ui(Want, 2, MPFR_RNDN);
    EXPECT_LE(ErrorBits(r2, Want), -(P - 1)) << P;
  }
}

// An allocation that fails part way through leaves both caches as they
// were: the next request computes the right value, and the pools are back
// at their marks. Every allocation of the computation fails in turn.
TEST_F(ElementaryTest, FailedAllocationLeavesBothCachesValid) {
  const int32_t P = 1024;
  Mpfr WantPi(P + 64), WantR2(P + 64);
  mpfr_const_pi(WantPi, MPFR_RNDN);
  mpfr_sqrt_ui(WantR2, 2, MPFR_RNDN);
  ASSERT_EQ(BigFloatTempPool.Top, 0);
  for (int64_t n = 1;; ++n) {
    // From a fresh unit, so that every buffer is allocated again.
    BigFloatUnitDone();
    BigFloatUnitInit();
    BigFloatSetPrecision(P);
    const int32_t FloatTop = BigFloatTempPool.Top, IntTop = BigIntTempPool.Top;
    Float pi, r2;
    bool Failed;
    {
      TFailOneAlloc Fail(n);
      try {
        BigFloatPi(pi, 0);
        BigFloatSqrt2(r2, 0);
      } catch (const std::bad_alloc&) {
      }
      Failed = Fail.Failed();
    }
    EXPECT_EQ(BigFloatPrecision, P);
    EXPECT_EQ(BigFloatTempPool.Top, FloatTop) << n;
    EXPECT_EQ(BigIntTempPool.Top, IntTop) << n;
    BigFloatPi(pi, 0);
    BigFloatSqrt2(r2, 0);
    EXPECT_LE(ErrorBits(pi, WantPi), -(P - 3)) << "failure at allocation " << n;
    EXPECT_LE(ErrorBits(r2, WantR2), -(P - 1)) << "failure at allocation " << n;
    if (!Failed || HasFailure()) break;
  }
}

TEST_F(ElementaryTest, PowerOfTwoScalesOnlyTheExponent) {
  BigFloatSetPrecision(512);
  Float a, b, c;
  BigFloatPi(a, 0);
  BigFloatPi(b, 1);
  BigFloatSqrt2(c, -3);
  EXPECT_TRUE(BigIntEqual(BigFloatMant(a), BigFloatMant(b)));
  EXPECT_EQ(b->Exponent, a->Exponent + 1);
  Float d;
  BigFloatSqrt2(d, 0);
  EXPECT_EQ(c->Exponent, d->Exponent - 3);
}

TEST_F(ElementaryTest, ShorterRequestsCutTheCacheLongerOnesReplaceIt) {
  ResetCaches();
  BigFloatSetPrecision(512);
  Float Long;
  BigFloatPi(Long, 0);
  const PQWord Buffer = PiCache->Limbs;
  const uint64_t Top = PiCache->Limbs[7];

  BigFloatSetPrecision(256);
  Float Short;
  BigFloatPi(Short, 0);
  // Served from the 512-bit cache: no recomputation at 256 bits.
  EXPECT_EQ(PiCache->Count, 8);
  EXPECT_EQ(PiCache->Limbs, Buffer);
  EXPECT_EQ(PiCache->Limbs[7], Top);
  // The cut value is the long one rounded to 256 bits.
  Float Rounded;
  BigFloatAssign(Rounded, Long);
  EXPECT_TRUE(BigIntEqual(BigFloatMant(Short), BigFloatMant(Rounded)));
  EXPECT_EQ(Short->Exponent, Rounded->Exponent);

  BigFloatSetPrecision(1024);
  Float Longer;
  BigFloatPi(Longer, 0);
  EXPECT_EQ(PiCache->Count, 16);
  Mpfr Want(1100);
  mpfr_const_pi(Want, MPFR_RNDN);
  EXPECT_LE(ErrorBits(Longer, Want), -1020);

  // The same for sqrt(2).
  BigFloatSqrt2(Longer, 0);
  BigFloatSetPrecision(320);
  BigFloatSqrt2(Short, 0);
  EXPECT_EQ(Sqrt2Cache->Count, 16);
  BigFloatAssign(Rounded, Longer);
  EXPECT_TRUE(BigIntEqual(BigFloatMant(Short), BigFloatMant(Rounded)));
}

TEST_F(ElementaryTest, ExpMatchesMpfr) {
  const std::vector<double> Args = {1e-30, -1e-30, 1e-5, 0.5, -0.5, 1, 2.718, -3.25,
                                    10, -17.5, 100.125, -200.75, 700, 3e-20};
  for (int32_t P : {256, 1024, 4096}) {
    BigFloatSetPrecision(P);
    for (double v : Args) {
      Float a;
      FromDouble(a, v);
      Mpfr x(64), Want(P + 64);
      ToMpfr(x, a);
      mpfr_exp(Want, x, MPFR_RNDN);
      BigFloatExp(a);
      EXPECT_EQ(BigIntBitLength(BigFloatMant(a)), P);
      EXPECT_EQ(BigFloatPrecision, P);
      // e^x has condition number |x|: its top bits go with it.
      const int32_t Loss = 3 + static_cast<int32_t>(std::log2(std::fabs(v) + 1) + 1);
      // Relative error: a / e^x - 1.
      Mpfr Got, Rel(P + 64);
      ToMpfr(Got, a);
      mpfr_div(Rel, Got, Want, MPFR_RNDN);
      mpfr_sub_ui(Rel, Rel, 1, MPFR_RNDN);
      if (!mpfr_zero_p(Rel)) {
        EXPECT_LT(mpfr_get_exp(Rel), -(P - Loss)) << P << " " << v;
      }
    }
  }
}

TEST_F(ElementaryTest, ExpOfZeroAndOfNegativesIsExactOneAndAnInverse) {
  BigFloatSetPrecision(256);
  Float a;
  BigFloatExp(a);
  Float One;
  BigFloatSetOne(One);
  EXPECT_EQ(BigFloatCompare(a, One), 0);
  EXPECT_EQ(BigIntBitLength(BigFloatMant(a)), 256);

  // e^-x is the inverse of e^x: the product is 1 within the last bits.
  Float p, m;
  FromDouble(p, 5.5);
  FromDouble(m, -5.5);
  BigFloatExp(p);
  BigFloatExp(m);
  BigFloatMulInPlace(p, m);
  Mpfr Want(300);
  mpfr_set_ui(Want, 1, MPFR_RNDN);
  EXPECT_LE(ErrorBits(p, Want), -250);
}

// sin and cos of x against MPFR: absolute error, after the rounding to P.
void CheckSinCos(double v, int32_t P) {
  BigFloatSetPrecision(P);
  Float x, s, c;
  FromDouble(x, v);
  Mpfr X, S(P + 128), C(P + 128);
  ToMpfr(X, x);
  mpfr_sin_cos(S, C, X, MPFR_RNDN);
  BigFloatSinCos(s, c, x);
  EXPECT_EQ(BigFloatPrecision, P);
  const int32_t Loss = 4 + static_cast<int32_t>(std::log2(std::fabs(v) + 1));
  EXPECT_LE(ErrorBits(s, S), -(P - Loss)) << "sin " << v << " at " << P << ": " << Describe(s);
  EXPECT_LE(ErrorBits(c, C), -(P - Loss)) << "cos " << v << " at " << P << ": " << Describe(c);
  if (s->Count != 0) {
    EXPECT_EQ(BigIntBitLength(BigFloatMant(s)), P);
  }
  if (c->Count != 0) {
    EXPECT_EQ(BigIntBitLength(BigFloatMant(c)), P);
  }
}

TEST_F(ElementaryTest, SinCosMatchMpfrAcrossTheReduction) {
  // Inside (0, pi), past one and several multiples of pi (odd and even k),
  // negative arguments, and tiny ones.
  const std::vector<double> Args = {0.125, 1, 1.5, 3, -0.75, 3.5, 4.75, -4,   6.5, 7,
                                    9.6, -10, 12.5, 100.3, -250.1, 1e-3, -2e-9, 1000};
  for (int32_t P : {256, 1024, 4096})
    for (double v : Args) CheckSinCos(v, P);
}

TEST_F(ElementaryTest, SinCosWideKeepsGuardBitsAndAcceptsAliasesAndNil) {
  BigFloatSetPrecision(256);
  Float x, s, c;
  FromDouble(x, 5.25);  // k = 1: both signs flip
  BigFloatSinCosWide(s, c, x);
  EXPECT_EQ(BigIntBitLength(BigFloatMant(s)), 320);
  EXPECT_EQ(BigIntBitLength(BigFloatMant(c)), 320);
  EXPECT_EQ(s->Sign, 1);
  EXPECT_EQ(c->Sign, 0);

  // Only the cosine, only the sine, and x as its own output.
  Float c2, s2, xs, xc;
  BigFloatSinCos(nullptr, c2, x);
  BigFloatSinCos(s2, nullptr, x);
  BigFloatAssign(xs, x);
  BigFloatAssign(xc, x);
  BigFloatSinCos(xs, nullptr, xs);
  BigFloatSinCos(nullptr, xc, xc);
  BigFloatRound(s);
  BigFloatRound(c);
  EXPECT_EQ(BigFloatCompare(c2, c), 0);
  EXPECT_EQ(BigFloatCompare(s2, s), 0);
  EXPECT_EQ(BigFloatCompare(xs, s), 0);
  EXPECT_EQ(BigFloatCompare(xc, c), 0);
  Float xb;
  BigFloatAssign(xb, x);
  Float cb;
  BigFloatSinCos(xb, cb, xb);
  EXPECT_EQ(BigFloatCompare(xb, s), 0);
  EXPECT_EQ(BigFloatCompare(cb, c), 0);
}

TEST_F(ElementaryTest, SinCosOfZeroAndOfMinusX) {
  BigFloatSetPrecision(256);
  Float z, s, c, One;
  BigFloatSetOne(One);
  FromDouble(s, 7);  // overwritten
  BigFloatSinCos(s, c, z);
  EXPECT_EQ(s->Count, 0);
  EXPECT_EQ(s->Exponent, 0);
  EXPECT_EQ(BigFloatCompare(c, One), 0);

  Float x, m, sp, cp, sm, cm;
  FromDouble(x, 8.5);
  FromDouble(m, -8.5);
  BigFloatSinCos(sp, cp, x);
  BigFloatSinCos(sm, cm, m);
  EXPECT_EQ(BigFloatCompare(cp, cm), 0);
  sm->Sign ^= 1;
  EXPECT_EQ(BigFloatCompare(sp, sm), 0);
}


// ---- One unit in the last place of MPFR's correctly rounded value ----

// |x - Want| in units of the last place of Want (P bits); Want non-zero.
double UlpDistance(PBigFloat x, mpfr_srcptr Want, int32_t P) {
  Mpfr Got, D(2 * P + 256);
  ToMpfr(Got, x);
  mpfr_sub(D, Got, Want, MPFR_RNDN);
  if (mpfr_zero_p(D)) return 0;
  mpfr_abs(D, D, MPFR_RNDN);
  mpfr_mul_2si(D, D, P - mpfr_get_exp(Want), MPFR_RNDN);
  return mpfr_get_d(D, MPFR_RNDN);
}

// The arguments the class invariants use: exponents -pi sqrt|D| / a and
// angles -pi b / a of reduced forms (a, b, c), |b| <= a <= sqrt(|D| / 3),
// formed in MPFR at P bits and taken over exactly.
struct TFormArgs {
  std::vector<uint64_t> D, A;
  std::vector<int64_t> B;
};

TFormArgs RandomForms(int Count, uint64_t Seed) {
  std::mt19937_64 Rng(Seed);
  TFormArgs f;
  for (int i = 0; i < Count; ++i) {
    // |D| from 10^2 to 10^10, log-uniform.
    const double e = 2 + 8 * std::uniform_real_distribution<double>(0, 1)(Rng);
    const uint64_t D = static_cast<uint64_t>(std::pow(10.0, e)) | 3;
    const uint64_t AMax = static_cast<uint64_t>(std::sqrt(static_cast<double>(D) / 3));
    const uint64_t A = 1 + Rng() % (AMax < 1 ? 1 : AMax);
    const int64_t B = static_cast<int64_t>(Rng() % (2 * A + 1)) - static_cast<int64_t>(A);
    f.D.push_back(D);
    f.A.push_back(A);
    f.B.push_back(B);
  }
  return f;
}

// Want := e^x and sin x, cos x correctly rounded at P, x our value at P.
void ExpAgainstMpfr(PBigFloat x, int32_t P, const std::string& What) {
  Mpfr X, Want(P);
  ToMpfr(X, x);
  mpfr_exp(Want, X, MPFR_RNDN);
  Float a;
  BigFloatAssign(a, x);
  BigFloatExp(a);
  EXPECT_EQ(BigFloatPrecision, P);
  EXPECT_EQ(BigIntBitLength(BigFloatMant(a)), P) << What;
  EXPECT_LE(UlpDistance(a, Want, P), 1.0) << "exp " << What << " at " << P;
}

void SinCosAgainstMpfr(PBigFloat x, int32_t P, const std::string& What) {
  Mpfr X, S(P), C(P);
  ToMpfr(X, x);
  mpfr_sin_cos(S, C, X, MPFR_RNDN);
  Float s, c, s1, c1;
  BigFloatSinCos(s, c, x);
  EXPECT_EQ(BigFloatPrecision, P);
  ASSERT_NE(s->Count, 0) << What;
  EXPECT_EQ(BigIntBitLength(BigFloatMant(s)), P) << What;
  EXPECT_LE(UlpDistance(s, S, P), 1.0) << "sin " << What << " at " << P << ": " << Describe(s);
  EXPECT_LE(UlpDistance(c, C, P), 1.0) << "cos " << What << " at " << P << ": " << Describe(c);
  // Either output alone is the same value.
  if (P > 1024) return;
  BigFloatSinCos(s1, nullptr, x);
  BigFloatSinCos(nullptr, c1, x);
  EXPECT_EQ(BigFloatCompare(s1, s), 0) << What;
  EXPECT_EQ(BigFloatCompare(c1, c), 0) << What;
}

// x := pi sqrt(D) / A (Exponent) or pi B / A, negated, at P bits.
void FormArg(PBigFloat x, uint64_t D, uint64_t A, int64_t B, bool Exponent, int32_t P) {
  Mpfr v(P), t(P);
  mpfr_const_pi(v, MPFR_RNDN);
  if (Exponent) {
    mpfr_sqrt_ui(t, D, MPFR_RNDN);
    mpfr_mul(v, v, t, MPFR_RNDN);
  } else {
    mpfr_mul_si(v, v, B, MPFR_RNDN);
  }
  mpfr_div_ui(v, v, A, MPFR_RNDN);
  mpfr_neg(v, v, MPFR_RNDN);
  FromMpfr(x, v);
}

// The precisions of the accuracy tests with the number of random forms at
// each: the series, block and scaling choices change with P.
const std::vector<std::pair<int32_t, int>> AccuracyPrecisions = {
    {256, 60}, {320, 20}, {1024, 30}, {4096, 12}, {16384, 4}, {65536, 1}};

TEST_F(ElementaryTest, ExpOfInvariantExponentsWithinOneUlp) {
  for (const auto& [P, Count] : AccuracyPrecisions) {
    BigFloatSetPrecision(P);
    const TFormArgs f = RandomForms(Count, 20 + P);
    Float x;
    for (int i = 0; i < Count; ++i) {
      FormArg(x, f.D[i], f.A[i], 0, true, P);
      ExpAgainstMpfr(x, P, "-pi sqrt(" + std::to_string(f.D[i]) + ")/" + std::to_string(f.A[i]));
      // The positive argument and a small one of the same digits.
      BigFloatNegate(x);
      ExpAgainstMpfr(x, P, "+form " + std::to_string(i));
      BigFloatScale2(x, -40 - 7 * i);
      ExpAgainstMpfr(x, P, "scaled form " + std::to_string(i));
    }
  }
}

TEST_F(ElementaryTest, ExpOfTinyArgumentsWithinOneUlp) {
  for (const auto& [P, Count] : AccuracyPrecisions) {
    BigFloatSetPrecision(P);
    Float x;
    // Below, at and above the scaling threshold and below 2^-P, where
    // e^x rounds next to 1.
    const int64_t p = P;
    for (int64_t e : {int64_t(-3), int64_t(-20), int64_t(-64), int64_t(-200), -p / 2, -p - 3, -2 * p}) {
      for (int sign : {1, -1}) {
        BigFloatSetInt(x, 3 * sign);
        BigFloatScale2(x, static_cast<int32_t>(e));
        ExpAgainstMpfr(x, P, std::to_string(3 * sign) + "*2^" + std::to_string(e));
      }
    }
  }
}

TEST_F(ElementaryTest, SinCosOfInvariantAnglesWithinOneUlp) {
  for (const auto& [P, Count] : AccuracyPrecisions) {
    BigFloatSetPrecision(P);
    const TFormArgs f = RandomForms(Count, 40 + P);
    Float x;
    for (int i = 0; i < Count; ++i) {
      if (f.B[i] == 0) continue;
      FormArg(x, f.D[i], f.A[i], f.B[i], false, P);
      SinCosAgainstMpfr(x, P, "-pi " + std::to_string(f.B[i]) + "/" + std::to_string(f.A[i]));
      // Angles of several turns, as the exponent's digits give them.
      FormArg(x, f.D[i], f.A[i], 0, true, P);
      SinCosAgainstMpfr(x, P, "-pi sqrt(" + std::to_string(f.D[i]) + ")/" + std::to_string(f.A[i]));
    }
  }
}

// x := h pi / 2 + d 2^e at P bits, with pi at P bits (so the distance to
// the true multiple is below 2^-P h besides the offset).
void NearMultipleOfHalfPi(PBigFloat x, int64_t h, int64_t d, int64_t e, int32_t P) {
  Mpfr v(P), t(P + 64), off(64);
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_mul_si(t, v, h, MPFR_RNDN);
  mpfr_div_2ui(t, t, 1, MPFR_RNDN);
  mpfr_set_si_2exp(off, d, e, MPFR_RNDN);
  mpfr_add(t, t, off, MPFR_RNDN);
  mpfr_set(v, t, MPFR_RNDN);
  FromMpfr(x, v);
}

TEST_F(ElementaryTest, SinCosNearMultiplesOfPiWithinOneUlp) {
  for (const auto& [P, Count] : AccuracyPrecisions) {
    BigFloatSetPrecision(P);
    Float x;
    // Multiples and half multiples of pi (k counts halves of pi), exactly
    // the rounded multiple and off by small amounts either way.
    const bool Long = P >= 16384;
    const std::vector<int64_t> Halves =
        Long ? std::vector<int64_t>{2, -1} : std::vector<int64_t>{2, -2, 1, 3, 4, -5, 14, 1001, -40000};
    const std::vector<int64_t> Offsets =
        Long ? std::vector<int64_t>{0, -P / 2 - 100} : std::vector<int64_t>{0, -20, -P / 2 - 100};
    for (int64_t h : Halves) {
      for (int64_t e : Offsets) {
        for (int64_t d : {int64_t(0), int64_t(3), int64_t(-1)}) {
          if (d == 0 && e != 0) continue;
          NearMultipleOfHalfPi(x, h, d, e - 40, P);
          SinCosAgainstMpfr(x, P, std::to_string(h) + " pi/2 + " + std::to_string(d) + "*2^" +
                                      std::to_string(e - 40));
        }
      }
    }
  }
}

TEST_F(ElementaryTest, SinCosOfHugeArgumentsWithinOneUlp) {
  // The quotient by pi needs more bits than the working precision holds.
  for (int32_t P : {256, 1024}) {
    BigFloatSetPrecision(P);
    Float x;
    for (int32_t e : {40, 300, 2000}) {
      FromDouble(x, -0.7071);
      BigFloatScale2(x, e);
      BigFloatAddWord(x, 5);
      SinCosAgainstMpfr(x, P, "-0.7071*2^" + std::to_string(e) + " + 5");
    }
  }
}

TEST_F(ElementaryTest, SmallSinesKeepTheirRelativeError) {
  // sin(3 * 2^-200) and sin(pi + 2^-180) at 256 bits once came out 0; tiny
  // arguments, and tiny and huge distances from k pi, across precisions.
  for (const auto& [P, Count] : AccuracyPrecisions) {
    BigFloatSetPrecision(P);
    Float x;
    const std::vector<std::pair<int64_t, int64_t>> Cases = {
        {0, -200}, {1, -180}, {-1, -180}, {0, -P - 50}, {0, -3 * P}, {2, -P / 3}, {-7, -P / 2 - 30}};
    for (const auto& [k, e] : Cases) {
      NearMultipleOfHalfPi(x, 2 * k, 3, e, P);
      Mpfr X, Want(P + 64);
      ToMpfr(X, x);
      mpfr_sin(Want, X, MPFR_RNDN);
      Float s;
      BigFloatSinCos(s, nullptr, x);
      ASSERT_NE(s->Count, 0) << k << " pi + 3*2^" << e << " at " << P;
      EXPECT_EQ(s->Sign, mpfr_sgn(Want.f) < 0 ? 1 : 0);
      // Relative error |s / sin x - 1| below one unit of the P-th bit.
      Mpfr Got, Rel(P + 64);
      ToMpfr(Got, s);
      mpfr_div(Rel, Got, Want, MPFR_RNDN);
      mpfr_sub_ui(Rel, Rel, 1, MPFR_RNDN);
      if (!mpfr_zero_p(Rel)) {
        EXPECT_LE(mpfr_get_exp(Rel), -(P - 1)) << k << " pi + 3*2^" << e << " at " << P;
      }
    }
  }
}

}  // namespace
}  // namespace kz
