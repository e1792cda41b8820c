// Greatest common divisors, least common multiples, inverses and the word
// routines, checked against GMP.
#include <gmp.h>
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "arith/bigint_gcd.h"
#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/arith/test_powmod_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// Gives F(n), the n-th Fibonacci number, through GMP; consecutive pairs F(n), F(n+1) are coprime
// and make the longest Euclidean chains for their size.
void Fibonacci(mpz_t f, unsigned long n) { mpz_fib_ui(f, n); }

// Sizes in bits that cross the one-, two- and three-limb paths and the
// Lehmer windows.
const unsigned kBitSizes[] = {1, 40, 64, 65, 100, 127, 128, 129, 191, 192, 193, 300, 1000, 4000, 9000};

}  // namespace

// Zero has bit length 0; IntBitLength(-1) is 32, so a negative int is measured by its full 32-bit
// pattern.
TEST(WordRoutines, BitLengths) {
  EXPECT_EQ(WordBitLength(0), 0);
  EXPECT_EQ(WordBitLength(1), 1);
  EXPECT_EQ(WordBitLength(0x8000000000000000ull), 64);
  EXPECT_EQ(WordBitLength(0x7FFFFFFFFFFFFFFFull), 63);
  EXPECT_EQ(IntBitLength(0), 0);
  EXPECT_EQ(IntBitLength(-1), 32);
  EXPECT_EQ(IntBitLength(255), 8);
  EXPECT_EQ(IntBitLength(256), 9);
}

// A zero operand gives the other one back, and gcd(0, 0) is 0.
TEST(WordRoutines, GcdOfWordsAndWordPairs) {
  EXPECT_EQ(WordGcd(0, 12), 12u);
  EXPECT_EQ(WordGcd(12, 0), 12u);
  EXPECT_EQ(WordGcd(0, 0), 0u);
  EXPECT_EQ(WordGcd(48, 180), 12u);
  EXPECT_EQ(WordGcd(~0ull, ~0ull), ~0ull);
  EXPECT_EQ(WordGcd(1ull << 63, 1ull << 40), 1ull << 40);
  std::mt19937_64 r(7);
  Mpz a, b, g;
  for (int i = 0; i < 2000; ++i) {
    // Shifting right by a random 0..63 spreads operands over every bit length; when i % 3 is not
    // 0, both x and y carry the factor f, so the gcd is usually above 1. The products wrap mod
    // 2^64, but std::gcd sees the same wrapped values.
    const uint64_t f = r() >> (r() % 64);
    const uint64_t x = (r() >> (r() % 64)) * (i % 3 ? f : 1), y = (r() >> (r() % 64)) * f;
    ASSERT_EQ(WordGcd(x, y), std::gcd(x, y)) << x << " " << y;
    // Two-word operands, also with common powers of two above bit 64.
    const TWord2 p{r(), r() >> (r() % 64)}, q{r() << (i % 70 < 64 ? i % 64 : 0), r() >> (r() % 64)};
    // q's low word was shifted left by i % 64 (0 when i % 70 is 64 to 69), so p and q often share
    // powers of two, some of them only in the high word.
    const TWord2 gg = Word2Gcd(p, q);
    // Order -1 with 8-byte words reads the struct's first member, Lo, as the least significant
    // word.
    mpz_import(a, 2, -1, 8, 0, 0, &p);
    mpz_import(b, 2, -1, 8, 0, 0, &q);
    mpz_gcd(g, a, b);
    // mpz_getlimbn gives 0 past the gcd's size, so a one-word gcd is expected with Hi 0.
    const TWord2 want{mpz_getlimbn(g.z, 0), mpz_getlimbn(g.z, 1)};
    ASSERT_TRUE(gg.Lo == want.Lo && gg.Hi == want.Hi) << i;
  }
  const TWord2 zero{0, 0}, big{5, 7};
  const TWord2 g1 = Word2Gcd(zero, big), g2 = Word2Gcd(big, zero);
  EXPECT_TRUE(g1.Lo == 5 && g1.Hi == 7 && g2.Lo == 5 && g2.Hi == 7);
  // Both low words are zero: gcd(2^127, 2^126) = 2^126, which is Hi = 2^62 and Lo = 0.
  const TWord2 p2{0, 1ull << 63}, q2{0, 1ull << 62};
  const TWord2 g3 = Word2Gcd(p2, q2);
  EXPECT_TRUE(g3.Lo == 0 && g3.Hi == 1ull << 62);
}

TEST(WordRoutines, TwoWordRemainder) {
  std::mt19937_64 r(11);
  for (int i = 0; i < 2000; ++i) {
    // The high word is full-size when r() % 65 is 64 and randomly shortened otherwise.
    const TWord2 x{r(), r() >> (r() % 65 == 64 ? 0 : r() % 64)};
    uint64_t d = r() >> (r() % 64);
    // A zero divisor would make the reference % undefined, so it becomes 1.
    if (d == 0) d = 1;
    const unsigned __int128 v = (static_cast<unsigned __int128>(x.Hi) << 64) | x.Lo;
    ASSERT_EQ(Word2ModWord(x, d), static_cast<uint64_t>(v % d));
  }
  // Mod 2^64-1 the base 2^64 is 1, so the value reduces to Hi + Lo = 2(2^64-1), which is 0.
  EXPECT_EQ(Word2ModWord(TWord2{~0ull, ~0ull}, ~0ull), 0u);
  EXPECT_EQ(Word2ModWord(TWord2{5, 3}, 1), 0u);
}

// 0 stands for no inverse: 7 mod 7, 0 mod 5, 6 mod 9 (common factor 3), anything mod 1. 10 reduces
// to 3 mod 7, and 3*5 = 15 = 1; 2^64-2 is -1 mod 2^64-1 and is its own inverse.
TEST(WordRoutines, ModularInverse) {
  EXPECT_EQ(WordModInverse(10, 7), 5u);
  EXPECT_EQ(WordModInverse(7, 7), 0u);
  EXPECT_EQ(WordModInverse(3, 1), 0u);
  EXPECT_EQ(WordModInverse(0, 5), 0u);
  EXPECT_EQ(WordModInverse(1, 5), 1u);
  EXPECT_EQ(WordModInverse(6, 9), 0u);
  EXPECT_EQ(WordModInverse(~0ull - 1, ~0ull), ~0ull - 1);
  ExpectRaises([] { WordModInverse(3, 0); }, 10, 42, 1);
  std::mt19937_64 r(13);
  Mpz a, m, inv;
  for (int i = 0; i < 3000; ++i) {
    // The OR with 2 keeps the modulus at 2 or more; it can still be even.
    const uint64_t mm = (r() >> (r() % 63)) | 2, aa = r() >> (r() % 64);
    mpz_set_ui(a, aa);
    mpz_set_ui(m, mm);
    const uint64_t want = mpz_invert(inv, a, m) ? mpz_get_ui(inv) : 0;
    ASSERT_EQ(WordModInverse(aa, mm), want) << aa << " mod " << mm;
  }
}

TEST(WordRoutines, TwoAdicInverse) {
  // 3 * 0xAAAAAAAAAAAAAAAB wraps to 1 mod 2^64; an even input has no inverse and gives 0.
  EXPECT_EQ(WordInverse2Adic(3), 0xAAAAAAAAAAAAAAABull);
  EXPECT_EQ(WordInverse2Adic(4), 0u);
  EXPECT_EQ(WordInverse2Adic(1), 1u);
  // Entry i is the inverse of the odd number 2i+1 mod 256: entry 1 is 171, and 171*3 = 513 = 2*256
  // + 1.
  EXPECT_EQ(InvTable8[0], 1);
  EXPECT_EQ(InvTable8[1], 171);
  for (int i = 0; i < 128; ++i) EXPECT_EQ((InvTable8[i] * (2 * i + 1)) % 256, 1) << i;
  std::mt19937_64 r(17);
  for (int i = 0; i < 1000; ++i) {
    const uint64_t a = r() | 1;
    // The product wraps mod 2^64, so this checks the inverse over the full word.
    ASSERT_EQ(a * WordInverse2Adic(a), 1u);
  }
}

// The gcd replaces the first operand and is never negative; b is left alone, and the result is
// true only for gcd 1, so gcd(0, 0) = 0 gives false.
TEST(BigIntGcd, SmallCasesAndSigns) {
  struct Case {
    long a, b, g;
  };
  const Case cases[] = {{0, -12, 12}, {-1, 0, 1}, {0, 0, 0}, {-12, 18, 6}, {12, -18, 6}, {7, 7, 7}, {-7, 7, 7}, {1, 5, 1}};
  for (const Case& c : cases) {
    Num a(c.a), b(c.b);
    const bool one = BigIntGcd(a.p(), b.p());
    Mpz want(c.g), bw(c.b);
    EXPECT_TRUE(Same(a.p(), want)) << "gcd";
    EXPECT_TRUE(Same(b.p(), bw)) << "b unchanged";
    EXPECT_EQ(one, c.g == 1) << c.a << " " << c.b;
  }
  // The same record as both operands gives |-30| = 30.
  Num s(-30);
  EXPECT_FALSE(BigIntGcd(s.p(), s.p()));
  Mpz thirty(30);
  EXPECT_TRUE(Same(s.p(), thirty)) << "gcd with itself";
}

// gcd against GMP for pairs of the given shape; also lcm and coprimality.
void CheckGcdLcm(mpz_t x, mpz_t y, const char* what) {
  // Three copies of x, because BigIntGcd and BigIntLcm each overwrite their first operand; yb is
  // the shared second operand of all three calls.
  Num a(x), b(x), c(x), yb(y);
  // The pool top must be back at this mark after gcd, coprimality and lcm.
  const int32_t top = BigIntTempPool.Top;
  const bool one = BigIntGcd(a.p(), yb.p());
  Mpz g;
  mpz_gcd(g, x, y);
  EXPECT_TRUE(Same(a.p(), g)) << what;
  EXPECT_EQ(one, mpz_cmp_ui(g.z, 1) == 0) << what;
  EXPECT_EQ(BigIntCoprime(c.p(), yb.p()), mpz_cmp_ui(g.z, 1) == 0) << what;
  BigIntLcm(b.p(), yb.p());
  Mpz l;
  mpz_lcm(l, x, y);
  EXPECT_TRUE(Same(b.p(), l)) << what;
  // yb went through all three calls and must still equal y.
  Mpz yy = ToMpz(yb.p());
  EXPECT_EQ(mpz_cmp(yy, y), 0) << what << ": b changed";
  EXPECT_EQ(BigIntTempPool.Top, top);
}

TEST(BigIntGcd, ConsecutiveFibonacciNumbers) {
  // All quotients are 1: the Lehmer matrices run to their largest cofactors.
  Mpz f1, f2;
  // n runs from small values to 20000, so the pairs cross from one limb to many.
  for (unsigned long n : {3ul, 50ul, 92ul, 93ul, 94ul, 180ul, 185ul, 186ul, 187ul, 300ul, 1000ul, 5000ul, 20000ul}) {
    Fibonacci(f1, n);
    Fibonacci(f2, n + 1);
    // Both orders are run, since only the first operand is overwritten.
    CheckGcdLcm(f2, f1, "fib");
    CheckGcdLcm(f1, f2, "fib swapped");
    // A common factor on top of them.
    Mpz k, a, b;
    // gcd(F(n), F(n+1)) is 1, so the products' gcd is exactly k, a number of more than two limbs.
    mpz_set_str(k, "340282366920938463463374607431768211507", 10);
    mpz_mul(a, f1, k);
    mpz_mul(b, f2, k);
    CheckGcdLcm(a, b, "fib times k");
  }
}

TEST(BigIntGcd, SharedTopBitsAndPlantedFactors) {
  Rand r(23);
  Mpz a, b, g, t, hi;
  for (unsigned bits : kBitSizes) {
    for (int i = 0; i < 6; ++i) {
      // Numbers sharing their top 127 bits (or more): the first quotient is
      // 1 and the leading windows agree.
      r.Bits(a, bits + 127);
      // hi is a without its low `bits` bits; b keeps hi and takes fresh low bits, so a and b agree
      // above that point.
      mpz_tdiv_q_2exp(hi, a, bits);
      r.Bits(t, bits);
      mpz_mul_2exp(b, hi, bits);
      mpz_add(b, b, t);
      // Odd i negates b; the expected gcd and lcm are nonnegative either way.
      if (i & 1) mpz_neg(b, b);
      CheckGcdLcm(a, b, "shared top");
      // A planted common factor of one to many limbs.
      r.Bits(g, 1 + (i * 97 + bits) % 400);
      r.Bits(a, bits);
      r.Bits(b, 1 + (bits * 7 + i * 13) % 3000);
      mpz_mul(a, a, g);
      mpz_mul(b, b, g);
      if (i & 2) mpz_neg(a, a);
      CheckGcdLcm(a, b, "planted");
      // Powers of two in common and unbalanced sizes.
      mpz_mul_2exp(a, a, i * 37);
      mpz_mul_2exp(b, b, i * 11);
      CheckGcdLcm(a, b, "twos");
    }
  }
}

TEST(BigIntGcd, ThreeLimbNumbersWithTwoLimbFactor) {
  Mpz g, a, b;
  mpz_set_str(g, "F123456789ABCDEF0FEDCBA987654321", 16);
  // Multiplying the two-limb g by one-word factors just below 2^64 gives three-limb operands.
  mpz_mul_ui(a, g, 0xFFFFFFFFFFFFFFC5ull);
  mpz_mul_ui(b, g, 0xFFFFFFFFFFFFFF43ull);
  CheckGcdLcm(a, b, "3-limb");
}

// lcm(-4, 6) is 12, positive; a zero operand in either place gives 0 (Count 0); an operand with
// itself gives |-9| = 9.
TEST(BigIntLcmCoprime, Examples) {
  Num a(-4), b(6);
  BigIntLcm(a.p(), b.p());
  Mpz twelve(12);
  EXPECT_TRUE(Same(a.p(), twelve)) << "lcm(-4, 6)";
  Num z(0L), five(5L);
  BigIntLcm(z.p(), five.p());
  EXPECT_EQ(z.v.Count, 0);
  BigIntLcm(five.p(), z.p());
  EXPECT_EQ(five.v.Count, 0);
  Num s(-9);
  BigIntLcm(s.p(), s.p());
  Mpz nine(9);
  EXPECT_TRUE(Same(s.p(), nine)) << "lcm with itself";

  struct Case {
    long a, b;
    bool coprime;
  };
  // gcd(0, ±1) is 1, so those pairs are coprime; (0, 0) and (0, 2) are not.
  const Case cases[] = {{0, -1, true}, {0, 1, true}, {0, 2, false}, {0, 0, false}, {4, 6, false}, {15, 28, true}, {-15, 28, true}, {9, -6, false}};
  for (const Case& c : cases) {
    Num x(c.a), y(c.b);
    EXPECT_EQ(BigIntCoprime(x.p(), y.p()), c.coprime) << c.a << " " << c.b;
    Mpz xa(c.a);
    EXPECT_TRUE(Same(x.p(), xa)) << "coprime leaves a";
  }
}

// The inverse replaces a, reduced into [0, m); with none, a becomes 0 and the result is false. -1
// maps to 6 mod 7, and 8 = 1 mod 7 is its own inverse.
TEST(BigIntModInverse, Examples) {
  struct Case {
    long a, m, inv;
  };
  const Case cases[] = {{2, 9, 5}, {3, 10, 7}, {6, 9, 0}, {-1, 7, 6}, {10, 7, 5}, {7, 7, 0}, {1, 2, 1}, {8, 7, 1}};
  for (const Case& c : cases) {
    Num a(c.a), m(c.m);
    const bool ok = BigIntModInverse(a.p(), m.p());
    Mpz want(c.inv);
    EXPECT_TRUE(Same(a.p(), want)) << "inverse";
    EXPECT_EQ(ok, c.inv != 0);
  }
  // Moduli of 1, 0 and below zero raise before anything is computed.
  for (long m : {1L, 0L, -7L}) {
    ExpectRaises(
        [m] {
          Num a(3), mm(m);
          BigIntModInverse(a.p(), mm.p());
        },
        10, 12, 1);
  }
}

void CheckInverse(mpz_t x, mpz_t m, const char* what) {
  Num a(x), mm(m);
  const int32_t top = BigIntTempPool.Top;
  const bool ok = BigIntModInverse(a.p(), mm.p());
  Mpz want;
  const bool wok = mpz_invert(want, x, m) != 0 && mpz_cmp_ui(m, 1) != 0;
  // With no inverse, a is expected to be 0.
  if (!wok) mpz_set_ui(want, 0);
  EXPECT_TRUE(Same(a.p(), want)) << what;
  EXPECT_EQ(ok, wok) << what;
  EXPECT_EQ(BigIntTempPool.Top, top);
}

TEST(BigIntModInverse, SmallInversesByClosedForms) {
  // 2 and 3 modulo even, odd and multiple-of-3 moduli, one word and up.
  Rand r(29);
  Mpz m, a;
  for (unsigned bits : kBitSizes) {
    // Only the 1-bit size is skipped.
    if (bits < 3) continue;
    for (int i = 0; i < 8; ++i) {
      r.Bits(m, bits);
      // i % 4 picks the modulus: random, forced odd, forced even, or lowered to a multiple of 3 by
      // subtracting m mod 3.
      if (i % 4 == 1) mpz_setbit(m, 0);
      if (i % 4 == 2) mpz_clrbit(m, 0);
      if (i % 4 == 3) mpz_sub_ui(m, m, mpz_fdiv_ui(m, 3));
      // 2 and 6 have no inverse mod an even m, and 3 and 6 none mod a multiple of 3; negative
      // values must be reduced first.
      for (long w : {2L, 3L, 5L, 6L, 0x7FFFFFFFFFFFFFE7L, -2L, -3L}) {
        mpz_set_si(a, w);
        CheckInverse(a, m, "small");
      }
    }
  }
}

TEST(BigIntModInverse, RandomAgainstGmp) {
  Rand r(31);
  Mpz m, a, g;
  for (unsigned bits : kBitSizes) {
    for (int i = 0; i < 10; ++i) {
      r.Bits(m, bits + 1);
      // a's length varies from 1 to bits+199 bits, so it is often longer than m.
      r.Bits(a, 1 + (bits * 3 + i * 101) % (bits + 200));
      if (i & 1) mpz_neg(a, a);
      // One case in five multiplies both a and m by g, so they share a factor.
      if (i % 5 == 4) {  // not invertible
        r.Bits(g, 1 + i * 7);
        mpz_mul(m, m, g);
        mpz_mul(a, a, g);
      }
      CheckInverse(a, m, "random");
    }
  }
  // Consecutive Fibonacci numbers: the longest Euclidean chains.
  Mpz f1, f2;
  for (unsigned long n : {100ul, 186ul, 1000ul, 9000ul}) {
    Fibonacci(f1, n);
    Fibonacci(f2, n + 1);
    CheckInverse(f1, f2, "fib");
    CheckInverse(f2, f1, "fib swapped");
  }
}

TEST(BigIntModInverseBatch, ExamplesAndErrors) {
  {
    Num a(2), b(3), c(4), m(7);
    PBigInt items[] = {a.p(), b.p(), c.p()};
    // Mod 7: 2*4 = 8, 3*5 = 15 and 4*2 = 8 are all 1. The second argument is the last index, not
    // the count.
    EXPECT_TRUE(BigIntModInverseBatch(items, 2, m.p()));
    Mpz four(4), five(5), two(2);
    EXPECT_TRUE(Same(a.p(), four)) << "2^-1";
    EXPECT_TRUE(Same(b.p(), five)) << "3^-1";
    EXPECT_TRUE(Same(c.p(), two)) << "4^-1";
  }
  {
    Num a(2), b(7), m(7);
    PBigInt items[] = {a.p(), b.p()};
    // 7 is 0 mod 7, so the batch fails, and every item, the invertible 2 included, keeps its
    // value.
    EXPECT_FALSE(BigIntModInverseBatch(items, 1, m.p()));
    Mpz two(2), seven(7);
    EXPECT_TRUE(Same(a.p(), two)) << "unchanged";
    EXPECT_TRUE(Same(b.p(), seven)) << "unchanged";
  }
  {
    // One item enters the inversion reduced: negative and oversized values.
    struct Case {
      long a, m, inv;
      bool ok;
    };
    // -12 is 2 mod 7, with inverse 4; 9 is 1 mod 4. A failed item keeps its unreduced input (14,
    // -3).
    const Case cases[] = {{-1, 7, 6, true}, {10, 7, 5, true}, {-12, 7, 4, true}, {14, 7, 14, false}, {-3, 9, -3, false}, {9, 4, 1, true}};
    for (const Case& c : cases) {
      Num a(c.a), m(c.m);
      PBigInt items[] = {a.p()};
      EXPECT_EQ(BigIntModInverseBatch(items, 0, m.p()), c.ok) << c.a << " mod " << c.m;
      Mpz want(c.inv);
      EXPECT_TRUE(Same(a.p(), want)) << "single item";
    }
  }
  // A negative last index raises, and so do moduli of 1, 0 and below zero in the loop after it.
  ExpectRaises(
      [] {
        Num m(7);
        BigIntModInverseBatch(nullptr, -1, m.p());
      },
      10, 12, 2);
  for (long mv : {1L, 0L, -5L}) {
    ExpectRaises(
        [mv] {
          Num a(2), m(mv);
          PBigInt items[] = {a.p()};
          BigIntModInverseBatch(items, 0, m.p());
        },
        10, 12, 3);
  }
}

TEST(BigIntModInverseBatch, RandomAgainstSingleInverses) {
  Rand r(37);
  Mpz m, x, inv;
  for (unsigned bits : {64u, 200u, 1024u, 4100u}) {
    r.Bits(m, bits);
    // Setting bit 0 makes the modulus odd.
    mpz_setbit(m, 0);
    for (int n : {1, 2, 5, 33}) {
      std::vector<Num> nums(n);
      std::vector<PBigInt> items;
      std::vector<Mpz> want(n);
      for (int i = 0; i < n; ++i) {
        mpz_urandomm(x, r.s, m);
        while (!mpz_invert(want[i], x, m)) mpz_add_ui(x, x, 1);
        BigIntFromMpz(nums[i].p(), x);
        items.push_back(nums[i].p());
      }
      const int32_t top = BigIntTempPool.Top;
      Num mm(m);
      // One call inverts all n items in place; each must equal GMP's single inverse, and the pool
      // must return to its mark.
      ASSERT_TRUE(BigIntModInverseBatch(items.data(), n - 1, mm.p()));
      for (int i = 0; i < n; ++i) EXPECT_TRUE(Same(items[i], want[i])) << "batch";
      EXPECT_EQ(BigIntTempPool.Top, top);
    }
  }
}
