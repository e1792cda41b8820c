// Modular powering, Montgomery and Barrett reduction and the Barrett cache,
// checked against GMP.
#include <gmp.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/arith/test_powmod_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// b^e mod m with the given method, checked against mpz_powm; the pool is
// balanced afterwards.
void CheckPow(mpz_t b, mpz_t e, mpz_t m, int32_t method, const char* what) {
  Num nb(b), ne(e), nm(m);
  const int32_t top = BigIntTempPool.Top;
  BigIntPowMod(nb.p(), ne.p(), nm.p(), method);
  EXPECT_EQ(BigIntTempPool.Top, top);
  Mpz want;
  mpz_powm(want, b, e, m);
  EXPECT_TRUE(Same(nb.p(), want)) << what << " method " << method << " m bits " << mpz_sizeinbase(m, 2)
                                  << " e bits " << mpz_sizeinbase(e, 2);
  Mpz ee = ToMpz(ne.p()), mm = ToMpz(nm.p());
  EXPECT_EQ(mpz_cmp(ee, e), 0);
  EXPECT_EQ(mpz_cmp(mm, m), 0);
}

void CheckAllMethods(mpz_t b, mpz_t e, mpz_t m, const char* what) {
  for (int32_t method : {0, 1, 2, 3}) CheckPow(b, e, m, method, what);
}

}  // namespace

TEST(PowWindowSize, TableBoundariesAndErrors) {
  struct Case {
    int32_t bits, w;
  };
  const Case cases[] = {{1, 1},     {7, 1},     {8, 2},     {25, 2},    {26, 3},     {81, 3},    {82, 4},
                        {241, 4},   {242, 5},   {673, 5},   {674, 6},   {1793, 6},   {1794, 7},  {4609, 7},
                        {4610, 8},  {11521, 8}, {11522, 9}, {28161, 9}, {28162, 10}, {1 << 30, 10}};
  for (const Case& c : cases) EXPECT_EQ(PowWindowSize(c.bits, 10), c.w) << c.bits;
  EXPECT_EQ(PowWindowSize(30000, 4), 4);
  EXPECT_EQ(PowWindowSize(100, 1), 1);
  ExpectRaises([] { PowWindowSize(0, 10); }, 10, 50, 1);
  ExpectRaises([] { PowWindowSize(5, 11); }, 10, 50, 1);
  ExpectRaises([] { PowWindowSize(5, 0); }, 10, 50, 1);
}

TEST(BigIntPowModMethod, RuleBySizeAndParity) {
  Rand r(3);
  struct Case {
    int limbs;
    bool odd;
    int32_t method;
  };
  const Case cases[] = {{1, true, 1},    {5, true, 1},    {6, true, 2},    {6, false, 1},   {98, false, 1},
                        {99, false, 3},  {99, true, 2},   {112, true, 2},  {112, false, 3}, {113, true, 3},
                        {113, false, 3}, {300, true, 3}};
  Mpz m;
  for (const Case& c : cases) {
    r.Modulus(m, c.limbs, c.odd);
    Num nm(m);
    EXPECT_EQ(BigIntPowModMethod(nm.p()), c.method) << c.limbs << (c.odd ? " odd" : " even");
  }
}

TEST(BigIntPowMod, TrivialCasesAndErrors) {
  struct Case {
    long b, e, m, want;
  };
  const Case cases[] = {{5, 3, 1, 0}, {-5, 0, 1, 0},  {0, 0, 7, 1},  {-9, 0, 7, 1},   {-2, 3, 7, 6},  {0, 5, 7, 0},
                        {1, 9, 7, 1}, {8, 9, 7, 1},   {-1, 3, 7, 6}, {-1, 4, 7, 1},   {3, 1, 7, 3},   {10, 1, 7, 3},
                        {7, 2, 7, 0}, {2, 10, 1000, 24}, {-7, 1, 7, 0}, {3, 2, 2, 1}};
  for (const Case& c : cases) {
    for (int32_t method : {0, 1, 2, 3, 9}) {
      Num b(c.b), e(c.e), m(c.m);
      BigIntPowMod(b.p(), e.p(), m.p(), method);
      Mpz want(c.want);
      EXPECT_TRUE(Same(b.p(), want)) << c.b << "^" << c.e << " mod " << c.m << " method " << method;
      Num bw(c.b);
      BigIntPowModWord(bw.p(), static_cast<uint64_t>(c.e), m.p(), method);
      EXPECT_TRUE(Same(bw.p(), want)) << "word " << c.b << "^" << c.e << " mod " << c.m;
    }
  }
  ExpectRaises(
      [] {
        Num b(2), e(-1), m(7);
        BigIntPowMod(b.p(), e.p(), m.p(), PowModChoose);
      },
      10, 21, 1);
  for (long mv : {0L, -7L}) {
    ExpectRaises(
        [mv] {
          Num b(2), e(3), m(mv);
          BigIntPowMod(b.p(), e.p(), m.p(), PowModChoose);
        },
        10, 21, 2);
    ExpectRaises(
        [mv] {
          Num b(2), m(mv);
          BigIntPowModWord(b.p(), 3, m.p(), PowModChoose);
        },
        10, 22, 1);
  }
}

TEST(BigIntPowMod, EngineSwitchSizesAllMethodsAgree) {
  // Moduli on both sides of each engine switch, odd and even, with exponents
  // on both sides of the window-width switches; each engine forced in turn.
  Rand r(41);
  Mpz m, b, e;
  for (int limbs : {1, 2, 5, 6, 98, 99, 112, 113}) {
    for (bool odd : {true, false}) {
      r.Modulus(m, limbs, odd);
      for (unsigned ebits : {2u, 7u, 8u, 25u, 26u, 300u}) {
        r.Bits(e, ebits);
        r.Bits(b, 64 * limbs + 30);  // longer than m: reduced first
        if (ebits == 25) mpz_neg(b, b);
        CheckAllMethods(b, e, m, "switch sizes");
      }
    }
  }
}

TEST(BigIntPowMod, LargestWindowsAndFullExponents) {
  Rand r(43);
  Mpz m, b, e;
  // Window widths 9 and 10 on small moduli of each engine's shape.
  for (int limbs : {1, 3, 6}) {
    for (bool odd : {true, false}) {
      r.Modulus(m, limbs, odd);
      for (unsigned ebits : {28161u, 28162u}) {
        r.Bits(e, ebits);
        mpz_urandomm(b, r.s, m);
        CheckAllMethods(b, e, m, "wide window");
      }
    }
  }
  // Full-size exponents, and a shorter one where the products are large.
  for (int limbs : {16, 40, 113}) {
    r.Modulus(m, limbs, true);
    mpz_urandomm(b, r.s, m);
    r.Bits(e, limbs > 100 ? 1500 : 64 * limbs);
    CheckAllMethods(b, e, m, "full exponent");
    mpz_clrbit(m, 0);
    CheckPow(b, e, m, 0, "full exponent even");
  }
}

TEST(BigIntPowMod, SpecialBasesAndExponents) {
  Rand r(47);
  Mpz m, b, e;
  for (int limbs : {6, 113}) {
    r.Modulus(m, limbs, true);
    // b = m - 1, b = m + 1, b = 2, exponents with all bits set and a lone
    // top bit (long runs of squarings).
    mpz_sub_ui(b, m, 1);
    mpz_set_ui(e, 1);
    mpz_mul_2exp(e, e, 700);
    mpz_sub_ui(e, e, 1);
    CheckAllMethods(b, e, m, "m-1, all ones");
    mpz_add_ui(b, m, 1);
    mpz_add_ui(e, e, 1);
    CheckAllMethods(b, e, m, "m+1, power of two");
    mpz_set_ui(b, 2);
    mpz_add_ui(e, e, 3);
    CheckAllMethods(b, e, m, "2");
    mpz_set_ui(b, 0xFFFFFFFFFFFFFFFFull);
    mpz_set_ui(e, 5);
    CheckAllMethods(b, e, m, "one-limb base, binary scan");
  }
}

TEST(BigIntPowMod, WordExponentAndAliasing) {
  Rand r(53);
  Mpz m, b, e, want;
  for (int limbs : {1, 6, 113}) {
    r.Modulus(m, limbs, limbs != 1);
    mpz_urandomm(b, r.s, m);
    for (uint64_t ew : {2ull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000001ull}) {
      Num nb(b), nm(m);
      BigIntPowModWord(nb.p(), ew, nm.p(), PowModChoose);
      mpz_powm_ui(want, b, ew, m);
      EXPECT_TRUE(Same(nb.p(), want)) << limbs << " " << ew;
    }
    // b^b mod m and b^e mod b in place.
    Num x(b), mm(m);
    BigIntPowMod(x.p(), x.p(), mm.p(), PowModChoose);
    mpz_powm(want, b, b, m);
    EXPECT_TRUE(Same(x.p(), want));
    Num y(m), ee(5);
    BigIntPowMod(y.p(), ee.p(), y.p(), PowModChoose);
    EXPECT_EQ(y.v.Count, 0);
  }
}

TEST(BarrettReduce, AgainstFloorDivision) {
  Rand r(59);
  Mpz m, a, want, q;
  for (int limbs : {1, 2, 3, 17, 98, 130}) {
    r.Modulus(m, limbs, limbs % 2 == 1);
    if (limbs == 1) mpz_set_ui(m, 3);
    Num nm(m), mu;
    BigIntBarrettInit(mu.p(), nm.p());
    // mu = floor(B^(2n) / m)
    mpz_set_ui(q, 1);
    mpz_mul_2exp(q, q, 128 * mpz_size(m));
    mpz_fdiv_q(q, q, m);
    EXPECT_TRUE(Same(mu.p(), q));
    for (unsigned bits : {1u, 64u * limbs - 1, 64u * limbs + 5, 128u * limbs, 128u * limbs + 64, 300u * limbs + 7,
                          700u * limbs}) {
      for (int sign : {1, -1}) {
        r.Bits(a, bits);
        if (sign < 0) mpz_neg(a, a);
        Num na(a);
        const int32_t top = BigIntTempPool.Top;
        BigIntBarrettReduce(na.p(), nm.p(), mu.p());
        EXPECT_EQ(BigIntTempPool.Top, top);
        mpz_fdiv_r(want, a, m);
        EXPECT_TRUE(Same(na.p(), want)) << limbs << " limbs, a bits " << bits << " sign " << sign;
      }
    }
    // Multiples of m (with both signs), m itself and m - 1.
    for (long k : {1L, -1L, 12345L, -98765L}) {
      mpz_mul_si(a, m, k);
      mpz_mul_2exp(want, m, 64 * limbs);
      if (k > 1000) mpz_mul(a, a, want);
      Num na(a);
      BigIntBarrettReduce(na.p(), nm.p(), mu.p());
      EXPECT_EQ(na.v.Count, 0) << k;
      EXPECT_EQ(na.v.Sign, 0) << k;
    }
    mpz_sub_ui(a, m, 1);
    mpz_neg(a, a);
    Num na(a);
    BigIntBarrettReduce(na.p(), nm.p(), mu.p());
    EXPECT_TRUE(Same(na.p(), 1L));
  }
  for (long mv : {2L, 1L, 0L, -5L}) {
    ExpectRaises(
        [mv] {
          Num mu, m(mv);
          BigIntBarrettInit(mu.p(), m.p());
        },
        10, 24, 1);
  }
}

TEST(MontReduce, LazyResultIsCongruent) {
  Rand r(61);
  Mpz m, a, want, got, binv, bn;
  for (int limbs : {1, 2, 6, 40, 112}) {
    r.Modulus(m, limbs, true);
    Num nm(m);
    const uint64_t minv = 0 - WordInverse2Adic(mpz_getlimbn(m.z, 0));
    mpz_set_ui(bn, 1);
    mpz_mul_2exp(bn, bn, 64 * limbs);
    ASSERT_TRUE(mpz_invert(binv, bn, m));
    for (int i = 0; i < 20; ++i) {
      // Up to m * B^n, and up to B^(2n) (products of lazy residues).
      if (i % 2)
        mpz_urandomm(a, r.s, m), mpz_mul(a, a, bn);
      else
        r.Bits(a, 128 * limbs - (i % 7));
      if (i == 0) mpz_set_ui(a, 0);
      if (i == 2) mpz_mul_2exp(a, bn, 64 * limbs), mpz_sub_ui(a, a, 1);  // B^(2n) - 1
      Num na(a);
      BigIntMontReduce(na.p(), nm.p(), minv);
      ASSERT_LE(na.v.Count, limbs);
      if (na.v.Count > 0) {
        ASSERT_NE(na.v.Limbs[na.v.Count - 1], 0u);
      }
      Mpz g = ToMpz(na.p());
      mpz_mul(want, a, binv);
      mpz_sub(got, g, want);
      EXPECT_TRUE(mpz_divisible_p(got, m)) << limbs << " " << i;
    }
  }
}

// The hold caches only a non-negative number of BarrettMinLimbs limbs or
// more, and empties the cache when released or left by an exception; a hold
// inside another of the same number leaves the cache set.
TEST(BarrettCache, HoldBySizeAndSign) {
  Rand r(68);
  struct Case {
    int Limbs;
    bool Negative;
    bool Held;
  };
  for (const Case c : {Case{BarrettMinLimbs - 1, false, false}, Case{BarrettMinLimbs, false, true},
                       Case{BarrettMinLimbs, true, false}}) {
    Mpz m;
    r.Modulus(m, c.Limbs, true);
    if (c.Negative) mpz_neg(m, m);
    Num nm(m);
    try {
      TBarrettHold Hold(nm.p());
      EXPECT_EQ(BarrettModulus->Count, c.Held ? c.Limbs : 0) << c.Limbs << " " << c.Negative;
      throw EKZ();
    } catch (const EKZ&) {
    }
    EXPECT_EQ(BarrettModulus->Count, 0);
    TBarrettHold Hold(nm.p());
    Hold.Release();
    EXPECT_EQ(BarrettModulus->Count, 0);
    // A hold of the number the cache holds already (a test under the job's
    // hold of N) leaves the cache to the outer hold.
    {
      TBarrettHold Outer(nm.p());
      { TBarrettHold Inner(nm.p()); }
      EXPECT_EQ(BarrettModulus->Count, c.Held ? c.Limbs : 0) << c.Limbs << " " << c.Negative;
    }
    EXPECT_EQ(BarrettModulus->Count, 0);
  }
}

TEST(BarrettCache, SetClearAndFailedSet) {
  Rand r(67);
  Mpz m, m2, a, want;
  r.Modulus(m, 100, true);
  Num nm(m);
  BarrettCacheSet(nm.p());
  {
    Mpz cm = ToMpz(BarrettModulus);
    EXPECT_EQ(mpz_cmp(cm, m), 0);
    Num mu;
    BigIntBarrettInit(mu.p(), nm.p());
    Mpz want_mu = ToMpz(mu.p()), got_mu = ToMpz(BarrettMu);
    EXPECT_EQ(mpz_cmp(want_mu, got_mu), 0);
  }
  // Reductions by the cached modulus agree with floor division, also for
  // negative values and values longer than twice the modulus.
  for (unsigned bits : {6500u, 12800u, 12900u, 30000u}) {
    for (int sign : {1, -1}) {
      r.Bits(a, bits);
      if (sign < 0) mpz_neg(a, a);
      Num na(a);
      BigIntMod(na.p(), nm.p());
      mpz_fdiv_r(want, a, m);
      EXPECT_TRUE(Same(na.p(), want)) << bits << " " << sign;
    }
  }
  // A failed set raises and leaves the cached pair as it was.
  Num two(2);
  ExpectRaises([&two] { BarrettCacheSet(two.p()); }, 10, 24, 1);
  {
    Mpz cm = ToMpz(BarrettModulus);
    EXPECT_EQ(mpz_cmp(cm, m), 0);
    Num mu;
    BigIntBarrettInit(mu.p(), nm.p());
    Mpz want_mu = ToMpz(mu.p()), got_mu = ToMpz(BarrettMu);
    EXPECT_EQ(mpz_cmp(want_mu, got_mu), 0);
  }
  // Setting again replaces both records.
  r.Modulus(m2, 120, false);
  Num nm2(m2);
  BarrettCacheSet(nm2.p());
  {
    Mpz cm = ToMpz(BarrettModulus);
    EXPECT_EQ(mpz_cmp(cm, m2), 0);
    EXPECT_EQ(BarrettMu->Count, 121);
  }
  BarrettCacheClear();
  EXPECT_EQ(BarrettModulus->Count, 0);
  EXPECT_EQ(BarrettMu->Count, 0);
  EXPECT_EQ(BarrettModulus->Capacity, 0);
  r.Bits(a, 20000);
  mpz_neg(a, a);
  Num na(a);
  BigIntMod(na.p(), nm2.p());
  mpz_fdiv_r(want, a, m2);
  EXPECT_TRUE(Same(na.p(), want));
}
