// Jacobi and Kronecker symbols against GMP, and the Lucas V ladder against
// an independent matrix power.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "arith/bigint_storage.h"
#include "arith/jacobi_lucas.h"
#include "tests/arith/nt_check.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// Signed words that cover every sign, parity and the ends of the range.
std::vector<int64_t> EdgeWords() {
  // Covers zero, plus and minus one, small odd primes and composites, powers of two and the ends
  // and fractions of the int64 range, so that sign handling, removal of factors of two and the
  // extremes are all reached.
  std::vector<int64_t> v = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 7, -7, 8, -8, 9, -9, 12, -12, 15, 16,
                            21, -21, 1024, -1024, 3 * 1024, 65537, -65537,
                            INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 1, INT64_MIN / 2,
                            INT64_MIN / 4 + 1, INT64_MAX / 3, (int64_t)1 << 62, -((int64_t)1 << 61) * 3};
  return v;
}

Mpz FromInt(int64_t v) {
  Mpz z;
  mpz_set_si(z, v);
  return z;
}

}  // namespace

TEST(KroneckerInt, AllSignAndParityCombinationsAgainstGmp) {
  TestRandom rng(5);
  std::vector<int64_t> v = EdgeWords();
  for (int i = 0; i < 60; ++i) {
    // Shifting a random word right by a random amount gives magnitudes of every size; the negated
    // copy and a copy shifted left by up to 3 add the opposite sign and even partners.
    int64_t w = static_cast<int64_t>(rng.Word() >> rng.Below(63));
    v.push_back(w);
    v.push_back(-w);
    v.push_back(w << rng.Below(4));
  }
  for (int64_t a : v)
    for (int64_t b : v)
      ASSERT_EQ(KroneckerInt(a, b), mpz_kronecker(FromInt(a), FromInt(b))) << a << " " << b;
}

TEST(KroneckerInt, KnownValues) {
  // With b = 0 the symbol is 1 only for a = plus or minus 1; (-1 / -1) = -1 follows the sign rule
  // for a negative lower argument; the INT64_MIN rows use the value whose negation does not fit in
  // int64.
  struct Case {
    int64_t a, b;
    int32_t k;
  } cases[] = {{1, 0, 1},  {-1, 0, 1}, {2, 0, 0},   {2, 4, 0},    {3, 8, -1},  {3, -8, -1},
               {-3, -8, 1}, {-1, -1, -1}, {5, -1, 1}, {INT64_MIN, 3, 1}, {INT64_MIN, -1, -1},
               {INT64_MIN, 1, 1}};
  for (const Case& c : cases) EXPECT_EQ(KroneckerInt(c.a, c.b), c.k) << c.a << " " << c.b;
}

TEST(JacobiIntWord, AgainstGmpAndEvenModulus) {
  TestRandom rng(9);
  std::vector<int64_t> as = EdgeWords();
  std::vector<uint64_t> bs = {1, 3, 5, 7, 9, 15, 21, 65537, ~0ull, ~0ull - 2, (1ull << 63) + 1};
  for (int i = 0; i < 40; ++i) bs.push_back((rng.Word() >> rng.Below(63)) | 1);
  for (int64_t a : as)
    for (uint64_t b : bs) {
      Mpz zb;
      mpz_set_ui(zb, b);
      // For b = 1 the expected value is 0, not GMP's 1, which matches the 5/1 and 0/1 rows in the
      // WordJacobi table.
      int32_t want = b == 1 ? 0 : mpz_jacobi(FromInt(a), zb);
      ASSERT_EQ(JacobiIntWord(a, b), want) << a << " " << b;
    }
  EXPECT_EQ(JacobiIntWord(-1, 7), -1);
  EXPECT_EQ(JacobiIntWord(-1, 5), 1);
  // Even and zero moduli are expected to report the error triple instead of returning a symbol.
  ExpectTriple([] { JacobiIntWord(3, 4); }, 21, 9, 1);
  ExpectTriple([] { JacobiIntWord(3, 0); }, 21, 9, 1);
}

TEST(BigIntJacobi, ThreeFormsAgainstGmpAcrossSizes) {
  TestRandom rng(21);
  TestBigInt a, n;
  Mpz za, zn;
  for (int32_t na : {1, 2, 3, 8, 40})
    for (int32_t nn : {1, 2, 5, 40, 130})
      for (int i = 0; i < 8; ++i) {
        rng.BigInt(a, na, rng.AnyShape(), true);
        rng.BigInt(n, nn, rng.AnyShape());
        // Forces an odd modulus of at least 3, the domain that the bad-moduli test shows is
        // accepted; 1, 0, negative and even moduli are rejected.
        n->Limbs[0] |= 1;
        if (n->Count == 1 && n->Limbs[0] < 3) n->Limbs[0] = 3;
        BigIntToMpz(za, a);
        BigIntToMpz(zn, n);
        // share a factor now and then so that 0 turns up
        if (i == 0) {
          // a = 3n shares every prime factor of n, so the symbol is 0.
          mpz_mul_ui(za, zn, 3);
          BigIntFromMpz(a, za);
        }
        ASSERT_EQ(BigIntJacobi(a, n), mpz_jacobi(za, zn));
        // The symbol must not alter either operand.
        EXPECT_TRUE(BigIntEqualsMpz(a, za));
        EXPECT_TRUE(BigIntEqualsMpz(n, zn));
        // An int64 derived from a's low limb: halved so it stays non-negative as a signed value,
        // then negated on odd rounds; INT64_MIN is tried separately.
        int64_t w = static_cast<int64_t>(a->Limbs[0] >> 1);
        if (i & 1) w = -w;
        ASSERT_EQ(JacobiIntBigInt(w, n), mpz_jacobi(FromInt(w), zn));
        ASSERT_EQ(JacobiIntBigInt(INT64_MIN, n), mpz_jacobi(FromInt(INT64_MIN), zn));
        // An odd word modulus of at least 3 is taken from n's low limb for the big-by-word form.
        int64_t m = static_cast<int64_t>((n->Limbs[0] >> 1) | 1);
        if (m < 3) m = 3;
        ASSERT_EQ(JacobiBigIntInt(a, m), mpz_jacobi(za, FromInt(m)));
      }
}

TEST(BigIntJacobi, KnownValuesAndBadModuli) {
  TestBigInt a, n;
  BigIntSetInt(a, -1);
  BigIntSetInt(n, 7);
  EXPECT_EQ(BigIntJacobi(a, n), -1);
  BigIntSetInt(a, 21);
  EXPECT_EQ(BigIntJacobi(a, n), 0);
  EXPECT_EQ(JacobiBigIntInt(a, 7), 0);
  BigIntSetInt(n, 3);
  BigIntSetInt(a, 2);
  EXPECT_EQ(BigIntJacobi(a, n), -1);

  // Each rejected kind of modulus: 1, 0, negative and even, tried in all three forms.
  for (int64_t bad : {1, 0, -7, 2, 10, -1}) {
    BigIntSetInt(n, bad);
    ExpectTriple([&] { BigIntJacobi(a, n); }, 21, 5, 1);
    ExpectTriple([&] { JacobiIntBigInt(5, n); }, 21, 3, 1);
    ExpectTriple([&] { JacobiBigIntInt(a, bad); }, 21, 4, 1);
  }
  // an even modulus of several limbs
  BigIntFromDec(n, "340282366920938463463374607431768211458");
  ExpectTriple([&] { BigIntJacobi(a, n); }, 21, 5, 1);
}


TEST(BigIntLucasV, SmallIndicesByTheRecurrence) {
  TestBigInt V, k, P, Q, N;
  // With V0 = 2, V1 = P and Vk = P*V(k-1) - Q*V(k-2), P = 3 and Q = 1 give 2, 3, 7, 18, 47, 123,
  // so V5 = 123, already below N = 1000.
  BigIntSetInt(P, 3);
  BigIntSetInt(Q, 1);
  BigIntSetInt(N, 1000);
  BigIntSetInt(k, 5);
  BigIntLucasV(V, k, P, Q, N);
  EXPECT_EQ(BigIntToDec(V), "123");

  // k = 0 is 2 unreduced, k = 1 is P mod N.
  BigIntSetInt(N, 1);
  BigIntSetInt(k, 0);
  BigIntLucasV(V, k, P, Q, N);
  EXPECT_EQ(BigIntToDec(V), "2");
  BigIntSetInt(N, 7);
  BigIntSetInt(P, -12);
  BigIntSetInt(k, 1);
  BigIntLucasV(V, k, P, Q, N);
  EXPECT_EQ(BigIntToDec(V), "2");

  // Every k up to 300 for mixed signs of P and Q against the plain recurrence.
  for (int64_t p : {1, 2, -5, 1000003})
    for (int64_t q : {1, -1, 2, -7, 5000001}) {
      const int64_t n = 1000000007;
      // The reference runs the recurrence modulo n, and the ((x % n) + n) % n form brings negative
      // P and negative intermediate values into [0, n).
      int64_t v0 = 2, v1 = ((p % n) + n) % n;
      BigIntSetInt(P, p);
      BigIntSetInt(Q, q);
      BigIntSetInt(N, n);
      for (int64_t j = 0; j <= 300; ++j) {
        BigIntSetInt(k, j);
        BigIntLucasV(V, k, P, Q, N);
        ASSERT_EQ(BigIntToDec(V), std::to_string(v0)) << p << " " << q << " " << j;
        // The products are formed in __int128 and reduced with the same non-negative mod before
        // narrowing back to int64.
        __int128 next = (__int128)p * v1 - (__int128)q * v0;
        int64_t v2 = static_cast<int64_t>(((next % n) + n) % n);
        v0 = v1;
        v1 = v2;
      }
    }
  // A zero modulus is expected to report the error triple.
  BigIntSetInt(N, 0);
  BigIntSetInt(k, 3);
  ExpectTriple([&] { BigIntLucasV(V, k, P, Q, N); }, 10, 17, 1);
}

TEST(BigIntLucasV, LongIndicesAndModuli) {
  TestRandom rng(33);
  TestBigInt V, k, P, Q, N, Qr;
  Mpz zk, zP, zQ, zN, want;
  for (int32_t nn : {1, 3, 20, 100})
    for (int i = 0; i < 4; ++i) {
      rng.BigInt(N, nn, LimbShape::Random);
      rng.BigInt(k, std::min(nn, 16) + i, rng.AnyShape());
      // The trailing true lets P and Q come out negative; on odd rounds Q is as long as N.
      rng.BigInt(P, i + 1, LimbShape::Random, true);
      rng.BigInt(Q, 1 + (i % 2) * nn, LimbShape::Random, true);
      BigIntToMpz(zN, N);
      BigIntToMpz(zk, k);
      BigIntToMpz(zP, P);
      BigIntToMpz(zQ, Q);
      // LucasVByMatrix is an independent reference computed from a matrix power.
      LucasVByMatrix(want, zk, zP, zQ, zN);
      BigIntLucasV(V, k, P, Q, N);
      ASSERT_TRUE(BigIntEqualsMpz(V, want)) << nn << " " << i;
      // a negative Q gives the same value as Q mod N
      Mpz zq;
      // mpz_mod gives the residue in [0, N), and V must not change when Q is replaced by it.
      mpz_mod(zq, zQ, zN);
      BigIntFromMpz(Qr, zq);
      BigIntLucasV(V, k, P, Qr, N);
      ASSERT_TRUE(BigIntEqualsMpz(V, want));
    }
}
