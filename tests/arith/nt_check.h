// Shared checks of the number-theory tests.
#pragma once
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

namespace kz::test {

// Runs f, which must raise EKZ with the triple (m, c, k).
template <typename F>
void ExpectTriple(F&& f, int32_t m, int32_t c, int32_t k) {
  ExpectRaises(f, m, c, k);
}

// V_k(P, Q) mod N by the matrix [[P, -Q], [1, 0]]^k applied to (V_1, V_0).
inline void LucasVByMatrix(mpz_t out, mpz_srcptr k, mpz_srcptr P, mpz_srcptr Q, mpz_srcptr N) {
  Mpz m00, m01, m10, m11, r00, r01, r10, r11, t0, t1, t2, t3;
  mpz_set(m00, P);
  mpz_neg(m01, Q);
  mpz_set_ui(m10, 1);
  mpz_set_ui(m11, 0);
  mpz_set_ui(r00, 1);
  mpz_set_ui(r11, 1);
  auto mul = [&](mpz_t a00, mpz_t a01, mpz_t a10, mpz_t a11, mpz_t b00, mpz_t b01, mpz_t b10, mpz_t b11) {
    mpz_mul(t0, a00, b00); mpz_addmul(t0, a01, b10);
    mpz_mul(t1, a00, b01); mpz_addmul(t1, a01, b11);
    mpz_mul(t2, a10, b00); mpz_addmul(t2, a11, b10);
    mpz_mul(t3, a10, b01); mpz_addmul(t3, a11, b11);
    mpz_mod(a00, t0, N); mpz_mod(a01, t1, N); mpz_mod(a10, t2, N); mpz_mod(a11, t3, N);
  };
  for (size_t i = mpz_sizeinbase(k, 2); i-- > 0;) {
    mul(r00, r01, r10, r11, r00, r01, r10, r11);
    if (mpz_tstbit(k, i)) mul(r00, r01, r10, r11, m00, m01, m10, m11);
  }
  // (V_(k+1), V_k) = R (V_1, V_0): V_k = r10 P + r11 2
  mpz_mul(out, r10, P);
  mpz_addmul_ui(out, r11, 2);
  mpz_mod(out, out, N);
}

}  // namespace kz::test
