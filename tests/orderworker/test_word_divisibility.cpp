// The order worker's word arithmetic, against GMP: divisibility by a word
// with the cached inverse, the exact remainder by an odd word, and the
// Euclidean reduction to a bound.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "arith/bigint_storage.h"
#include "orderworker/word_divisibility.h"
#include "tests/arith/nt_check.h"
#include "tests/support/gmp_support.h"

namespace kz {
namespace {

using test::Mpz;
using test::TestBigInt;
using test::TestRandom;

TEST(BigIntDivisibleByWord, AgainstGmpWithTheCachedInverse) {
  TestRandom Rng(11);
  const uint64_t Divisors[] = {1, 2, 3, 8, 12, 64, uint64_t(1) << 63, 1000003, 0xFFFFFFFFFFFFFFC5ULL,
                               0xFFFFFFFFFFFFFFFFULL, 3 * (uint64_t(1) << 40), 6, 96};
  Mpz a, dz;
  for (uint64_t d : Divisors) {
    for (int i = 0; i < 20; ++i) {
      TestBigInt ta;
      const int32_t Limbs = static_cast<int32_t>(Rng.Below(6));
      Rng.BigInt(ta, Limbs, Rng.AnyShape(), true);
      test::BigIntToMpz(a, ta);
      if (i % 2 == 0) {  // a multiple of d
        mpz_set_ui(dz, d);
        mpz_mul(a, a, dz);
        test::BigIntFromMpz(ta, a);
      }
      uint64_t Cache = 0;
      const bool Divides = BigIntDivisibleByWord(ta, d, Cache);
      EXPECT_EQ(Divides, mpz_divisible_ui_p(a, d) != 0) << d << " " << i;
      if (Divides && ta->Count != 0 && d != 1) {  // ready for the exact division
        const uint64_t Odd = d >> __builtin_ctzll(d);
        EXPECT_EQ(Cache * Odd, 1u) << d;
      }
    }
  }
  const struct {
    uint64_t a, d;
    bool Want;
  } Cases[] = {{12, 8, false}, {24, 8, true}, {0, 5, true}, {7, 1, true}, {9, 2, false}, {48, 16, true}, {40, 16, false}};
  for (const auto& C : Cases) {
    TestBigInt ta;
    BigIntSetWord(ta, C.a);
    uint64_t Cache = 0;
    EXPECT_EQ(BigIntDivisibleByWord(ta, C.d, Cache), C.Want) << C.a << " / " << C.d;
  }
  // A low limb of zero counts 64 trailing zeros.
  TestBigInt ta;
  BigIntSetWord2(ta, 0, 5, 0);
  uint64_t Cache = 0;
  EXPECT_TRUE(BigIntDivisibleByWord(ta, uint64_t(5) << 63 >> 1 << 1, Cache) ==
              (mpz_divisible_ui_p(test::ToMpz(ta), uint64_t(5) << 63 >> 1 << 1) != 0));
  test::ExpectTriple([&] { BigIntDivisibleByWord(ta, 0, Cache); }, 10, 6, 1);
}

TEST(LimbsModExact1Odd, ZeroExactlyForMultiplesWithCarry) {
  TestRandom Rng(13);
  for (int i = 0; i < 200; ++i) {
    const int32_t n = 1 + static_cast<int32_t>(Rng.Below(8));
    std::vector<uint64_t> p = Rng.Limbs(n, Rng.AnyShape());
    const uint64_t d = Rng.Word() | 1;
    uint64_t Inverse = d;  // Newton steps double the correct low bits
    for (int s = 0; s < 6; ++s) Inverse *= 2 - d * Inverse;
    ASSERT_EQ(Inverse * d, 1u);
    const uint64_t Carry = Rng.Below(d);
    Mpz z, c;
    test::LimbsToMpz(z, p.data(), n);
    mpz_set_ui(c, Carry);
    mpz_sub(z, z, c);
    const bool Divides = mpz_divisible_ui_p(z, d) != 0;
    EXPECT_EQ(LimbsModExact1Odd(p.data(), n, d, Carry, Inverse) == 0, Divides);
    // Make it a multiple: subtract the remainder from the lowest limbs.
    Mpz m;
    test::LimbsToMpz(m, p.data(), n);
    const uint64_t r = mpz_fdiv_ui(m, d);
    if (mpz_cmp_ui(m.z, r) > 0) {
      mpz_sub_ui(m, m, r);
      test::LimbsFromMpz(p.data(), n, m);
      EXPECT_EQ(LimbsModExact1Odd(p.data(), n, d, 0, Inverse), 0u);
    }
  }
}

// The Lehmer-accelerated reduction stops at the same remainder as the plain
// Euclidean loop.
TEST(BigIntEuclidToBound, SameRemainderAsThePlainLoop) {
  TestRandom Rng(17);
  Mpz a, b, Bound, t;
  for (int Limbs : {1, 2, 3, 9, 20, 64}) {
    for (int i = 0; i < 12; ++i) {
      TestBigInt ta, tb, tBound;
      Rng.BigInt(tb, Limbs, test::LimbShape::Random);
      test::BigIntToMpz(b, tb);
      Rng.BigInt(ta, Limbs, test::LimbShape::Random);
      test::BigIntToMpz(a, ta);
      mpz_mod(a, a, b);
      test::BigIntFromMpz(ta, a);
      mpz_sqrt(Bound, b);  // Cornacchia's bound, or a random one
      if (i % 3 == 1) mpz_fdiv_q_2exp(Bound, Bound, static_cast<unsigned long>(Rng.Below(40)));
      if (i % 3 == 2) mpz_mul_2exp(Bound, Bound, static_cast<unsigned long>(Rng.Below(40)));
      test::BigIntFromMpz(tBound, Bound);
      while (mpz_cmpabs(a, Bound) > 0 && mpz_sgn(a.z) != 0) {
        mpz_mod(t, b, a);
        mpz_swap(b, a);
        mpz_swap(a, t);
      }
      BigIntEuclidToBound(ta, tb, tBound);
      EXPECT_TRUE(test::BigIntEqualsMpz(ta, a)) << Limbs << " " << i;
      EXPECT_TRUE(test::BigIntEqualsMpz(tb, b)) << Limbs << " " << i;
    }
  }
}

}  // namespace
}  // namespace kz
