// Helpers shared by the gcd and powering tests: owning numbers built from
// GMP values, a result check against GMP and a seeded source of numbers of
// chosen bit sizes.
#pragma once
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>

#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

namespace kz::test {

// A TBigInt that owns its buffer, made from a GMP value or a small integer.
struct Num : TestBigInt {
  Num() = default;
  explicit Num(mpz_srcptr x) { BigIntFromMpz(&v, x); }
  explicit Num(long x) { BigIntFromMpz(&v, Mpz(x)); }
  PBigInt p() { return &v; }
};

// a equals want and keeps the record invariants.
inline ::testing::AssertionResult Same(const TBigInt* a, mpz_srcptr want) {
  const std::string broken = BigIntInvariantError(a);
  if (!broken.empty()) return ::testing::AssertionFailure() << broken;
  Mpz got = ToMpz(a);
  if (mpz_cmp(got, want) == 0) return ::testing::AssertionSuccess();
  Mpz w;
  mpz_set(w, want);
  return ::testing::AssertionFailure() << "got " << got.Dec() << "\nwant " << w.Dec();
}
inline ::testing::AssertionResult Same(const TBigInt* a, long want) { return Same(a, Mpz(want)); }

struct Rand {
  gmp_randstate_t s;
  std::mt19937_64 w;
  explicit Rand(unsigned long seed) : w(seed) {
    gmp_randinit_mt(s);
    gmp_randseed_ui(s, seed);
  }
  ~Rand() { gmp_randclear(s); }
  Rand(const Rand&) = delete;
  Rand& operator=(const Rand&) = delete;
  // Exactly `bits` bits; every other value has long runs of ones and zeros
  // (the hardest carries).
  void Bits(mpz_ptr x, unsigned bits) {
    if (w() & 1)
      mpz_urandomb(x, s, bits);
    else
      mpz_rrandomb(x, s, bits);
    mpz_setbit(x, bits - 1);
  }
  // A modulus of `limbs` limbs, odd or even as asked.
  void Modulus(mpz_ptr m, int limbs, bool odd) {
    Bits(m, 64 * limbs - static_cast<unsigned>(w() % 40));
    if (odd)
      mpz_setbit(m, 0);
    else
      mpz_clrbit(m, 0);
  }
};

}  // namespace kz::test
