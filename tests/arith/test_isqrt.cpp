// Integer square roots of words and TBigInt values against mpz_sqrtrem.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "arith/bigint_storage.h"
#include "arith/isqrt.h"
#include "tests/arith/nt_check.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// Checks the word routine of n words (1, 2 or 4) on x against GMP.
void CheckWordRoot(const uint64_t* x, int32_t n) {
  // GMP supplies the reference floor root s and remainder r for the same limbs.
  Mpz a, s, r;
  LimbsToMpz(a, x, n);
  mpz_sqrtrem(s, r, a);
  // The word routines work in place, so x is copied into a four-word buffer that is zero above n;
  // the call then replaces w with the root and returns whether the remainder was zero.
  uint64_t w[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < n; ++i) w[i] = x[i];
  bool exact = n == 1 ? WordSqrt(w[0]) : n == 2 ? Word2Sqrt(w) : Word4Sqrt(w);
  Mpz got;
  LimbsToMpz(got, w, n);
  EXPECT_EQ(mpz_cmp(got, s), 0) << a.Dec();
  EXPECT_EQ(exact, mpz_sgn(r.z) == 0) << a.Dec();
  // The root of an n-word value fits in the low half of the words, so every word from n/2 upward
  // must be zero; for n = 1 the loop starts at 1 and checks nothing, because the single word holds
  // the root, which is at most 2^32 - 1.
  for (int32_t i = n / 2 + (n == 1); i < n; ++i) EXPECT_EQ(w[i], 0u);
}

// Values near the interesting points of an n-word number: squares, squares
// +-1, powers of two and their neighbours, all ones.
std::vector<std::vector<uint64_t>> SpecialWords(int32_t n, TestRandom& rng) {
  std::vector<std::vector<uint64_t>> out;
  int32_t bits = 64 * n;
  // Exponents step by 1 up to 8 and then by 7 (0, 1, ..., 8, 15, 22, ...), so the low powers are
  // all covered and the higher ones are sampled.
  for (int32_t e = 0; e < bits; e += (e < 8 ? 1 : 7)) {
    Mpz p;
    mpz_setbit(p, e);
    for (int d = -1; d <= 1; ++d) {
      Mpz v;
      if (d < 0) mpz_sub_ui(v, p, 1); else mpz_add_ui(v, p, d);
      if (mpz_sizeinbase(v, 2) > static_cast<size_t>(bits)) continue;
      std::vector<uint64_t> w(n);
      LimbsFromMpz(w.data(), n, v);
      out.push_back(w);
    }
  }
  for (int i = 0; i < 300; ++i) {
    Mpz root, sq;
    // The root uses half the words, rounded up; for one word it is shifted down to 32 bits so that
    // its square still fits in 64 bits.
    std::vector<uint64_t> half = rng.Limbs((n + 1) / 2, rng.AnyShape());
    if (n == 1) half[0] >>= 32;
    LimbsToMpz(root, half.data(), (n + 1) / 2);
    mpz_mul(sq, root, root);
    for (int d = -1; d <= 1; ++d) {
      Mpz v;
      if (d < 0) mpz_sub_ui(v, sq, 1); else mpz_add_ui(v, sq, d);
      // Drops square - 1 when the root is zero, and square + 1 when it needs more than n words.
      if (mpz_sgn(v.z) < 0 || mpz_sizeinbase(v, 2) > static_cast<size_t>(bits)) continue;
      std::vector<uint64_t> w(n);
      LimbsFromMpz(w.data(), n, v);
      out.push_back(w);
    }
    // Each round also adds one unrelated random value.
    out.push_back(rng.Limbs(n, rng.AnyShape()));
  }
  std::vector<uint64_t> ones(n, ~0ull);
  out.push_back(ones);
  return out;
}

}  // namespace

TEST(WordRoots, TableOfKnownValues) {
  struct Case {
    uint64_t x, root;
    bool exact;
  } cases[] = {{0, 0, true},   {1, 1, true},   {2, 1, false},     {3, 1, false},   {4, 2, true},
               {255, 15, false}, {256, 16, true}, {65535, 255, false}, {65536, 256, true},
               {~0ull, 0xFFFFFFFFull, false}, {0xFFFFFFFE00000001ull, 0xFFFFFFFFull, true}};
  for (const Case& c : cases) {
    uint64_t x = c.x;
    EXPECT_EQ(WordSqrt(x), c.exact) << c.x;
    EXPECT_EQ(x, c.root) << c.x;
  }
  // 2^128 - 1 has root 2^64 - 1 in the low word, and the high word must be cleared; the result is
  // not exact because the remainder is 2^65 - 2.
  uint64_t w2[2] = {~0ull, ~0ull};
  EXPECT_FALSE(Word2Sqrt(w2));
  EXPECT_EQ(w2[0], ~0ull);
  EXPECT_EQ(w2[1], 0u);
}

TEST(WordRoots, OneTwoAndFourWordsAgainstGmp) {
  TestRandom rng(7);
  for (int32_t n : {1, 2, 4})
    for (const auto& w : SpecialWords(n, rng)) CheckWordRoot(w.data(), n);
}

TEST(WordRoots, FourWordRemainderInTheThirdWordIsNotExact) {
  // 2^254 + 2^128: root 2^127, remainder 2^128 with both low words zero.
  uint64_t w[4] = {0, 0, 1, 1ull << 62};
  // The expected w[1] = 2^63 places the root 2^127 in the low two words; the remainder 2^128 sits
  // only in the third word, so exactness has to look beyond the low two words.
  EXPECT_FALSE(Word4Sqrt(w));
  EXPECT_EQ(w[0], 0u);
  EXPECT_EQ(w[1], 1ull << 63);
  // (2^128 - 1)^2 + 2*(2^128 - 1), the largest remainder: 2^256 - 1.
  uint64_t m[4] = {~0ull, ~0ull, ~0ull, ~0ull};
  EXPECT_FALSE(Word4Sqrt(m));
  EXPECT_EQ(m[0], ~0ull);
  EXPECT_EQ(m[1], ~0ull);
}

TEST(BigIntSqrtRem, AgainstGmpAcrossSizes) {
  TestRandom rng(11);
  TestBigInt a, s, r;
  Mpz za, zs, zr;
  // Apart from matching GMP, both outputs must meet the storage invariant (an empty error string)
  // and the input must be left unchanged.
  auto check = [&](const char* what) {
    BigIntFromMpz(a, za);
    BigIntSqrtRem(s, r, a);
    mpz_sqrtrem(zs, zr, za);
    ASSERT_TRUE(BigIntEqualsMpz(s, zs)) << what << " limbs=" << a->Count;
    ASSERT_TRUE(BigIntEqualsMpz(r, zr)) << what << " limbs=" << a->Count;
    EXPECT_EQ(BigIntInvariantError(s), "");
    EXPECT_EQ(BigIntInvariantError(r), "");
    EXPECT_TRUE(BigIntEqualsMpz(a, za));  // input unchanged
  };
  std::vector<int32_t> sizes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 17, 31, 64, 97, 130, 260, 600};
  for (int32_t n : sizes) {
    for (int i = 0; i < (n <= 8 ? 60 : 6); ++i) {
      rng.BigInt(a, n, rng.AnyShape());
      BigIntToMpz(za, a);
      check("random");
      // a square and its neighbours
      rng.BigInt(a, (n + 1) / 2, rng.AnyShape());
      BigIntToMpz(zs, a);
      mpz_mul(za, zs, zs);
      check("square");
      // za is reused: adding 1 gives square + 1, and subtracting 2 from that gives square - 1.
      mpz_add_ui(za, za, 1);
      check("square+1");
      mpz_sub_ui(za, za, 2);
      check("square-1");
    }
    for (int d = -1; d <= 1; ++d) {
      mpz_set_ui(za, 0);
      // The bit is 64n - 1 for even n and 64n - 2 for odd n; for example n = 3 sets bit 190, an
      // even exponent, so odd n test a perfect-square power of two and even n test a power of two
      // that is not a square.
      mpz_setbit(za, 64 * n - 1 - (n % 2));
      if (d < 0) mpz_sub_ui(za, za, 1); else mpz_add_ui(za, za, d);
      check("power of two");
    }
  }
  mpz_set_ui(za, 0);
  check("zero");
}

TEST(BigIntSqrtRem, KnownValues) {
  TestBigInt a, s, r;
  BigIntFromDec(a, "18446744073709551615");  // 2^64 - 1
  BigIntSqrtRem(s, r, a);
  EXPECT_EQ(BigIntToDec(s), "4294967295");
  EXPECT_EQ(BigIntToDec(r), "8589934590");
  BigIntFromDec(a, "340282366920938463463374607431768211456");  // 2^128, three limbs
  BigIntSqrtRem(s, r, a);
  EXPECT_EQ(BigIntToDec(s), "18446744073709551616");
  // A zero remainder is expected as a value with no limbs.
  EXPECT_EQ(r->Count, 0);
}

TEST(BigIntSqrtIsExact, PerfectSquaresAndNot) {
  TestBigInt a;
  Mpz z;
  // BigIntSqrtIsExact replaces its argument with the floor root and returns whether the argument
  // was a perfect square; zero stays at zero limbs.
  BigIntSetWord(a, 0);
  EXPECT_TRUE(BigIntSqrtIsExact(a));
  EXPECT_EQ(a->Count, 0);

  mpz_set_ui(z, 0);
  // This is the 2^254 + 2^128 value from the four-word test, now taken through the big-integer
  // path; the argument must become 2^127.
  mpz_setbit(z, 254);
  mpz_setbit(z, 128);
  BigIntFromMpz(a, z);
  EXPECT_FALSE(BigIntSqrtIsExact(a));
  mpz_set_ui(z, 0);
  mpz_setbit(z, 127);
  EXPECT_TRUE(BigIntEqualsMpz(a, z));

  mpz_mul(z, z, z);
  BigIntFromMpz(a, z);
  EXPECT_TRUE(BigIntSqrtIsExact(a));

  TestRandom rng(3);
  for (int32_t n : {3, 5, 40}) {
    Mpz root, sq;
    rng.BigInt(a, n, LimbShape::Random);
    BigIntToMpz(root, a);
    mpz_mul(sq, root, root);
    BigIntFromMpz(a, sq);
    EXPECT_TRUE(BigIntSqrtIsExact(a));
    EXPECT_TRUE(BigIntEqualsMpz(a, root));
    mpz_add_ui(sq, sq, 1);
    BigIntFromMpz(a, sq);
    EXPECT_FALSE(BigIntSqrtIsExact(a));
    EXPECT_TRUE(BigIntEqualsMpz(a, root));
  }
  // A negative argument is expected to produce the triple passed to ExpectTriple rather than a
  // root.
  BigIntSetInt(a, -4);
  ExpectTriple([&] { BigIntSqrtIsExact(a); }, 10, 36, 1);
}
