// TBigInt products, squares, word products and powers against GMP: signs,
// aliasing of destination and operands, the unbalanced driver (zero padding,
// pieces, role exchange and the carry that waits above the accumulated part)
// and the power's shift limit.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

::testing::AssertionResult Same(const TBigInt* got, mpz_srcptr want) {
  std::string inv = BigIntInvariantError(got);
  if (!inv.empty()) return ::testing::AssertionFailure() << "invariant: " << inv;
  if (!BigIntEqualsMpz(got, want))
    return ::testing::AssertionFailure() << "wrong value (" << got->Count << " limbs), want " << mpz_size(want)
                                         << " limbs";
  return ::testing::AssertionSuccess();
}

// Every way of calling the product on (x, y): distinct records, dest = a,
// dest = b, through BigIntMulInPlace, with the operands checked unchanged.
void CheckProductForms(mpz_srcptr x, mpz_srcptr y, const std::string& what) {
  Mpz want;
  mpz_mul(want, x, y);
  TestBigInt a, b, d;
  BigIntFromMpz(a, x);
  BigIntFromMpz(b, y);
  BigIntSetInt(d, -3);
  BigIntMul(d, a, b);
  ASSERT_TRUE(Same(d, want)) << what;
  ASSERT_TRUE(Same(a, x)) << what << ": a changed";
  ASSERT_TRUE(Same(b, y)) << what << ": b changed";
  BigIntMul(a, a, b);
  ASSERT_TRUE(Same(a, want)) << what << " dest = a";
  ASSERT_TRUE(Same(b, y));
  BigIntFromMpz(a, x);
  BigIntMul(b, a, b);
  ASSERT_TRUE(Same(b, want)) << what << " dest = b";
  ASSERT_TRUE(Same(a, x));
  BigIntFromMpz(b, y);
  BigIntMulInPlace(b, a);
  ASSERT_TRUE(Same(b, want)) << what << " in place";
}

void CheckSquareForms(mpz_srcptr x, const std::string& what) {
  Mpz want;
  mpz_mul(want, x, x);
  TestBigInt a, d;
  BigIntFromMpz(a, x);
  BigIntMul(d, a, a);
  ASSERT_TRUE(Same(d, want)) << what << " a = b";
  BigIntSqr(d, a);
  ASSERT_TRUE(Same(d, want)) << what << " square";
  ASSERT_TRUE(Same(a, x));
  BigIntMul(a, a, a);
  ASSERT_TRUE(Same(a, want)) << what << " all three";
  BigIntFromMpz(a, x);
  BigIntSqr(a, a);
  ASSERT_TRUE(Same(a, want)) << what << " square in place";
  BigIntFromMpz(a, x);
  BigIntMulInPlace(a, a);
  ASSERT_TRUE(Same(a, want));
}

Mpz RandomValue(TestRandom& rng, int32_t n, LimbShape shape, bool isSigned) {
  TestBigInt t;
  rng.BigInt(t, n, shape, isSigned);
  return ToMpz(t);
}

}  // namespace

TEST(BigIntMul, SignsZerosAndSizesAcrossThresholds) {
  TestRandom rng(103);
  const int32_t sizes[] = {0, 1, 2, 3, 5, 27, 28, 29, 81, 82, 300, 420, 600};
  for (int32_t na : sizes) {
    for (int32_t nb : sizes) {
      for (LimbShape shape : {LimbShape::Random, LimbShape::AllOnes}) {
        Mpz x = RandomValue(rng, na, shape, true);
        Mpz y = RandomValue(rng, nb, shape, true);
        CheckProductForms(x, y, std::to_string(na) + "x" + std::to_string(nb));
        if (HasFatalFailure()) return;
      }
    }
    for (LimbShape shape : {LimbShape::Random, LimbShape::AllOnes}) {
      CheckSquareForms(RandomValue(rng, na, shape, true), "square " + std::to_string(na));
      if (HasFatalFailure()) return;
    }
  }
}

// Shapes for the unbalanced driver: near balance (zero padding when the
// shorter operand has room, pieces otherwise), a 3.3:1 ratio whose role
// exchange leaves a carry above the accumulated part, and last pieces of
// one, two and a few limbs.
TEST(BigIntMul, UnbalancedDriver) {
  const std::pair<int32_t, int32_t> shapes[] = {{100, 110}, {28, 1000}, {330, 100}, {1000, 303}, {2000, 606},
                                                {93, 28},   {57, 28},   {58, 28},   {100, 40},   {28, 2000},
                                                {800, 799}, {240, 211}, {4000, 1212}};
  TestRandom rng(1103);
  for (auto [na, nb] : shapes) {
    for (LimbShape shape : {LimbShape::Random, LimbShape::AllOnes}) {
      Mpz x = RandomValue(rng, na, shape, true);
      Mpz y = RandomValue(rng, nb, shape, true);
      std::string what = std::to_string(na) + "x" + std::to_string(nb);
      CheckProductForms(x, y, what);
      if (HasFatalFailure()) return;
      // The shorter operand with room for the longer one: padding path
      // where the sizes are within one eighth.
      Mpz want;
      mpz_mul(want, x, y);
      TestBigInt a, b, d;
      BigIntFromMpz(a, x);
      BigIntFromMpz(b, y);
      BigIntReserve(na < nb ? a.get() : b.get(), na > nb ? na : nb);
      BigIntMul(d, a, b);
      ASSERT_TRUE(Same(d, want)) << what << " with spare capacity";
      ASSERT_TRUE(Same(a, x));
      ASSERT_TRUE(Same(b, y));
    }
  }
}

TEST(BigIntMul, WordProducts) {
  const int64_t words[] = {0, 1, -1, 2, -2, 3, INT64_MAX, INT64_MIN, -12345};
  const char* values[] = {"0", "1", "-1", "7", "-18446744073709551615", "340282366920938463463374607431768211455",
                          "-340282366920938463463374607431768211456"};
  for (const char* v : values) {
    Mpz x(v);
    for (int64_t w : words) {
      Mpz want;
      mpz_mul_si(want, x, w);
      TestBigInt a, d;
      BigIntFromMpz(a, x);
      BigIntMulInt(a, w);
      ASSERT_TRUE(Same(a, want)) << v << " * " << w;
      BigIntFromMpz(a, x);
      BigIntMulInt3(d, a, w);
      ASSERT_TRUE(Same(d, want)) << v << " * " << w << " into dest";
      ASSERT_TRUE(Same(a, x));
      BigIntMulInt3(a, a, w);
      ASSERT_TRUE(Same(a, want));
      uint64_t uw = (uint64_t)w;
      Mpz zw;
      mpz_import(zw, 1, -1, 8, 0, 0, &uw);
      mpz_mul(want, x, zw);
      BigIntFromMpz(a, x);
      BigIntMulWord(a, uw);
      ASSERT_TRUE(Same(a, want)) << v << " * word " << uw;
    }
  }
}

TEST(BigIntMul, SmallSquares) {
  TestBigInt a, d;
  BigIntSetInt(a, -3);
  BigIntSqr(d, a);
  EXPECT_TRUE(Same(d, Mpz(9L)));
  BigIntSetWord(a, ~0ULL);
  BigIntSqr(d, a);
  EXPECT_EQ(d->Count, 2);
  BigIntSqrInPlace(a);
  EXPECT_TRUE(Same(a, Mpz("340282366920938463426481119284349108225")));
  TestBigInt empty;  // no buffer yet
  BigIntSetInt(a, 5);
  BigIntSqr(empty, a);
  EXPECT_TRUE(Same(empty, Mpz(25L)));
}

TEST(BigIntMul, PowersAgainstGmp) {
  struct Case {
    const char* base;
    uint64_t e;
  };
  const Case cases[] = {{"0", 0},  {"0", 5},   {"-2", 3},   {"-3", 2},   {"12", 5},   {"1", 1000},
                        {"-1", 7}, {"-1", 8},  {"2", 130},  {"-6", 41},  {"96", 33},  {"7", 1},
                        {"18446744073709551615", 9},        {"-340282366920938463463374607431768211457", 17},
                        {"340282366920938463463374607431768211456", 3}};
  for (const Case& c : cases) {
    Mpz x(c.base), want;
    mpz_pow_ui(want, x, c.e);
    TestBigInt a;
    BigIntFromMpz(a, x);
    BigIntPowWord(a, c.e);
    ASSERT_TRUE(Same(a, want)) << c.base << "^" << c.e;
  }
  TestBigInt a;
  BigIntSetInt(a, 2);
  BigIntPowWord(a, (1ULL << 28) - 1);
  EXPECT_EQ(BigIntBitLength(a), 1 << 28);
  // The shift that restores the power of two must stay below 2^28 bits;
  // the number is left as the odd part raised to e.
  for (auto [base, e, left] : {std::tuple{2L, 1ULL << 28, 1L}, std::tuple{-4L, (1ULL << 27) + 1, -1L},
                               std::tuple{-2L, ~0ULL, -1L}}) {
    BigIntSetInt(a, base);
    ErrModule = ErrCode = ErrCheck = 0;
    EXPECT_THROW(BigIntPowWord(a, e), EKZ) << base << "^" << e;
    EXPECT_EQ(ErrModule, 10);
    EXPECT_EQ(ErrCode, 20);
    EXPECT_EQ(ErrCheck, 1);
    EXPECT_TRUE(Same(a, Mpz(left)));
  }
}

// A one-limb factor whose product carries nothing out must not leave a zero
// top limb behind.
TEST(BigIntMul, InPlaceByOneLimbWithoutCarry) {
  for (const char* v : {"3", "-1", "18446744073709551616", "-340282366920938463463374607431768211455"}) {
    for (long w : {1L, 2L, -1L}) {
      Mpz x(v), y(w), want;
      mpz_mul(want, x, y);
      TestBigInt a, b;
      BigIntFromMpz(a, x);
      BigIntFromMpz(b, y);
      BigIntMulInPlace(a, b);
      EXPECT_TRUE(Same(a, want)) << v << " * " << w;
      BigIntFromMpz(a, x);
      BigIntMulInPlace(b, a);
      EXPECT_TRUE(Same(b, want)) << w << " * " << v;
    }
  }
}
