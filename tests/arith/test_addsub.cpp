// Signed addition and subtraction, word forms, comparisons, bits and shifts
// against GMP, across sign combinations, sizes that cross limb boundaries and
// every aliasing of the operands.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// Values that stress carries and borrows: 0, +-1, +-(B-1), +-B, +-(B^2-1),
// +-B^2, then random numbers of a few sizes and shapes, both signs.
std::vector<std::string> EdgeValues() {
  // Only the fixed decimal values are listed here; MakeValues appends the random ones after them,
  // in that order.
  return {"0",
          "1",
          "-1",
          "5",
          "-5",
          "18446744073709551615",
          "-18446744073709551615",
          "18446744073709551616",
          "-18446744073709551616",
          "340282366920938463463374607431768211455",
          "-340282366920938463463374607431768211455",
          "340282366920938463463374607431768211456",
          "-340282366920938463463374607431768211456"};
}

// The list that each test walks, usually pairwise, so every value meets every other value and
// itself.
struct Values {
  std::vector<Mpz> z;
};

// 13 fixed values plus 3 draws for each of 5 limb counts gives 28 values, so the pairwise tests
// check 784 pairs; each test passes its own seed.
Values MakeValues(uint64_t seed) {
  Values v;
  for (const auto& s : EdgeValues()) v.z.emplace_back(s.c_str());
  TestRandom rng(seed);
  for (int32_t n : {1, 2, 3, 5, 9}) {
    for (int i = 0; i < 3; i++) {
      TestBigInt t;
      // The middle draw of each size is forced to all-ones limbs, the shape where a carry or
      // borrow runs through every limb.
      rng.BigInt(t, n, i == 1 ? LimbShape::AllOnes : rng.AnyShape(), true);
      v.z.push_back(ToMpz(t));
    }
  }
  return v;
}

// Lets a test reload a record from its GMP value after an in-place routine has overwritten it.
void Load(TestBigInt& t, mpz_srcptr z) { BigIntFromMpz(t, z); }

::testing::AssertionResult Same(const TBigInt* got, mpz_srcptr want) {
  // The record's invariants are checked before its value, so a record with the right number but a
  // malformed representation still fails.
  std::string inv = BigIntInvariantError(got);
  if (!inv.empty()) return ::testing::AssertionFailure() << "invariant: " << inv;
  if (!BigIntEqualsMpz(got, want)) {
    Mpz g = ToMpz(got);
    // Given nullptr, mpz_get_str allocates the text itself; it is copied into ws before being
    // freed.
    char* w = mpz_get_str(nullptr, 10, want);
    std::string ws(w);
    free(w);
    return ::testing::AssertionFailure() << "got " << g.Dec() << " want " << ws;
  }
  return ::testing::AssertionSuccess();
}

// |x| op |y| with the sign of x (the bit routines act on magnitudes).
void MagnitudeOp(mpz_ptr r, mpz_srcptr x, mpz_srcptr y, void (*op)(mpz_ptr, mpz_srcptr, mpz_srcptr)) {
  Mpz ax, ay;
  mpz_abs(ax, x);
  mpz_abs(ay, y);
  op(r, ax, ay);
  if (mpz_sgn(x) < 0) mpz_neg(r, r);
}

}  // namespace

// Add, Sub, Add3 and Sub3 with every aliasing: distinct records, dest = a,
// dest = b, a = b, and all three the same.
TEST(AddSub, SignedAgainstGmpWithAliasing) {
  Values v = MakeValues(102);
  for (auto& x : v.z) {
    for (auto& y : v.z) {
      Mpz sum, diff, twice;
      mpz_add(sum, x, y);
      mpz_sub(diff, x, y);
      mpz_add(twice, x, x);
      Mpz zero;
      {
        TestBigInt a, b;
        Load(a, x), Load(b, y);
        BigIntAdd(a, b);
        ASSERT_TRUE(Same(a, sum)) << x.Dec() << " + " << y.Dec();
        Load(a, x);
        BigIntSub(a, b);
        ASSERT_TRUE(Same(a, diff)) << x.Dec() << " - " << y.Dec();
        ASSERT_TRUE(Same(b, y));
      }
      {
        TestBigInt a, b, d;
        Load(a, x), Load(b, y);
        // d starts at 77 so that a result which fails to replace the old contents shows up as a
        // mismatch.
        BigIntSetInt(d, 77);
        BigIntAdd3(d, a, b);
        ASSERT_TRUE(Same(d, sum));
        BigIntSub3(d, a, b);
        ASSERT_TRUE(Same(d, diff));
        ASSERT_TRUE(Same(a, x));
        ASSERT_TRUE(Same(b, y));
        BigIntAdd3(a, a, b);  // dest = a
        ASSERT_TRUE(Same(a, sum));
        Load(a, x);
        BigIntSub3(a, a, b);
        ASSERT_TRUE(Same(a, diff));
        Load(a, x);
        BigIntAdd3(b, a, b);  // dest = b
        ASSERT_TRUE(Same(b, sum));
        Load(b, y);
        BigIntSub3(b, a, b);  // dest = b gives a - b, not b - a
        ASSERT_TRUE(Same(b, diff)) << x.Dec() << " - " << y.Dec() << " into b";
      }
      {
        // Every operand is the same value: a + a must double it, and a - a must give zero.
        TestBigInt a, d;
        Load(a, x);
        BigIntAdd3(d, a, a);
        ASSERT_TRUE(Same(d, twice));
        BigIntSub3(d, a, a);
        ASSERT_TRUE(Same(d, zero));
        BigIntAdd(a, a);
        ASSERT_TRUE(Same(a, twice));
        Load(a, x);
        BigIntSub(a, a);
        ASSERT_TRUE(Same(a, zero));
        Load(a, x);
        BigIntAdd3(a, a, a);
        ASSERT_TRUE(Same(a, twice));
        Load(a, x);
        BigIntSub3(a, a, a);
        ASSERT_TRUE(Same(a, zero));
      }
    }
  }
}

TEST(AddSub, WordFormsAgainstGmp) {
  Values v = MakeValues(103);
  // The words include the all-ones word, the one below it and a lone top bit, which carry into or
  // borrow from the next limb.
  const uint64_t words[] = {0, 1, 3, 5, 7, ~0ULL, ~0ULL - 1, 1ULL << 63};
  for (auto& x : v.z) {
    for (uint64_t w : words) {
      Mpz zw, want;
      // Importing one 8-byte word builds the exact 64-bit value, whatever width unsigned long has
      // for mpz_add_ui.
      mpz_import(zw, 1, -1, 8, 0, 0, &w);
      TestBigInt a;
      Load(a, x);
      BigIntAddWord(a, w);
      mpz_add(want, x, zw);
      ASSERT_TRUE(Same(a, want)) << x.Dec() << " + " << w;
      Load(a, x);
      BigIntSubWord(a, w);
      mpz_sub(want, x, zw);
      ASSERT_TRUE(Same(a, want)) << x.Dec() << " - " << w;
    }
    TestBigInt a;
    Mpz want;
    Load(a, x);
    BigIntInc(a);
    mpz_add_ui(want, x, 1);
    ASSERT_TRUE(Same(a, want));
    Load(a, x);
    BigIntDec(a);
    mpz_sub_ui(want, x, 1);
    ASSERT_TRUE(Same(a, want));
  }
}

TEST(AddSub, ComparisonsAgainstGmp) {
  Values v = MakeValues(104);
  for (auto& x : v.z) {
    for (auto& y : v.z) {
      TestBigInt a, b;
      Load(a, x), Load(b, y);
      // mpz_cmp may return any magnitude, so both results are reduced to -1, 0 or 1 before
      // comparing with the BigInt routines.
      int c = mpz_cmp(x, y);
      int ca = mpz_cmpabs(x, y);
      ASSERT_EQ(BigIntCompare(a, b), (c > 0) - (c < 0));
      ASSERT_EQ(BigIntCompareAbs(a, b), (ca > 0) - (ca < 0));
      ASSERT_EQ(BigIntEqual(a, b), c == 0);
      ASSERT_EQ(BigIntEqualAbs(a, b), ca == 0);
    }
    TestBigInt a;
    Load(a, x);
    for (uint64_t w : {0ULL, 1ULL, 5ULL, ~0ULL}) {
      Mpz zw;
      mpz_import(zw, 1, -1, 8, 0, 0, &w);
      int c = mpz_cmp(x, zw);
      ASSERT_EQ(BigIntCompareWord(a, w), (c > 0) - (c < 0)) << x.Dec() << " vs " << w;
    }
  }
  // Two zeros are equal whatever their buffers.
  TestBigInt z1, z2;
  // A stale nonzero limb is written into z2's reserved buffer; equality must look only at the
  // value, not at leftover buffer contents.
  BigIntReserve(z2, 12);
  z2->Limbs[0] = 9;
  EXPECT_TRUE(BigIntEqual(z1, z2));
}

TEST(AddSub, BitsAgainstGmp) {
  Values v = MakeValues(105);
  const int32_t counts[] = {-1, 0, 1, 2, 63, 64, 65, 127, 128, 129, 300, 700};
  for (auto& x : v.z) {
    TestBigInt a;
    Load(a, x);
    // mpz_sizeinbase reports 1 for zero, while BigIntBitLength must give 0, hence the special
    // case.
    ASSERT_EQ(BigIntBitLength(a), mpz_sgn(x.z) == 0 ? 0 : (int32_t)mpz_sizeinbase(x, 2));
    for (int32_t n : counts) {
      // The count -1 is only meaningful for truncation below, where it must give zero.
      if (n < 0) continue;
      Mpz ax;
      mpz_abs(ax, x);
      ASSERT_EQ(BigIntTestBit(a, (uint32_t)n), mpz_tstbit(ax, n) != 0);
      // SetBit on |a| with the sign kept.
      Mpz want(ax);
      mpz_setbit(want, n);
      if (mpz_sgn(x.z) < 0) mpz_neg(want, want);
      TestBigInt s;
      Load(s, x);
      BigIntSetBit(s, (uint32_t)n);
      ASSERT_TRUE(Same(s, want)) << "setbit " << n;
    }
    for (int32_t n : counts) {
      Mpz want;
      // For n of 0 or less, want stays 0. For n > 0 the remainder keeps the sign of x: -5
      // truncated to 2 bits is -1.
      if (n > 0) mpz_tdiv_r_2exp(want, x, n);
      TestBigInt t, d;
      Load(t, x);
      BigIntTruncBits(t, n);
      ASSERT_TRUE(Same(t, want)) << "trunc " << x.Dec() << " to " << n;
      BigIntLowBits(d, a, n);
      ASSERT_TRUE(Same(d, want)) << "lowbits " << n;
      // BigIntLowBits reads a without changing it.
      ASSERT_TRUE(Same(a, x));
    }
    for (auto& y : v.z) {
      TestBigInt o, b;
      Load(o, x), Load(b, y);
      Mpz want;
      MagnitudeOp(want, x, y, mpz_ior);
      BigIntOr(o, b);
      ASSERT_TRUE(Same(o, want));
      Load(o, x);
      MagnitudeOp(want, x, y, mpz_xor);
      BigIntXor(o, b);
      ASSERT_TRUE(Same(o, want)) << x.Dec() << " xor " << y.Dec();
    }
    TestBigInt s;
    Load(s, x);
    // x xor x must be plain zero, even when x is negative.
    BigIntXor(s, s);
    ASSERT_TRUE(Same(s, Mpz(0L)));
  }
}

TEST(AddSub, ShiftsAgainstGmp) {
  Values v = MakeValues(106);
  // The counts cross limb boundaries; 640 and 641 bits are 10 full limbs and one bit more, enough
  // to shift every value to zero.
  const uint32_t counts[] = {0, 1, 2, 5, 63, 64, 65, 127, 128, 129, 640, 641};
  for (auto& x : v.z) {
    TestBigInt a;
    Load(a, x);
    for (uint32_t n : counts) {
      Mpz up, down;
      mpz_mul_2exp(up, x, n);
      // The quotient truncates toward zero: -5 >> 1 must give -2, not the -3 of a floor shift.
      mpz_tdiv_q_2exp(down, x, n);
      TestBigInt t, d;
      Load(t, x);
      BigIntShl(t, n);
      ASSERT_TRUE(Same(t, up)) << x.Dec() << " << " << n;
      BigIntShl3(d, a, n);
      ASSERT_TRUE(Same(d, up));
      Load(t, x);
      BigIntShr(t, n);
      ASSERT_TRUE(Same(t, down)) << x.Dec() << " >> " << n;
      BigIntShr3(d, a, n);
      ASSERT_TRUE(Same(d, down));
      Load(d, x);
      BigIntShl3(d, d, n);
      ASSERT_TRUE(Same(d, up));
      Load(d, x);
      BigIntShr3(d, d, n);
      ASSERT_TRUE(Same(d, down));
      ASSERT_TRUE(Same(a, x));
    }
    Mpz twice, half, ax;
    mpz_mul_2exp(twice, x, 1);
    mpz_tdiv_q_2exp(half, x, 1);
    mpz_abs(ax, x);
    // The bit that a halving drops is the low bit of the magnitude, whatever the sign.
    bool low = mpz_odd_p(ax.z);
    TestBigInt t, d;
    Load(t, x);
    BigIntShl1(t);
    ASSERT_TRUE(Same(t, twice));
    BigIntDouble(d, a);
    ASSERT_TRUE(Same(d, twice));
    Load(t, x);
    ASSERT_EQ(BigIntShr1(t), low);
    ASSERT_TRUE(Same(t, half));
    ASSERT_EQ(BigIntHalf(d, a), low);
    ASSERT_TRUE(Same(d, half));
    Load(d, x);
    ASSERT_EQ(BigIntHalf(d, d), low);
    ASSERT_TRUE(Same(d, half));

    Load(t, x);
    // Zero returns -1 and stays as it is. Otherwise the count of trailing zero bits comes back and
    // the odd part is kept with its sign: -12 gives 2 and leaves -3.
    int32_t tz = BigIntRemoveTwos(t);
    if (mpz_sgn(x.z) == 0) {
      ASSERT_EQ(tz, -1);
      ASSERT_TRUE(Same(t, x));
    } else {
      ASSERT_EQ(tz, (int32_t)mpz_scan1(x, 0));
      Mpz odd;
      mpz_tdiv_q_2exp(odd, x, tz);
      ASSERT_TRUE(Same(t, odd));
    }
  }
}

// Zero results never carry a sign.
TEST(AddSub, NoNegativeZero) {
  TestBigInt a, b;
  BigIntSetInt(a, -5);
  BigIntAddWord(a, 5);
  EXPECT_TRUE(Same(a, Mpz(0L)));
  BigIntSetInt(a, -1);
  BigIntInc(a);
  EXPECT_TRUE(Same(a, Mpz(0L)));
  BigIntSetInt(a, -1);
  // Halving -1 drops a set bit and leaves magnitude 0, which must not keep the minus sign.
  EXPECT_TRUE(BigIntHalf(b, a));
  EXPECT_TRUE(Same(b, Mpz(0L)));
  BigIntSetInt(a, -3);
  // -3 >> 2 shifts out the whole magnitude.
  BigIntShr(a, 2);
  EXPECT_TRUE(Same(a, Mpz(0L)));
  BigIntSetInt(a, -4);
  // The lowest bit of 4 is 0, so truncating -4 to one bit leaves zero.
  BigIntTruncBits(a, 1);
  EXPECT_TRUE(Same(a, Mpz(0L)));
  BigIntSetInt(a, -4);
  BigIntLowBits(b, a, 2);
  EXPECT_TRUE(Same(b, Mpz(0L)));
  BigIntSetInt(a, -7);
  BigIntSetInt(b, 7);
  BigIntXor(a, b);
  EXPECT_TRUE(Same(a, Mpz(0L)));
  BigIntSetInt(a, -9);
  BigIntSetInt(b, -9);
  BigIntSub3(a, a, b);
  EXPECT_TRUE(Same(a, Mpz(0L)));
}

TEST(AddSub, CountLimitsRaise) {
  TestBigInt a;
  BigIntSetInt(a, 3);
  // SetBit rejects bit index 0x40000000, and the shifts reject counts from 0x40000001 up; each
  // routine raises with its own second value of the triple.
  ExpectRaises([&] { BigIntSetBit(a, 0x40000000u); }, 10, 2, 1);
  ExpectRaises([&] { BigIntShl(a, 0x40000001u); }, 10, 32, 1);
  ExpectRaises([&] { BigIntShl3(a, a, 0x40000001u); }, 10, 33, 1);
  ExpectRaises([&] { BigIntShr(a, 0x40000001u); }, 10, 34, 1);
  ExpectRaises([&] { BigIntShr3(a, a, 0x40000001u); }, 10, 35, 1);
  // A negative count from a caller is a huge unsigned one.
  ExpectRaises([&] { BigIntShl(a, (uint32_t)-1); }, 10, 32, 1);
  ExpectRaises([&] { BigIntShr(a, (uint32_t)-64); }, 10, 34, 1);
  // None of the raising calls changed a.
  EXPECT_TRUE(Same(a, Mpz(3L)));

  // The largest counts are accepted.
  TestBigInt z;
  // The largest accepted counts: zero shifted up stays zero, and 3 shifted down by 2^30 becomes
  // zero.
  BigIntShl(z, 0x40000000u);
  EXPECT_TRUE(Same(z, Mpz(0L)));
  BigIntShr(a, 0x40000000u);
  EXPECT_TRUE(Same(a, Mpz(0L)));
  BigIntSetBit(a, 0x3FFFFFFFu);
  // Setting bit 0x3FFFFFFF gives a bit length of exactly 0x40000000.
  EXPECT_EQ(BigIntBitLength(a), 0x40000000);
}
