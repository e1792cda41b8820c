// Square roots modulo a prime: every residue class of p mod 8, both methods
// of p = 1 mod 8 and their switch, the SqrtAux cache and the failures.
#include <gmp.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "arith/sqrtmod.h"
#include "tests/arith/nt_check.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// A prime of the given bits with p mod 8 = cls.
void PrimeInClass(mpz_t p, TestRandom& rng, int32_t bits, uint32_t cls) {
  TestBigInt t;
  for (;;) {
    rng.BigIntBits(t, bits, true);
    BigIntToMpz(p, t);
    mpz_sub_ui(p, p, mpz_fdiv_ui(p, 8));
    mpz_add_ui(p, p, cls);
    if (mpz_sizeinbase(p, 2) == static_cast<size_t>(bits) && mpz_probab_prime_p(p, 30)) return;
  }
}

// A prime k*2^e + 1 of about the given bits, k odd.
void PrimeWithTwoPower(mpz_t p, TestRandom& rng, int32_t bits, int32_t e) {
  TestBigInt t;
  for (;;) {
    rng.BigIntBits(t, bits - e, true);
    BigIntToMpz(p, t);
    mpz_mul_2exp(p, p, e);
    mpz_add_ui(p, p, 1);
    if (mpz_probab_prime_p(p, 30)) return;
  }
}

// r in [0, p) and r^2 = a mod p.
void ExpectRoot(PBigInt r, mpz_srcptr a, mpz_srcptr p) {
  Mpz zr, sq, want;
  BigIntToMpz(zr, r);
  ASSERT_GE(mpz_sgn(zr.z), 0);
  ASSERT_LT(mpz_cmp(zr, p), 0);
  mpz_mul(sq, zr, zr);
  mpz_mod(sq, sq, p);
  mpz_mod(want, a, p);
  ASSERT_EQ(mpz_cmp(sq, want), 0) << "p=" << mpz_get_str(nullptr, 10, p);
}

// Checks both routines modulo p on random squares, squares given as
// unreduced or negative numbers, and random word discriminants.
void CheckRootsModulo(mpz_srcptr p, TestRandom& rng, int rounds) {
  TestBigInt a, r, P, aux;
  BigIntFromMpz(P, p);
  Mpz x, za;
  for (int i = 0; i < rounds; ++i) {
    TestBigInt t;
    rng.BigInt(t, P->Count + 1, LimbShape::Random, true);
    BigIntToMpz(x, t);
    mpz_mul(za, x, x);
    if (i % 3 == 1) {  // x^2 - p (x^2 + 1): negative, the same residue
      Mpz t2;
      mpz_add_ui(t2, za, 1);
      mpz_submul(za, t2, p);
    }
    if (i % 3 == 2) mpz_mod(za, za, p);
    BigIntFromMpz(a, za);
    BigIntSqrtModP(a, P, (i & 1) ? aux.get() : nullptr);
    ExpectRoot(a, za, p);

    int64_t D = static_cast<int64_t>(rng.Word() >> rng.Below(64));
    if (i & 1) D = -D;
    Mpz zD;
    mpz_set_si(zD, D);
    if (mpz_jacobi(zD, p) != 1) continue;
    SqrtIntModP(r, P, D, (i & 2) ? aux.get() : nullptr);
    ExpectRoot(r, zD, p);
  }
}

}  // namespace

TEST(SqrtModP, EveryClassModEightAcrossSizes) {
  TestRandom rng(41);
  Mpz p;
  for (uint32_t cls : {1u, 3u, 5u, 7u})
    for (int32_t bits : {5, 6, 20, 63, 64, 65, 130, 400, 1300}) {
      PrimeInClass(p, rng, bits, cls);
      CheckRootsModulo(p, rng, bits > 1000 ? 4 : 16);
    }
}

TEST(SqrtModP, LargeTwoPowerRunsTheLucasMethod) {
  TestRandom rng(43);
  Mpz p;
  for (auto [bits, e] : {std::pair{64, 40}, {256, 100}, {700, 300}, {1200, 60}}) {
    PrimeWithTwoPower(p, rng, bits, e);
    CheckRootsModulo(p, rng, 8);
    // The Lucas method never touches SqrtAux.
    TestBigInt a, P, aux;
    BigIntFromMpz(P, p);
    BigIntSetInt(a, 4);
    BigIntSqrtModP(a, P, aux);
    EXPECT_EQ(aux->Count, 0);
  }
}

TEST(SqrtModP, WordDiscriminantsAtTheEndsOfTheRange) {
  TestRandom rng(45);
  Mpz p;
  std::vector<int64_t> ds = {INT64_MIN, INT64_MAX, INT64_MIN + 1, (int64_t)1 << 61, -((int64_t)1 << 61) - 3,
                             ((int64_t)1 << 62) + 11, -((int64_t)1 << 62) - 1, (int64_t)3 << 61};
  for (int i = 0; i < 40; ++i) ds.push_back(INT64_MIN + static_cast<int64_t>(rng.Below(1000)));
  for (int i = 0; i < 40; ++i) ds.push_back(INT64_MAX - static_cast<int64_t>(rng.Below(1000)));
  std::vector<Mpz> primes;
  for (uint32_t cls : {1u, 3u, 5u, 7u}) {
    PrimeInClass(p, rng, 128, cls);
    primes.push_back(p);
  }
  PrimeWithTwoPower(p, rng, 128, 60);  // Lucas method for word discriminants
  primes.push_back(p);
  PrimeWithTwoPower(p, rng, 64, 40);
  primes.push_back(p);
  TestBigInt r, P;
  for (Mpz& q : primes) {
    BigIntFromMpz(P, q);
    int tested = 0;
    for (int64_t D : ds) {
      Mpz zD;
      mpz_set_si(zD, D);
      if (mpz_jacobi(zD, q) != 1) continue;
      ++tested;
      SqrtIntModP(r, P, D, nullptr);
      ExpectRoot(r, zD, q);
    }
    EXPECT_GT(tested, 10);
  }
}

TEST(SqrtModP, KnownValues) {
  TestBigInt a, p, r;
  BigIntSetInt(p, 13);
  BigIntSetInt(a, -1);
  BigIntSqrtModP(a, p, nullptr);
  EXPECT_EQ(BigIntToDec(a), "8");
  BigIntSetInt(a, 13);
  BigIntSqrtModP(a, p, nullptr);
  EXPECT_EQ(a->Count, 0);
  BigIntSetInt(p, 3);
  BigIntSetInt(a, 4);
  BigIntSqrtModP(a, p, nullptr);
  EXPECT_EQ(BigIntToDec(a), "1");
  BigIntSetInt(p, 5);
  SqrtIntModP(r, p, -1, nullptr);
  EXPECT_EQ(BigIntToDec(r), "3");
  BigIntSetInt(p, 7);
  SqrtIntModP(r, p, 2, nullptr);
  EXPECT_EQ(BigIntToDec(r), "4");
}

TEST(SqrtModP, MultiplesOfPGiveZero) {
  TestBigInt a, p, r;
  BigIntSetInt(p, 17);
  for (int64_t D : {0L, 17L, -34L, 17L * 1000003L}) {
    BigIntSetInt(r, 5);
    SqrtIntModP(r, p, D, nullptr);
    EXPECT_EQ(r->Count, 0) << D;
    BigIntSetInt(a, D);
    BigIntSqrtModP(a, p, nullptr);
    EXPECT_EQ(a->Count, 0) << D;
  }
}

TEST(SqrtModP, SwitchBetweenLucasAndTonelliShanksFollowsSqrtAux) {
  // 17 - 1 = 2^4: 8*16 - 9*5 > 0 picks the Lucas method while SqrtAux is
  // zero, 2*16 - 9*5 <= 0 picks Tonelli-Shanks once it is known (3^1 = 3).
  TestBigInt a, p, aux;
  BigIntSetInt(p, 17);
  for (int64_t x = 1; x < 17; ++x) {
    Mpz sq;
    mpz_set_si(sq, x * x);
    BigIntSetInt(aux, 0);
    BigIntSetInt(a, x * x);
    BigIntSqrtModP(a, p, aux);
    ExpectRoot(a, sq, Mpz("17"));
    EXPECT_EQ(aux->Count, 0);
    BigIntSetInt(aux, 3);
    BigIntSetInt(a, x * x);
    BigIntSqrtModP(a, p, aux);
    ExpectRoot(a, sq, Mpz("17"));
    EXPECT_EQ(BigIntToDec(aux), "3");
  }
}

TEST(SqrtModP, TonelliShanksFillsSqrtAuxOnceAndReusesIt) {
  TestRandom rng(47);
  Mpz p, z, q, want, za;
  PrimeWithTwoPower(p, rng, 300, 5);
  // least non-residue and its q-th power
  mpz_set_ui(z, 2);
  while (mpz_jacobi(z, p) != -1) mpz_add_ui(z, z, 1);
  mpz_sub_ui(q, p, 1);
  mpz_tdiv_q_2exp(q, q, mpz_scan1(q, 0));
  mpz_powm(want, z, q, p);

  TestBigInt P, aux, a, first, r, rd;
  BigIntFromMpz(P, p);
  mpz_set_ui(za, 1234567);
  mpz_mul(za, za, za);
  BigIntFromMpz(a, za);
  BigIntSqrtModP(a, P, aux);
  ExpectRoot(a, za, p);
  EXPECT_TRUE(BigIntEqualsMpz(aux, want));
  BigIntAssign(first, a);
  BigIntFromMpz(a, za);
  BigIntSqrtModP(a, P, aux);
  EXPECT_TRUE(BigIntEqual(a, first));
  EXPECT_TRUE(BigIntEqualsMpz(aux, want));
  // without a cache: the same root, nothing kept
  BigIntFromMpz(a, za);
  BigIntSqrtModP(a, P, nullptr);
  EXPECT_TRUE(BigIntEqual(a, first));
  // the word form fills an empty cache the same way
  TestBigInt aux2;
  SqrtIntModP(rd, P, 1234567L * 1234567L, aux2);
  EXPECT_TRUE(BigIntEqualsMpz(aux2, want));
  ExpectRoot(rd, za, p);
}

TEST(SqrtModP, BadModuliAndNonSquares) {
  TestBigInt a, p, r;
  for (int64_t bad : {1L, 2L, -7L, 0L, 12L}) {
    BigIntSetInt(p, bad);
    BigIntSetInt(a, 4);
    ExpectTriple([&] { BigIntSqrtModP(a, p, nullptr); }, 21, 7, 1);
    ExpectTriple([&] { SqrtIntModP(r, p, 4, nullptr); }, 21, 8, 1);
  }
  BigIntSetInt(p, 7);
  BigIntSetInt(a, 3);
  ExpectTriple([&] { BigIntSqrtModP(a, p, nullptr); }, 21, 7, 2);
  ExpectTriple([&] { SqrtIntModP(r, p, 3, nullptr); }, 21, 8, 2);
  // a common factor of a composite modulus
  BigIntSetInt(p, 21);
  BigIntSetInt(a, 9);
  ExpectTriple([&] { BigIntSqrtModP(a, p, nullptr); }, 21, 7, 2);
}

TEST(SqrtModP, NonSquareInTheTonelliShanksOrderSearch) {
  TestRandom rng(49);
  Mpz p, zn;
  PrimeWithTwoPower(p, rng, 200, 4);
  mpz_set_ui(zn, 2);
  while (mpz_jacobi(zn, p) != -1) mpz_add_ui(zn, zn, 1);
  TestBigInt P, a, r;
  BigIntFromMpz(P, p);
  BigIntFromMpz(a, zn);
  ExpectTriple([&] { SqrtModP1Mod8(a, P, nullptr); }, 21, 7, 4);
  ExpectTriple([&] { SqrtIntModP1Mod8(r, P, static_cast<int64_t>(mpz_get_ui(zn)), nullptr); }, 21, 8, 4);
}

TEST(SqrtModP, PerfectSquareModuliEndTheNonResidueSearch) {
  TestBigInt a, p, r;
  // 289 = 17^2: the Lucas method of the TBigInt root searches in vain.
  BigIntSetInt(p, 289);
  BigIntSetInt(a, 4);
  ExpectTriple([&] { BigIntSqrtModP(a, p, nullptr); }, 21, 7, 3);
  // 1000003^2 = 9 mod 16: Tonelli-Shanks looks for a non-residue in vain.
  BigIntFromDec(p, "1000006000009");
  BigIntSetInt(a, 4);
  ExpectTriple([&] { BigIntSqrtModP(a, p, nullptr); }, 21, 7, 3);
  ExpectTriple([&] { SqrtIntModP(r, p, 4, nullptr); }, 21, 8, 3);
  // (2^30 + 1)^2 - 1 has 2^31 in it: the Lucas method of the word root.
  BigIntFromDec(p, "1152921506754330625");
  ExpectTriple([&] { SqrtIntModP(r, p, 4, nullptr); }, 21, 8, 3);
}
