// Truncated and floored division, word divisions and exact division,
// checked against GMP: sign rules, error triples, every size path
// (one limb, schoolbook, recursive) and the hard quotient-digit cases.
#include <gmp.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_divbz.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/arith/test_powmod_support.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using kz::test::ExpectRaises;
using kz::test::Mpz;
using kz::test::Same;
using kz::test::TestBigInt;
using kz::test::TestRandom;
using kz::test::LimbShape;

namespace {

::testing::AssertionResult SameDec(const TBigInt* a, const char* dec) {
  Mpz want(dec);
  return Same(a, want.z);
}

// A number of n limbs whose top limb has an odd or an even bit length.
void Shaped(TestRandom& rnd, PBigInt a, int32_t n, LimbShape shape, bool oddBits, bool neg) {
  rnd.BigInt(a, n, shape, false);
  if (n > 0) {
    uint64_t& top = a->Limbs[n - 1];
    int32_t bits = 64 - __builtin_clzll(top);
    if ((bits & 1) != (oddBits ? 1 : 0)) top = bits < 64 ? top | (uint64_t(1) << bits) : top >> 1;
    a->Sign = neg ? 1 : 0;
  }
}

// q, r of BigIntDivMod against mpz_tdiv_qr; the operands stay unchanged.
void CheckDivMod(PBigInt a, PBigInt d) {
  Mpz za = kz::test::ToMpz(a), zd = kz::test::ToMpz(d), q, r;
  mpz_tdiv_qr(q.z, r.z, za.z, zd.z);
  TestBigInt tq, tr;
  const int32_t top = BigIntTempPool.Top;
  BigIntDivMod(tq, tr, a, d);
  EXPECT_EQ(BigIntTempPool.Top, top);
  EXPECT_TRUE(Same(tq, q.z)) << "quotient, a " << a->Count << " d " << d->Count;
  EXPECT_TRUE(Same(tr, r.z)) << "remainder, a " << a->Count << " d " << d->Count;
  EXPECT_TRUE(Same(a, za.z));
  EXPECT_TRUE(Same(d, zd.z));
}

// BigIntMod against mpz_fdiv_r (floored: sign of the modulus).
void CheckMod(PBigInt a, PBigInt m) {
  Mpz za = kz::test::ToMpz(a), zm = kz::test::ToMpz(m), r;
  mpz_fdiv_r(r.z, za.z, zm.z);
  TestBigInt t;
  BigIntAssign(t, a);
  BigIntMod(t, m);
  EXPECT_TRUE(Same(t, r.z)) << "a " << a->Count << " m " << m->Count;
}

// BigIntDivIsExact against mpz_tdiv_qr.
void CheckDivIsExact(PBigInt a, PBigInt b) {
  Mpz za = kz::test::ToMpz(a), zb = kz::test::ToMpz(b), q, r;
  mpz_tdiv_qr(q.z, r.z, za.z, zb.z);
  TestBigInt t;
  BigIntAssign(t, a);
  EXPECT_EQ(BigIntDivIsExact(t, b), mpz_sgn(r.z) == 0);
  EXPECT_TRUE(Same(t, q.z));
}

}  // namespace

TEST(DivMod, SignTable) {
  struct Case {
    const char *a, *d, *q, *r;
  } cases[] = {
      {"7", "-2", "-3", "1"},   {"-7", "2", "-3", "-1"}, {"-7", "-2", "3", "-1"},
      {"-6", "3", "-2", "0"},   {"5", "-5", "-1", "0"},  {"3", "5", "0", "3"},
      {"0", "-9", "0", "0"},    {"-3", "5", "0", "-3"},  {"-5", "-5", "1", "0"},
      // two-limb divisors through the long division
      {"-340282366920938463463374607431768211457", "18446744073709551617",
       "-18446744073709551615", "-2"},
      {"340282366920938463463374607431768211456", "-18446744073709551616",
       "-18446744073709551616", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.d);
    TestBigInt a(c.a), d(c.d), q, r;
    BigIntDivMod(q, r, a, d);
    EXPECT_TRUE(SameDec(q, c.q));
    EXPECT_TRUE(SameDec(r, c.r));
  }
}

TEST(Mod, FlooredSignTable) {
  struct Case {
    const char *a, *m, *r;
  } cases[] = {
      {"-7", "5", "3"},  {"7", "-5", "-3"}, {"-7", "-5", "-2"}, {"-10", "5", "0"},
      {"-3", "5", "2"},  {"3", "-5", "-2"}, {"-3", "-5", "-3"}, {"5", "-5", "0"},
      {"0", "-5", "0"},  {"7", "5", "2"},
      {"-36893488147419103232", "-18446744073709551617", "-18446744073709551615"},
      {"36893488147419103232", "-18446744073709551617", "-2"},
      {"-1", "36893488147419103232", "36893488147419103231"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " mod " + c.m);
    TestBigInt a(c.a), m(c.m);
    BigIntMod(a, m);
    EXPECT_TRUE(SameDec(a, c.r));
  }
}

TEST(DivIsExact, Cases) {
  struct Case {
    const char *a, *b, *q;
    bool exact;
  } cases[] = {
      {"12", "-4", "-3", true}, {"13", "4", "3", false}, {"3", "4", "0", false},
      {"0", "4", "0", true},    {"-4", "4", "-1", true},
      {"-340282366920938463463374607431768211456", "18446744073709551616",
       "-18446744073709551616", true},
      {"340282366920938463463374607431768211457", "18446744073709551617",
       "18446744073709551615", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    TestBigInt a(c.a), b(c.b);
    EXPECT_EQ(BigIntDivIsExact(a, b), c.exact);
    EXPECT_TRUE(SameDec(a, c.q));
  }
}

TEST(WordDivision, Cases) {
  {
    TestBigInt a("-7");
    EXPECT_EQ(BigIntDivModInt(a, -2), -1);
    EXPECT_TRUE(SameDec(a, "3"));
  }
  {
    TestBigInt a("1");
    EXPECT_EQ(BigIntDivModInt(a, 2), 1);
    EXPECT_TRUE(SameDec(a, "0"));
  }
  {
    TestBigInt a("-18446744073709551616");  // -2^64 by -2^63
    EXPECT_EQ(BigIntDivModInt(a, INT64_MIN), 0);
    EXPECT_TRUE(SameDec(a, "2"));
  }
  {
    TestBigInt a("-3");  // quotient 0, remainder keeps the dividend's sign
    EXPECT_EQ(BigIntDivModInt(a, 5), -3);
    EXPECT_TRUE(SameDec(a, "0"));
  }
  {
    TestBigInt a("-9");
    BigIntDivWord(a, 4);
    EXPECT_TRUE(SameDec(a, "-2"));
    TestBigInt b("-3");
    BigIntDivWord(b, 4);
    EXPECT_TRUE(SameDec(b, "0"));
    TestBigInt c("18446744073709551616");
    BigIntDivWord(c, 2);
    EXPECT_TRUE(SameDec(c, "9223372036854775808"));
  }
  {
    TestBigInt a("36893488147419103232");
    EXPECT_TRUE(BigIntDivWordIsExact(a, 4));
    EXPECT_TRUE(SameDec(a, "9223372036854775808"));
    TestBigInt b("-5");
    EXPECT_FALSE(BigIntDivWordIsExact(b, 7));
    EXPECT_TRUE(SameDec(b, "0"));
  }
  {
    TestBigInt a("-1"), b("-4"), c("-30");
    EXPECT_EQ(BigIntModWord(a, 10), 9u);
    EXPECT_EQ(BigIntMod3(b), 2);
    EXPECT_EQ(BigIntMod3(c), 0);
    TestBigInt z;
    EXPECT_EQ(BigIntModWord(z, 7), 0u);
    EXPECT_EQ(BigIntMod3(z), 0);
  }
}

TEST(DivExactWord, Cases) {
  struct Case {
    const char* a;
    uint64_t d, dinv;
    const char* q;
  } cases[] = {
      {"48", 12, 0, "4"},
      {"48", 12, 0xAAAAAAAAAAAAAAAB, "4"},  // the inverse of the odd part 3
      {"-36893488147419103230", 2, 0, "-18446744073709551615"},
      {"-36893488147419103230", 1, 0, "-36893488147419103230"},
      {"0", 6, 0, "0"},
      {"1267650600228229401496703205376", 1024, 0, "1237940039285380274899124224"},
      {"340282366920938463463374607431768211455", ~uint64_t(0), 0, "18446744073709551617"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::to_string(c.d));
    TestBigInt a(c.a);
    BigIntDivExactWord(a, c.d, c.dinv);
    EXPECT_TRUE(SameDec(a, c.q));
  }
}

TEST(Division, ZeroDivisorsRaise) {
  TestBigInt a("12345678901234567890123"), z, q, r;
  ExpectRaises([&] { BigIntDivMod(q, r, a, z); }, 10, 26, 1);
  ExpectRaises([&] { BigIntDivIsExact(a, z); }, 10, 4, 1);
  ExpectRaises([&] { BigIntMod(a, z); }, 10, 17, 1);
  ExpectRaises([&] { BigIntDivModInt(a, 0); }, 10, 7, 1);
  ExpectRaises([&] { BigIntDivWord(a, 0); }, 10, 8, 1);
  ExpectRaises([&] { BigIntDivExactWord(a, 0, 0); }, 10, 5, 1);
  ExpectRaises([&] { BigIntModWord(a, 0); }, 10, 18, 1);
  ExpectRaises([&] { BigIntDivRemBZ(q, r, a, z); }, 10, 1, 1);
  ExpectRaises([&] { BigIntModBZ(r, a, z); }, 10, 41, 1);
  // A zero dividend does not hide the check.
  ExpectRaises([&] { BigIntDivMod(q, r, z, z); }, 10, 26, 1);
  ExpectRaises([&] { BigIntMod(z, z); }, 10, 17, 1);
  EXPECT_TRUE(SameDec(a, "12345678901234567890123"));
  // A quotient that comes out 0: the power of two of the divisor already
  // shifts every bit out.
  TestBigInt tiny("3");
  ExpectRaises([&] { BigIntDivExactWord(tiny, 12, 0); }, 10, 5, 2);
}

// Random operands of every size class against GMP: one-limb divisors,
// schoolbook, and both sides of the recursive-division switch (divisor and
// count difference each at 97, 98, 99), divisors with odd and even bit
// lengths, dividends two to five times as long.
TEST(Division, RandomSizesAgainstGmp) {
  TestRandom rnd(8086);
  const int32_t dsizes[] = {1, 2, 3, 5, 17, 60, 97, 98, 99, 196, 200};
  const LimbShape shapes[] = {LimbShape::Random, LimbShape::AllOnes, LimbShape::Sparse};
  for (int32_t dn : dsizes) {
    std::vector<int32_t> extras = {0, 1, 2, 40, 97, 98, 99, 300};
    for (int f = 2; f <= 5; f++) extras.push_back((f - 1) * dn);
    for (int32_t extra : extras) {
      for (int k = 0; k < 3; k++) {
        TestBigInt a, d;
        const bool oddBits = (k + extra) & 1;
        Shaped(rnd, d, dn, shapes[k], oddBits, (rnd.Word() & 1) != 0);
        Shaped(rnd, a, dn + extra, shapes[(k + 1) % 3], !oddBits, (rnd.Word() & 1) != 0);
        SCOPED_TRACE(testing::Message() << "dn " << dn << " an " << dn + extra << " k " << k);
        CheckDivMod(a, d);
        CheckMod(a, d);
        CheckDivIsExact(a, d);
      }
    }
  }
}

// Dividends built to hit the hard quotient digits: top limbs equal to the
// divisor's (the estimate's u2 = d1 case and the capped block quotient),
// all-ones limbs, d*B^k - 1, and exact multiples (remainder 0).
TEST(Division, HardQuotientDigits) {
  TestRandom rnd(99);
  const int32_t dsizes[] = {2, 3, 8, 97, 98, 99, 130, 196};
  for (int32_t dn : dsizes) {
    const int32_t ks[] = {1, 2, 97, 98, 150, 2 * dn};
    for (int32_t k : ks) {
      TestBigInt d, a, t;
      rnd.BigInt(d, dn, LimbShape::Random);
      d->Limbs[dn - 1] |= uint64_t(1) << 63;  // normalised: every digit estimate is hard
      SCOPED_TRACE(testing::Message() << "dn " << dn << " k " << k);
      // d*B^k - 1: every quotient limb all ones but the last.
      BigIntShl3(a, d, (uint32_t)(64 * k));
      BigIntDec(a);
      CheckDivMod(a, d);
      CheckMod(a, d);
      // d*B^k + B^k - 1: the top dn limbs of a equal d's, the rest all ones.
      BigIntShl3(a, d, (uint32_t)(64 * k));
      for (int32_t i = 0; i < k; i++) a->Limbs[i] = ~uint64_t(0);
      CheckDivMod(a, d);
      CheckMod(a, d);
      // top limb of a equal to d's top limb, next limbs random
      rnd.BigInt(a, dn + k, LimbShape::Random);
      a->Limbs[dn + k - 1] = d->Limbs[dn - 1];
      CheckDivMod(a, d);
      // an exact multiple, negative
      rnd.BigInt(t, k, LimbShape::AllOnes);
      BigIntMul(a, d, t);
      a->Sign = 1;
      CheckDivIsExact(a, d);
      CheckMod(a, d);
      // all-ones over all-ones
      TestBigInt ones, onesd;
      rnd.BigInt(ones, dn + k, LimbShape::AllOnes);
      rnd.BigInt(onesd, dn, LimbShape::AllOnes);
      CheckDivMod(ones, onesd);
    }
  }
}

// Every quotient with a one-limb divisor, over the lengths that pick each
// remainder method, and the word routines, against GMP.
TEST(Division, WordDivisorsAgainstGmp) {
  TestRandom rnd(5);
  std::vector<uint64_t> divisors = {1,
                                    3,
                                    10,
                                    (uint64_t(1) << 62) - 1,
                                    uint64_t(1) << 62,
                                    (uint64_t(1) << 63) - 1,
                                    uint64_t(1) << 63,
                                    ~uint64_t(0)};
  for (int s = 1; s < 64; s += 7) divisors.push_back(uint64_t(1) << s);
  const int32_t lengths[] = {1, 2, 3, 9, 10, 23, 24, 25, 40};
  for (uint64_t w : divisors) {
    for (int32_t n : lengths) {
      for (int k = 0; k < 2; k++) {
        TestBigInt a, d;
        rnd.BigInt(a, n, k ? LimbShape::AllOnes : LimbShape::Random, true);
        BigIntSetWord(d, w);
        if (rnd.Word() & 1) d->Sign = 1;
        SCOPED_TRACE(testing::Message() << "w " << w << " n " << n);
        CheckDivMod(a, d);
        CheckMod(a, d);
        CheckDivIsExact(a, d);
        Mpz za = kz::test::ToMpz(a), q, r;
        mpz_fdiv_r_ui(r.z, za.z, w);
        EXPECT_EQ(BigIntModWord(a, w), mpz_get_ui(r.z));
        EXPECT_EQ(BigIntMod3(a), (int32_t)mpz_fdiv_ui(za.z, 3));
        // truncated word quotients
        mpz_tdiv_qr_ui(q.z, r.z, za.z, w);
        TestBigInt t;
        BigIntAssign(t, a);
        BigIntDivWord(t, w);
        EXPECT_TRUE(Same(t, q.z));
        BigIntAssign(t, a);
        EXPECT_EQ(BigIntDivWordIsExact(t, w), mpz_sgn(r.z) == 0);
        EXPECT_TRUE(Same(t, q.z));
        if (w <= (uint64_t(1) << 63)) {
          // signed divisors, -2^63 included
          const int64_t sd = w == (uint64_t(1) << 63) ? INT64_MIN
                             : d->Sign                 ? -(int64_t)w
                                                       : (int64_t)w;
          Mpz zd;
          mpz_set_si(zd.z, sd);
          mpz_tdiv_qr(q.z, r.z, za.z, zd.z);
          BigIntAssign(t, a);
          EXPECT_EQ(BigIntDivModInt(t, sd), mpz_get_si(r.z));
          EXPECT_TRUE(Same(t, q.z));
        }
        // exact division of a multiple of w, with and without the inverse
        Mpz m;
        mpz_mul_ui(m.z, za.z, w);
        TestBigInt e;
        kz::test::BigIntFromMpz(e, m.z);
        BigIntDivExactWord(e, w, 0);
        mpz_divexact_ui(q.z, m.z, w);
        EXPECT_TRUE(Same(e, q.z));
      }
    }
  }
}

// QuotientEstimate: the 3-by-2 digit, exact or one too large, never too small.
TEST(QuotientEstimate, WithinOneOfTheTrueDigit) {
  TestRandom rnd(17);
  for (int i = 0; i < 20000; i++) {
    uint64_t d1 = rnd.Word() | (uint64_t(1) << 63), d0 = rnd.Word();
    uint64_t u[3];
    u[2] = (i % 4 == 0) ? d1 : rnd.Below(d1);  // u2 = d1 in a quarter of the cases
    u[1] = (i % 8 == 0) ? ~uint64_t(0) : rnd.Word();
    u[0] = rnd.Word();
    if (u[2] == d1 && (i % 16) == 4) u[1] = d0 - 1 + (d0 == 0);
    // True digit: floor(u / (d1 d0 + 1 limb below)) lies in [floor(u/(D+1)), floor(u/D)].
    Mpz U, D, q, qlo;
    kz::test::LimbsToMpz(U.z, u, 3);
    uint64_t dv[2] = {d0, d1};
    kz::test::LimbsToMpz(D.z, dv, 2);
    mpz_fdiv_q(q.z, U.z, D.z);
    if (mpz_sizeinbase(q.z, 2) > 64) continue;  // the digit must fit a word
    const uint64_t est = QuotientEstimate(u + 2, d0, d1);
    EXPECT_EQ(est, mpz_get_ui(q.z)) << i;
  }
}

// The remainder by the modulus held in the Barrett cache equals the
// remainder by division, for negative dividends and dividends longer than
// twice the modulus.
TEST(Mod, BarrettCacheGivesTheSameValues) {
  TestRandom rnd(31);
  const int32_t msizes[] = {2, 7, 98, 130};
  for (int32_t mn : msizes) {
    TestBigInt m;
    rnd.BigInt(m, mn, LimbShape::Random);
    BarrettCacheSet(m);
    const int32_t asizes[] = {1, mn - 1, mn, mn + 1, 2 * mn, 2 * mn + 1, 3 * mn + 5};
    for (int32_t an : asizes) {
      for (int neg = 0; neg < 2; neg++) {
        TestBigInt a;
        rnd.BigInt(a, an, LimbShape::Random);
        if (neg) a->Sign = 1;
        SCOPED_TRACE(testing::Message() << "m " << mn << " a " << an << " neg " << neg);
        CheckMod(a, m);
        // the same modulus in another record, and its negative (not cached)
        TestBigInt m2;
        BigIntAssign(m2, m);
        CheckMod(a, m2);
        m2->Sign = 1;
        CheckMod(a, m2);
      }
    }
    BarrettCacheClear();
    TestBigInt a;
    rnd.BigInt(a, 2 * mn + 3, LimbShape::AllOnes, true);
    CheckMod(a, m);
  }
}

// BigIntModNorm and the schoolbook entry points on a normalised divisor.
TEST(Division, NormalisedEntryPoints) {
  TestRandom rnd(3);
  for (int32_t dn : {1, 2, 5, 40}) {
    for (int32_t extra : {-1, 0, 1, 7}) {
      TestBigInt d, r;
      rnd.BigInt(d, dn, LimbShape::Random);
      d->Limbs[dn - 1] |= uint64_t(1) << 63;
      if (dn + extra <= 0) continue;
      rnd.BigInt(r, dn + extra, LimbShape::Random);
      Mpz zr = kz::test::ToMpz(r), zd = kz::test::ToMpz(d), q, rem;
      mpz_tdiv_qr(q.z, rem.z, zr.z, zd.z);
      SCOPED_TRACE(testing::Message() << "dn " << dn << " extra " << extra);
      TestBigInt t;
      BigIntAssign(t, r);
      BigIntModNorm(t, d);
      EXPECT_TRUE(Same(t, rem.z));
      if (dn >= 2 && extra >= 0) {
        TestBigInt tq;
        BigIntAssign(t, r);
        BigIntDivRemSchool(tq, t, d);
        EXPECT_TRUE(Same(t, rem.z));
        EXPECT_TRUE(Same(tq, q.z));
        BigIntAssign(t, r);
        BigIntModSchool(t, d);
        EXPECT_TRUE(Same(t, rem.z));
      }
    }
  }
  TestBigInt d, r;
  rnd.BigInt(d, 3, LimbShape::Random);
  d->Limbs[2] |= uint64_t(1) << 63;
  BigIntAssign(r, d);
  BigIntModNorm(r, d);
  EXPECT_TRUE(SameDec(r, "0"));
}
