// The N-1 base search and the N+1 parameter search on explicit numbers,
// checked against the conditions they must meet, computed with GMP.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "arith/bigint_storage.h"
#include "arith/prime_table.h"
#include "curveworker/classical_steps.h"
#include "tests/arith/nt_check.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// Both Pocklington conditions for base a: gcd(a^K - 1, N) = 1, a^(N-1) = 1.
bool PocklingtonHolds(long a, mpz_srcptr N, mpz_srcptr K) {
  Mpz b, x, g, e;
  mpz_set_si(b, a);
  mpz_powm(x, b, K, N);
  mpz_sub_ui(x, x, 1);
  mpz_gcd(g, x, N);
  if (mpz_cmp_ui(g.z, 1) != 0) return false;
  mpz_sub_ui(e, N, 1);
  mpz_powm(x, b, e, N);
  return mpz_cmp_ui(x.z, 1) == 0;
}

// How a Lucas parameter q fares: 1 when it passes the search's tests, 0 when
// the search moves on, -1 when it passes them but V_((N+1)/2) is not 0.
int LucasVerdict(long q, mpz_srcptr N, mpz_srcptr K) {
  Mpz zq, d, P, k, m, v;
  mpz_set_si(zq, q);
  if (mpz_jacobi(zq, N) != -1) return 0;
  mpz_set_si(d, (q & 1) ? 4 - 4 * q : 1 - 4 * q);
  if (mpz_jacobi(d, N) != -1) return 0;
  mpz_set_si(P, (q & 1) ? 2 : 1);
  mpz_tdiv_q_2exp(k, K, 1);
  LucasVByMatrix(v, k, P, zq, N);
  Mpz g;
  mpz_gcd(g, v, N);
  if (mpz_cmp_ui(g.z, 1) != 0) return 0;
  mpz_add_ui(m, N, 1);
  mpz_tdiv_q_2exp(m, m, 1);
  LucasVByMatrix(v, m, P, zq, N);
  return mpz_sgn(v.z) == 0 ? 1 : -1;
}

// A prime N with N - 1 = K*Q (sign -1) or N + 1 = K*Q (sign +1), Q a prime
// of qbits and K even of kbits.
void SplitPrime(mpz_t N, mpz_t K, mpz_t Q, TestRandom& rng, int32_t qbits, int32_t kbits, int sign) {
  TestBigInt t;
  for (;;) {
    rng.BigIntBits(t, qbits, true);
    BigIntToMpz(Q, t);
    mpz_nextprime(Q, Q);
    for (int i = 0; i < 2000; ++i) {
      rng.BigIntBits(t, kbits, false);
      BigIntToMpz(K, t);
      mpz_clrbit(K, 0);
      mpz_mul(N, K, Q);
      if (sign < 0) mpz_add_ui(N, N, 1); else mpz_sub_ui(N, N, 1);
      if (mpz_probab_prime_p(N, 30)) return;
    }
  }
}

}  // namespace

TEST(PocklingtonBase, FirstQualifyingBaseOfRandomSplits) {
  TestRandom rng(61);
  Mpz N, K, Q;
  TestBigInt n, k, q, base;
  for (auto [qbits, kbits] : {std::pair{60, 8}, {200, 30}, {500, 200}}) {
    for (int i = 0; i < 3; ++i) {
      SplitPrime(N, K, Q, rng, qbits, kbits, -1);
      BigIntFromMpz(n, N);
      BigIntFromMpz(k, K);
      BigIntFromMpz(q, Q);
      PocklingtonBaseSearch(base, n, k, q);
      long want = 0;
      for (int32_t j = 1; j <= PocklingtonBaseCount && want == 0; ++j)
        if (PocklingtonHolds(PrimeTable[j], N, K)) want = PrimeTable[j];
      EXPECT_EQ(BigIntToDec(base), std::to_string(want));
      EXPECT_TRUE(BigIntEqualsMpz(n, N));
    }
  }
}

TEST(PocklingtonBase, SkipsBasesThatShareAFactorAndFailures) {
  TestBigInt n, k, q, base;
  // 2^3 = 1 mod 7: gcd(2^3 - 1, 7) = 7, so 2 is skipped for 3.
  BigIntSetInt(n, 7);
  BigIntSetInt(k, 3);
  BigIntSetInt(q, 2);
  PocklingtonBaseSearch(base, n, k, q);
  EXPECT_EQ(BigIntToDec(base), "3");
  // 91 = 7*13: 2 passes the gcd test for K = 1 but 2^90 is not 1 mod 91;
  // 3 passes both (91 is a pseudoprime to base 3).
  BigIntSetInt(n, 91);
  BigIntSetInt(k, 1);
  BigIntSetInt(q, 90);
  PocklingtonBaseSearch(base, n, k, q);
  EXPECT_EQ(BigIntToDec(base), "3");
  // A composite with no qualifying base.
  BigIntFromDec(n, "1000000016000000063");  // 1000000007 * 1000000009
  BigIntSetInt(k, 2);
  BigIntFromDec(q, "500000008000000031");
  ExpectTriple([&] { PocklingtonBaseSearch(base, n, k, q); }, 0, 8, 1);
}

TEST(LucasParameter, FirstQualifyingParameterOfRandomSplits) {
  TestRandom rng(67);
  Mpz N, K, Q;
  TestBigInt n, k, lq;
  for (auto [qbits, kbits] : {std::pair{60, 8}, {200, 30}, {500, 200}}) {
    for (int i = 0; i < 3; ++i) {
      SplitPrime(N, K, Q, rng, qbits, kbits, 1);
      BigIntFromMpz(n, N);
      BigIntFromMpz(k, K);
      LucasParameterSearch(lq, n, k);
      long want = 2;
      while (LucasVerdict(want, N, K) == 0) ++want;
      ASSERT_EQ(LucasVerdict(want, N, K), 1);
      EXPECT_EQ(BigIntToDec(lq), std::to_string(want));
    }
  }
  // N = 7: 2 is a square mod 7; 3 with d = -8 is the parameter.
  BigIntSetInt(n, 7);
  BigIntSetInt(k, 1);
  LucasParameterSearch(lq, n, k);
  EXPECT_EQ(BigIntToDec(lq), "3");
}

TEST(LucasParameter, CompositesAndSquaresAreRefused) {
  TestBigInt n, k, lq;
  Mpz N, K;
  // 1000000007 * 1000000009 with K = 1: the first parameters that pass the
  // search fail the final test.
  mpz_set_str(N, "1000000016000000063", 10);
  mpz_set_ui(K, 1);
  BigIntFromMpz(n, N);
  BigIntFromMpz(k, K);
  long q = 2;
  while (LucasVerdict(q, N, K) == 0) ++q;
  ASSERT_EQ(LucasVerdict(q, N, K), -1);
  ExpectTriple([&] { LucasParameterSearch(lq, n, k); }, 0, 9, 2);
  // 3239 = 41 * 79 with K = 8: LucasQ 11 has V_4 = 82, non-zero but sharing
  // 41 with N, and V_1620 = 0. The search passes it over as the verifier
  // refuses it; 13 then fails the final test.
  BigIntSetInt(n, 3239);
  BigIntSetInt(k, 8);
  ExpectTriple([&] { LucasParameterSearch(lq, n, k); }, 0, 9, 2);
  // a perfect square has no Q with (Q/N) = -1
  BigIntFromDec(n, "1000006000009");
  ExpectTriple([&] { LucasParameterSearch(lq, n, k); }, 0, 9, 3);
  // an even N fails in the Jacobi symbol
  BigIntSetInt(n, 1000);
  ExpectTriple([&] { LucasParameterSearch(lq, n, k); }, 21, 3, 1);
}
