// Remainder of limbs by a word: every method against a plain 128-bit
// remainder, over lengths on both sides of each method switch and divisors
// at the edges of each method's range.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "arith/limbs_mod1.h"

using namespace kz;

namespace {

uint64_t PlainMod(const std::vector<uint64_t>& p, uint64_t d) {
  unsigned __int128 r = 0;
  for (size_t i = p.size(); i-- > 0;) r = ((r << 64) | p[i]) % d;
  return (uint64_t)r;
}

const uint64_t kEdgeDivisors[] = {
    1,
    2,
    3,
    10,
    (uint64_t(1) << 62) - 1,
    uint64_t(1) << 62,
    (uint64_t(1) << 62) + 1,
    (uint64_t(1) << 63) - 1,
    uint64_t(1) << 63,
    (uint64_t(1) << 63) + 1,
    ~uint64_t(0),
    ~uint64_t(0) - 58,
    0x5555555555555555,
    uint64_t(1) << 31,
    (uint64_t(1) << 32) + 15,
};

const int32_t kLengths[] = {0, 1, 2, 3, 4, 9, 10, 11, 23, 24, 25, 26, 27, 28, 64, 101};

std::vector<uint64_t> Fill(std::mt19937_64& g, int32_t n, int mode) {
  std::vector<uint64_t> p(n);
  for (auto& x : p) {
    switch (mode) {
      case 0: x = ~uint64_t(0); break;                 // largest carries in the folds
      case 1: x = g(); break;
      default: x = (g() & 1) ? ~uint64_t(0) : g() >> (g() % 64); break;
    }
  }
  return p;
}

}  // namespace

TEST(WordInvert, KnownValuesAndRandomDivisors) {
  EXPECT_EQ(WordInvert(uint64_t(1) << 63), ~uint64_t(0));
  EXPECT_EQ(WordInvert(~uint64_t(0)), 1u);
  std::mt19937_64 g(11);
  for (int i = 0; i < 20000; i++) {
    uint64_t d = g() | (uint64_t(1) << 63);
    if (i < 256) d = (uint64_t(256 + i) << 55) | (i & 1 ? 0 : ((uint64_t(1) << 55) - 1));
    unsigned __int128 q = ~(unsigned __int128)0 / d;
    ASSERT_EQ(WordInvert(d), (uint64_t)q) << d;
  }
}

TEST(InvLimbTable, Ends) {
  EXPECT_EQ(InvLimbTable[0], 2045);
  EXPECT_EQ(InvLimbTable[255], 1024);
}

// Every method that applies to a divisor gives the plain remainder, at every
// length of the table, for all-ones, random and mixed limbs.
TEST(LimbsMod1, AllMethodsAgreeWithPlainRemainder) {
  std::mt19937_64 g(2024);
  std::vector<uint64_t> divisors(std::begin(kEdgeDivisors), std::end(kEdgeDivisors));
  for (int k = 0; k < 64; k++) divisors.push_back(uint64_t(1) << k);
  for (int k = 0; k < 40; k++) divisors.push_back(g() >> (g() % 64) | 1);
  for (uint64_t d : divisors) {
    for (int32_t n : kLengths) {
      for (int mode = 0; mode < 3; mode++) {
        auto p = Fill(g, n, mode);
        const uint64_t want = PlainMod(p, d);
        SCOPED_TRACE(testing::Message() << "d=" << d << " n=" << n << " mode=" << mode);
        EXPECT_EQ(LimbsMod1(p.data(), n, d), want);
        EXPECT_EQ(LimbsMod1Div(p.data(), n, d), want);
        if (n >= 2) {
          TLimbsMod1Pre pre;
          LimbsMod1Fold1Init(pre, d);
          EXPECT_EQ(LimbsMod1Fold1(p.data(), n, d, pre), want);
        }
        if (n >= 1 && d < (uint64_t(1) << 63)) {
          TLimbsMod1Pre2 pre;
          LimbsMod1Fold2Init(pre, d);
          EXPECT_EQ(LimbsMod1Fold2(p.data(), n, d, pre), want);
        }
        if (n >= 1 && d < (uint64_t(1) << 62)) {
          TLimbsMod1Pre4 pre;
          LimbsMod1Fold4Init(pre, d);
          EXPECT_EQ(LimbsMod1Fold4(p.data(), n, d, pre), want);
        }
      }
    }
  }
}

// Divisors just below each method's upper bound, where the folded sums come
// closest to overflowing two limbs.
TEST(LimbsMod1, DivisorsCrowdingTheFoldLimits) {
  std::mt19937_64 g(7);
  const uint64_t tops[] = {uint64_t(1) << 62, uint64_t(1) << 63, 0};
  for (uint64_t top : tops) {
    for (int i = 0; i < 3000; i++) {
      uint64_t d = top - 1 - (g() >> (g() % 64));
      if (d == 0) d = 1;
      int32_t n = 1 + (int32_t)(g() % 40);
      auto p = Fill(g, n, i % 3);
      ASSERT_EQ(LimbsMod1(p.data(), n, d), PlainMod(p, d)) << "d=" << d << " n=" << n;
    }
  }
}

// The folding records hold values congruent to the powers of B.
TEST(LimbsMod1, FoldRecordsHoldPowersOfB) {
  std::mt19937_64 g(3);
  for (int i = 0; i < 2000; i++) {
    uint64_t d = (g() >> (2 + g() % 62)) | 1;
    if (i < 62) d = uint64_t(1) << i;  // powers of two, where B mod d is 0
    TLimbsMod1Pre4 pre;
    LimbsMod1Fold4Init(pre, d);
    unsigned __int128 bmod = ((unsigned __int128)1 << 64) % d, pw = 1;
    const uint64_t got[] = {pre.B1ModD, pre.B2ModD, pre.B3ModD, pre.B4ModD, pre.B5ModD};
    for (int j = 0; j < 5; j++) {
      pw = pw * bmod % d;
      ASSERT_LE(got[j], d);
      ASSERT_EQ(got[j] % d, (uint64_t)pw) << "d=" << d << " j=" << j + 1;
    }
    ASSERT_EQ(pre.Shift, (uint64_t)__builtin_clzll(d));
  }
}
