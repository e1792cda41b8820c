// The bound floor((N^(1/4) + 1)^2) of the curve step: the exact integer
// decision against an MPFR oracle far above the needed precision, and the
// float form, which is exact only while the bound fits its precision.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "classpoly/kz64_bigfloats.h"
#include "tests/support/gmp_support.h"
#include "tests/verifyworker/bound_oracle.h"
#include "verifyworker/verify_job.h"

namespace kz {
namespace {

using test::Mpz;
using test::TestBigInt;

bool AtMost(mpz_srcptr Q, mpz_srcptr N) {
  TestBigInt q, n;
  test::BigIntFromMpz(q, Q);
  test::BigIntFromMpz(n, N);
  return QAtMostBound(q, n);
}

TEST(QBoundTest, SmallValues) {
  // N, floor((N^(1/4) + 1)^2)
  const std::vector<std::pair<long, long>> Cases = {
      {0, 1}, {1, 4}, {15, 8}, {16, 9}, {17, 9}, {25, 10}, {80, 15}, {81, 16}, {1000003, 1064}};
  for (auto [N, B] : Cases) {
    Mpz n(N), b(B), b1(B + 1);
    EXPECT_TRUE(AtMost(b, n)) << N;
    EXPECT_FALSE(AtMost(b1, n)) << N;
    TestBigInt d, nn;
    test::BigIntFromMpz(nn, n);
    QBound(d, nn);
    EXPECT_TRUE(test::BigIntEqualsMpz(d, b)) << N;
  }
  // Every Q up to 1 is at most the bound, also zero and negative ones.
  Mpz Zero(0L), Minus(-5L), One(1L), N(0L);
  EXPECT_TRUE(AtMost(Zero, N));
  EXPECT_TRUE(AtMost(Minus, N));
  EXPECT_TRUE(AtMost(One, N));
}

TEST(QBoundTest, ExactDecisionAtTheBoundForAllSizes) {
  test::TestRandom Rng(99);
  for (int32_t Limbs : {1, 2, 5, 10, 40, 120}) {
    for (int i = 0; i < 10; ++i) {
      TestBigInt n;
      Rng.BigInt(n, Limbs, Rng.AnyShape());
      Mpz N = test::ToMpz(n);
      if (i == 1) {  // a perfect fourth power: the root is an integer
        mpz_root(N, N, 4);
        mpz_pow_ui(N, N, 4);
      }
      Mpz B = test::ExactCurveBound(N), Below, Above;
      mpz_sub_ui(Below, B, 1);
      mpz_add_ui(Above, B, 1);
      EXPECT_TRUE(AtMost(Below, N));
      EXPECT_TRUE(AtMost(B, N)) << N.Dec();
      EXPECT_FALSE(AtMost(Above, N)) << N.Dec();
    }
  }
}

// The float bound works 64 bits above the working precision: exact while
// the bound has fewer bits than that, off in its low bits beyond (which is
// why the check decides in integers).
TEST(QBoundTest, FloatBoundMatchesWhileItFits) {
  test::TestRandom Rng(4);
  bool SawBelow = false;
  for (int32_t Bits : {60, 200, 500, 2000, 4000}) {
    for (int i = 0; i < 20; ++i) {
      TestBigInt n, d;
      Rng.BigIntBits(n, Bits);
      QBound(d, n);
      EXPECT_EQ(BigFloatPrecision, 256);
      const Mpz N = test::ToMpz(n);
      const Mpz B = test::ExactCurveBound(N);
      const Mpz D = test::ToMpz(d);
      if (Bits <= 500) {
        EXPECT_EQ(mpz_cmp(D, B), 0) << N.Dec();
      } else {
        // Within the float's precision of the true value.
        Mpz Diff;
        mpz_sub(Diff, D, B);
        mpz_abs(Diff, Diff);
        EXPECT_LT(mpz_sizeinbase(Diff, 2), mpz_sizeinbase(B, 2) - 300);
        SawBelow = SawBelow || mpz_cmp(D, B) < 0;
      }
    }
  }
  EXPECT_TRUE(SawBelow);
}

}  // namespace
}  // namespace kz
