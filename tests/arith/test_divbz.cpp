// Recursive block division against GMP: block counts that are and are not
// exact, odd and even divisor bit lengths, the capped quotient of the
// three-halves step with its correction loop, several recursion levels, and
// the remainder-only form.
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_divbz.h"
#include "arith/bigint_storage.h"
#include "tests/arith/test_powmod_support.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using kz::test::LimbShape;
using kz::test::Mpz;
using kz::test::Same;
using kz::test::TestBigInt;
using kz::test::TestRandom;

namespace {

// Both entry points (with and without a quotient) against mpz_tdiv_qr; the
// pool is back at its mark afterwards.
void CheckBZ(PBigInt a, PBigInt d) {
  Mpz za = kz::test::ToMpz(a), zd = kz::test::ToMpz(d), q, r;
  mpz_tdiv_qr(q.z, r.z, za.z, zd.z);
  const int32_t top = BigIntTempPool.Top;
  TestBigInt tq, tr, tr2, tr3;
  BigIntDivRemBZ(tq, tr, a, d);
  EXPECT_TRUE(Same(tq, q.z)) << "quotient a " << a->Count << " d " << d->Count;
  EXPECT_TRUE(Same(tr, r.z)) << "remainder a " << a->Count << " d " << d->Count;
  BigIntDivRemBZ(nullptr, tr2, a, d);
  EXPECT_TRUE(Same(tr2, r.z));
  BigIntModBZ(tr3, a, d);
  EXPECT_TRUE(Same(tr3, r.z));
  EXPECT_EQ(BigIntTempPool.Top, top);
  EXPECT_TRUE(Same(a, za.z));
}

// A positive number of exactly `bits` bits.
void WithBits(TestRandom& rnd, PBigInt a, int32_t bits, LimbShape shape) {
  const int32_t n = (bits + 63) / 64;
  rnd.BigInt(a, n, shape);
  BigIntTruncBits(a, bits);
  BigIntSetBit(a, (uint32_t)(bits - 1));
}

}  // namespace

// Divisors of 98, 99, 196 and 400 limbs (up to three recursion levels) with
// odd and even bit lengths; dividends two to five times as long, with bit
// lengths an exact multiple of the divisor's (empty top block) and one more.
TEST(DivRemBZ, BlockCountsAndBitLengths) {
  TestRandom rnd(1109);
  const int32_t dlimbs[] = {98, 99, 196, 400};
  for (int32_t dl : dlimbs) {
    for (int32_t oddBit = 0; oddBit < 2; oddBit++) {
      const int32_t dbits = 64 * dl - 7 - oddBit;
      TestBigInt d;
      WithBits(rnd, d, dbits, oddBit ? LimbShape::Random : LimbShape::Sparse);
      for (int32_t k = 2; k <= 5; k++) {
        for (int32_t extra : {0, 1, 33}) {
          TestBigInt a;
          WithBits(rnd, a, k * dbits + extra, k == 3 ? LimbShape::AllOnes : LimbShape::Random);
          SCOPED_TRACE(testing::Message() << "dbits " << dbits << " k " << k << " extra " << extra);
          CheckBZ(a, d);
        }
      }
      // a dividend shorter than the divisor in bits, and a zero one
      TestBigInt a, z;
      WithBits(rnd, a, dbits - 1, LimbShape::Random);
      CheckBZ(a, d);
      CheckBZ(z, d);
    }
  }
}

// The three-halves step caps its quotient when the top half of the dividend
// reaches b1: the dividend b*2^n - 1 puts b's top half right against b1,
// and b2 just below 2^h makes the capped estimate overshoot so the
// correction loop runs.
TEST(DivRemBZ, CappedQuotientAndCorrection) {
  TestRandom rnd(7);
  for (int32_t dl : {98, 150, 200}) {
    for (int32_t oddBit = 0; oddBit < 2; oddBit++) {
      const int32_t n = 64 * dl - oddBit;  // even and odd bit lengths
      const int32_t h = (n + 1) / 2;
      TestBigInt d, a;
      // b = b1*2^h + b2 with b2 = 2^h - small
      WithBits(rnd, d, n, LimbShape::Random);
      for (int32_t i = 0; i < h / 64; i++) d->Limbs[i] = ~uint64_t(0);
      d->Limbs[0] -= rnd.Below(1000);
      BigIntShl3(a, d, (uint32_t)n);
      BigIntDec(a);
      SCOPED_TRACE(testing::Message() << "bits " << n);
      CheckBZ(a, d);
      // and through the public division, with signs
      Mpz za = kz::test::ToMpz(a), zd = kz::test::ToMpz(d), q, r;
      a->Sign = 1;
      mpz_neg(za.z, za.z);
      mpz_tdiv_qr(q.z, r.z, za.z, zd.z);
      TestBigInt tq, tr;
      BigIntDivMod(tq, tr, a, d);
      EXPECT_TRUE(Same(tq, q.z));
      EXPECT_TRUE(Same(tr, r.z));
      mpz_fdiv_r(r.z, za.z, zd.z);
      BigIntMod(a, d);
      EXPECT_TRUE(Same(a, r.z));
    }
  }
}

// Quotients computed by the recursion and by the schoolbook division agree
// on both sides of the 98-limb switch (divisor 97/98 limbs, count
// difference 97/98/300).
TEST(DivRemBZ, AgreesWithSchoolbookAcrossTheSwitch) {
  TestRandom rnd(42);
  for (int32_t dl : {97, 98, 200}) {
    for (int32_t diff : {97, 98, 300}) {
      TestBigInt d, a, q1, r1, q2;
      rnd.BigInt(d, dl, LimbShape::Random);
      rnd.BigInt(a, dl + diff, LimbShape::Random);
      BigIntDivMod(q1, r1, a, d);
      // schoolbook on the normalised operands
      const uint32_t s = (uint32_t)__builtin_clzll(d->Limbs[dl - 1]);
      TestBigInt dn, rn;
      BigIntShl3(dn, d, s);
      BigIntShl3(rn, a, s);
      BigIntDivRemSchool(q2, rn, dn);
      BigIntShr(rn, s);
      SCOPED_TRACE(testing::Message() << "d " << dl << " diff " << diff);
      EXPECT_TRUE(BigIntEqual(q1, q2));
      EXPECT_TRUE(BigIntEqual(r1, rn));
      CheckBZ(a, d);
    }
  }
}
