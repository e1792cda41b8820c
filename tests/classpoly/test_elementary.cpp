// Pi, sqrt(2), exp, sin and cos against MPFR at precisions from 256 bits
// up, with the cache behaviour of pi and sqrt(2).
#include <gtest/gtest.h>

#include <new>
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

}  // namespace
}  // namespace kz
