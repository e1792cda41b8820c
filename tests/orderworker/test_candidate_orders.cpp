// The sieve of the candidate orders, the common-factor step, the acceptance
// test and the side choice, and Cornacchia's step, against GMP and PARI/GP.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "arith/probable_prime.h"
#include "curveworker/runtime/kz64_globals.h"
#include "orderworker/candidate_orders.h"
#include "tests/orderworker/order_task_support.h"
#include "tests/support/gmp_support.h"

namespace kz {
namespace {

using test::Mpz;
using test::TestBigInt;
using test::TestRandom;
using test::TTaskFixture;

Mpz M(const TestBigInt& a) { return test::ToMpz(&a.v); }

// x with every factor 2 and every factor from the first L primes removed,
// and the removed part.
void SmoothSplit(mpz_ptr Cofactor, mpz_ptr Part, mpz_srcptr x, const std::vector<uint32_t>& Primes) {
  mpz_set(Cofactor, x);
  mpz_set_ui(Part, 1);
  for (uint32_t p : Primes)
    while (mpz_sgn(Cofactor) != 0 && mpz_divisible_ui_p(Cofactor, p)) {
      mpz_divexact_ui(Cofactor, Cofactor, p);
      mpz_mul_ui(Part, Part, p);
    }
}

TEST(DivideOutPrime, RemovesEveryPowerIntoThePart) {
  TestRandom Rng(3);
  for (uint64_t p : {3ull, 5ull, 65521ull, 4294967291ull, 0xFFFFFFFFFFFFFFC5ull}) {
    for (int k = 0; k < 5; ++k) {
      TestBigInt X, Part, m;
      Rng.BigInt(m, 1 + static_cast<int32_t>(Rng.Below(6)), test::LimbShape::Random);
      Mpz x = M(m), pz;
      if (mpz_divisible_ui_p(x, p)) mpz_add_ui(x, x, 1);
      const Mpz Cofactor = x;
      mpz_set_ui(pz, p);
      for (int i = 0; i < k; ++i) mpz_mul(x, x, pz);
      test::BigIntFromMpz(X, x);
      BigIntSetWord(Part, 7);
      EXPECT_EQ(DivideOutPrime(X, Part, p), k > 0);
      EXPECT_TRUE(test::BigIntEqualsMpz(X, Cofactor));
      mpz_pow_ui(pz, pz, static_cast<unsigned long>(k));
      mpz_mul_ui(pz, pz, 7);
      EXPECT_TRUE(test::BigIntEqualsMpz(Part, pz));
      EXPECT_EQ(test::BigIntInvariantError(X), "");
    }
  }
  // A zero X and a power of p down to 1.
  TestBigInt X, Part;
  BigIntSetOne(Part);
  EXPECT_FALSE(DivideOutPrime(X, Part, 3));
  BigIntSetWord(X, 243);
  EXPECT_TRUE(DivideOutPrime(X, Part, 3));
  EXPECT_EQ(BigIntCompareWord(X, 1), 0);
  EXPECT_EQ(BigIntCompareWord(Part, 243), 0);
}

TEST(PrimeTableProblem, RejectsTablesThatCannotBeUsed) {
  Mpz N("1000003");
  const std::vector<TPrimeResidue> Good = test::MakePrimeTable(N, 20);
  const uint64_t Size = Good.size() * sizeof(TPrimeResidue);
  EXPECT_EQ(PrimeTableProblem(Good.data(), Size), nullptr);
  EXPECT_EQ(PrimeTableProblem(Good.data(), Size + 5), nullptr);
  EXPECT_NE(PrimeTableProblem(Good.data(), Size - 8), nullptr);  // last entry outside
  EXPECT_NE(PrimeTableProblem(Good.data(), 4), nullptr);
  const struct {
    const char* Name;
    int32_t Index;
    TPrimeResidue Entry;
    bool Usable;
  } Cases[] = {
      {"prime 0", 7, {0, 0}, false},          {"prime 1", 7, {1, 0}, false},
      {"even prime", 7, {4, 1}, false},       {"residue = prime", 7, {17, 17}, false},
      {"entry 1 is never read", 1, {0, 9}, true}, {"odd non-prime", 7, {9, 2}, true},
      {"last index negative", 0, {0, 0x80000000u}, false},
      {"last index 0", 0, {0, 0}, true},      {"last index 1", 0, {0, 1}, true},
  };
  for (const auto& C : Cases) {
    std::vector<TPrimeResidue> T = Good;
    T[static_cast<size_t>(C.Index)] = C.Entry;
    EXPECT_EQ(PrimeTableProblem(T.data(), Size) == nullptr, C.Usable) << C.Name;
  }
  // A long table is checked in blocks: a bad entry at the first and last
  // place of a block, deep inside and at the last index is still found, and
  // the message names the first fault.
  const std::vector<TPrimeResidue> Long = test::MakePrimeTable(N, 10000);
  const uint64_t LongSize = Long.size() * sizeof(TPrimeResidue);
  EXPECT_EQ(PrimeTableProblem(Long.data(), LongSize), nullptr);
  for (size_t At : {size_t(4097), size_t(4098), size_t(8193), size_t(7777), Long.size() - 1}) {
    std::vector<TPrimeResidue> T = Long;
    T[At].Residue = T[At].Prime;
    EXPECT_STREQ(PrimeTableProblem(T.data(), LongSize), "residue not below its prime") << At;
    T[At - 1].Prime = 6;
    EXPECT_STREQ(PrimeTableProblem(T.data(), LongSize), "entry is not an odd prime") << At;
  }
}

// A table entry that no longer holds a usable prime when the sieve meets it
// (the table changed after its check) ends the task with (0, 13, 2) instead
// of a division by zero: in the classical task and in every stage of the CM
// sieve, with and without the symbol filter.
TEST(Sieve, RaisesOnATablePrimeThatChangedAfterItsCheck) {
  constexpr int32_t L = 20000;
  const Mpz n("1000000000000000000000000000000000000000000000000000000000000000000000000000007");
  // One index in each stage of groups of 6, 5, 4, 3, 2 and of single primes.
  for (int32_t At : {2, 500, 3000, 10000, L - 1, L}) {
    for (uint32_t Bad : {0u, 1u, 4u}) {
      SCOPED_TRACE("entry " + std::to_string(At) + " := " + std::to_string(Bad));
      TTaskFixture F(n, L, 23);
      F.Table[static_cast<size_t>(At)] = TPrimeResidue{Bad, 0};
      TestBigInt t, v;
      BigIntSetWord(t, 123456789);
      BigIntSetWord(v, 5);
      test::ExpectRaises([&] { TryOrderSmall(F.Task, t, v); }, ModMain, ErrOrderTask, CheckTablePrime);
      test::ExpectRaises([&] { TryOrder(F.Task, t, v); }, ModMain, ErrOrderTask, CheckTablePrime);
      BigIntAssign(F.X, F.N);
      BigIntDec(F.X);
      BigIntAssign(F.Y, F.NPlus1);
      BigIntSetOne(F.F1);
      BigIntSetOne(F.F2);
      test::ExpectRaises([&] { FactorNeighbours(F.Task); }, ModMain, ErrOrderTask, CheckTablePrime);
    }
  }
}

// Random candidates and traces: after the sieve X and Y carry no factor 2
// and no table prime, and F1 X = N+1-|t|, F2 Y = N+1+|t|; the schedule's
// stage boundaries are crossed by the table lengths. Nothing is accepted
// (the bound is above every cofactor), so nothing is exchanged.
TEST(TryOrderSmall, SievesEveryTablePrimeAtEveryTableLength) {
  TestRandom Rng(21);
  for (int32_t L : {1, 2, 7, 8, 257, 258, 915, 6542, 6543, 20000}) {
    const std::vector<uint32_t> Primes = test::FirstPrimes(L);
    for (int i = 0; i < 4; ++i) {
      TestBigInt r, t, v;
      Rng.BigInt(r, 2 + i, test::LimbShape::Random);
      Mpz n = M(r);
      // Plant small primes so that every stage has work.
      for (uint32_t p : {3u, 5u, 7u, 11u, 13u, 17u, 1597u, 7103u, 65537u}) mpz_mul_ui(n, n, p);
      TTaskFixture F(n, L, 0);
      Rng.BigInt(t, 1 + static_cast<int32_t>(Rng.Below(2)), test::LimbShape::Random, true);
      mpz_mul(n, n, n);
      test::BigIntFromMpz(F.CofactorBound, n);
      EXPECT_FALSE(TryOrderSmall(F.Task, t, v));
      Mpz tAbs = M(t), Want, X, Part;
      mpz_abs(tAbs, tAbs);
      EXPECT_TRUE(test::BigIntEqualsMpz(F.OutT, tAbs));
      for (int Side = 0; Side < 2; ++Side) {
        mpz_add_ui(Want, M(F.N), 1);
        if (Side == 0) mpz_sub(Want, Want, tAbs);
        else mpz_add(Want, Want, tAbs);
        SmoothSplit(X, Part, Want, Primes);
        EXPECT_TRUE(test::BigIntEqualsMpz(Side == 0 ? F.X : F.Y, X)) << "L = " << L << " side " << Side;
        EXPECT_TRUE(test::BigIntEqualsMpz(Side == 0 ? F.F1 : F.F2, Part)) << "L = " << L << " side " << Side;
      }
    }
  }
}

// A curve order 4N = t^2 + |D| v^2 of a discriminant D: TryOrder removes
// every table prime too, although it skips the primes inert in Q(sqrt D).
TEST(TryOrder, SievesEveryTablePrimeOfACMOrder) {
  TestRandom Rng(23);
  const std::vector<uint32_t> Primes = test::FirstPrimes(7000);
  for (int64_t AbsD : {3, 4, 7, 8, 15, 20, 84, 163, 1155, 4 * 1155}) {
    for (int i = 0; i < 5; ++i) {
      Mpz t, v, n, Want, X, Part;
      TestBigInt tt, tv;
      Rng.BigInt(tt, 3 + i, test::LimbShape::Random);
      Rng.BigInt(tv, 3 + i, test::LimbShape::Random);
      t = M(tt);
      v = M(tv);
      // t^2 + |D| v^2 must be 0 mod 4; put a few small primes into t - 2.
      if (i == 1) mpz_set_ui(v, 3 * 5 * 7 * 11);
      if (AbsD % 4 == 0) mpz_clrbit(t, 0);
      else if (mpz_odd_p(t.z) != mpz_odd_p(v.z)) mpz_add_ui(t, t, 1);
      mpz_mul(n, t, t);
      mpz_mul(Want, v, v);
      mpz_mul_ui(Want, Want, static_cast<unsigned long>(AbsD));
      mpz_add(n, n, Want);
      ASSERT_TRUE(mpz_divisible_ui_p(n, 4));
      mpz_divexact_ui(n, n, 4);
      TTaskFixture F(n, 7000, AbsD);
      mpz_mul(Want, n, n);
      test::BigIntFromMpz(F.CofactorBound, Want);
      test::BigIntFromMpz(tt, t);
      test::BigIntFromMpz(tv, v);
      EXPECT_FALSE(TryOrder(F.Task, tt, tv));
      for (int Side = 0; Side < 2; ++Side) {
        mpz_add_ui(Want, n, 1);
        if (Side == 0) mpz_sub(Want, Want, t);
        else mpz_add(Want, Want, t);
        const Mpz Got = M(Side == 0 ? F.X : F.Y), GotPart = M(Side == 0 ? F.F1 : F.F2);
        mpz_mul(X, Got, GotPart);
        EXPECT_EQ(mpz_cmp(X, Want), 0) << AbsD;
        for (uint32_t p : Primes) ASSERT_FALSE(mpz_divisible_ui_p(Got, p)) << "|D| = " << AbsD << " p = " << p;
      }
    }
  }
}

// SieveBatch skips exactly the primes p with (-d/p) = -1: on candidates
// that are not CM orders those stay in X and Y, every other table prime goes.
TEST(SieveBatch, SkipsExactlyTheInertPrimes) {
  TestRandom Rng(37);
  const int32_t L = 3000;
  const std::vector<uint32_t> Primes = test::FirstPrimes(L);
  for (uint64_t d : {1ull, 2ull, 3ull, 5ull, 6ull, 7ull, 15ull, 30ull, 35ull, 1155ull, 4620ull, 999999937ull}) {
    for (int i = 0; i < 3; ++i) {
      TestBigInt r, t;
      Rng.BigInt(r, 3, test::LimbShape::Random);
      Rng.BigInt(t, 2, test::LimbShape::Random);
      Mpz n, tz = M(t), Side[2], P7, P11, a, b, Inv;
      // Plant every 7th table prime in N+1-t and every 11th (not 77th) in
      // N+1+t: N = t - 1 mod P7, N = -t - 1 mod P11, plus a random multiple.
      mpz_set_ui(P7, 1);
      mpz_set_ui(P11, 1);
      for (size_t k = 1; k < Primes.size(); ++k) {
        if (k % 7 == 0) mpz_mul_ui(P7, P7, Primes[k]);
        else if (k % 11 == 0) mpz_mul_ui(P11, P11, Primes[k]);
      }
      mpz_sub_ui(a, tz, 1);
      mpz_add_ui(b, tz, 1);
      mpz_neg(b, b);
      // n = a + P7 * ((b - a) / P7 mod P11)
      mpz_invert(Inv, P7, P11);
      mpz_sub(n, b, a);
      mpz_mul(n, n, Inv);
      mpz_mod(n, n, P11);
      mpz_mul(n, n, P7);
      mpz_add(n, n, a);
      mpz_mul(a, P7, P11);
      mpz_addmul(n, a, M(r));
      mpz_add_ui(Side[0], n, 1);
      mpz_sub(Side[0], Side[0], tz);
      mpz_add_ui(Side[1], n, 1);
      mpz_add(Side[1], Side[1], tz);
      TTaskFixture F(n, L, static_cast<int64_t>(d));
      test::BigIntFromMpz(F.X, Side[0]);
      test::BigIntFromMpz(F.Y, Side[1]);
      BigIntSetOne(F.F1);
      BigIntSetOne(F.F2);
      EXPECT_EQ(SieveBatch(F.Task, t, d, 2, L, 3), L + 1);
      for (int s = 0; s < 2; ++s) {
        Mpz Rest = Side[s];
        for (size_t k = 1; k < Primes.size(); ++k) {
          const uint32_t p = Primes[k];
          if (mpz_kronecker_si(Mpz(-static_cast<long>(d)), p) == -1) continue;
          while (mpz_divisible_ui_p(Rest, p)) mpz_divexact_ui(Rest, Rest, p);
        }
        EXPECT_TRUE(test::BigIntEqualsMpz(s == 0 ? F.X : F.Y, Rest)) << "d = " << d << " side " << s;
      }
    }
  }
}

// The common factor of t^2 - 4 and v divides an order to any power, not
// only to 2, 6, 14, ...: it is taken out whole.
TEST(TryOrder, TakesOutTheCommonFactorToAnyPower) {
  {
    // 4*337 = 5^2 + 3*21^2; N+1-t = 333 = 3^2 * 37, N+1+t = 343 = 7^3.
    Mpz n("337");
    TTaskFixture F(n, 6, 3);
    TestBigInt t("5"), v("21");
    BigIntSetWord(F.CofactorBound, 1);
    ASSERT_NO_THROW(EXPECT_TRUE(TryOrder(F.Task, t, v)));
    EXPECT_EQ(BigIntCompareWord(F.X, 37), 0);
    EXPECT_EQ(BigIntCompareWord(F.F1, 9), 0);
    EXPECT_EQ(BigIntCompareWord(F.Y, 1), 0);
    EXPECT_EQ(BigIntCompareWord(F.F2, 343), 0);
    EXPECT_EQ(BigIntCompareWord(F.OutT, 5), 0);
    EXPECT_EQ(F.OutT->Sign, 0);
    EXPECT_EQ(BigIntCompareWord(F.OutV, 21), 0);
  }
  // A 1000-bit N with 7^3 exactly dividing N+1-t: t = 2 + 7a, v = 7b with
  // a = 2b mod 7 (2^2 = -3 mod 7) and 49 not dividing a^2 + 3b^2.
  TestRandom Rng(29);
  for (int i = 0; i < 4; ++i) {
    Mpz a, b, t, v, n, q, Order, Check;
    TestBigInt tb;
    for (;;) {
      Rng.BigIntBits(tb, 495);
      b = M(tb);
      Rng.BigIntBits(tb, 495);
      a = M(tb);
      mpz_mul_ui(Check, b, 2);
      mpz_sub(Check, Check, a);
      mpz_mod_ui(Check, Check, 7);
      mpz_add(a, a, Check);  // a = 2b mod 7
      mpz_mul(Check, a, a);
      mpz_mul(q, b, b);
      mpz_addmul_ui(Check, q, 3);
      mpz_mul_ui(t, a, 7);
      mpz_add_ui(t, t, 2);
      mpz_mul_ui(v, b, 7);
      if (mpz_divisible_ui_p(Check, 49) || mpz_odd_p(t.z) != mpz_odd_p(v.z)) continue;
      break;
    }
    mpz_mul(n, t, t);
    mpz_mul(q, v, v);
    mpz_addmul_ui(n, q, 3);
    mpz_divexact_ui(n, n, 4);
    ASSERT_GE(mpz_sizeinbase(n, 2), 961u);  // 16 limbs: the size TryOrder serves
    mpz_add_ui(Order, n, 1);
    mpz_sub(Order, Order, t);
    ASSERT_EQ(mpz_remove(Check, Order, Mpz(7L)), 3u);
    TTaskFixture F(n, 100, 3);
    mpz_mul(q, n, n);
    test::BigIntFromMpz(F.CofactorBound, q);
    TestBigInt tt, tv;
    test::BigIntFromMpz(tt, t);
    test::BigIntFromMpz(tv, v);
    ASSERT_NO_THROW(TryOrder(F.Task, tt, tv));
    mpz_mul(Check, M(F.X), M(F.F1));
    EXPECT_EQ(mpz_cmp(Check, Order), 0);
    EXPECT_FALSE(mpz_divisible_ui_p(M(F.X), 7));
    EXPECT_TRUE(mpz_divisible_ui_p(M(F.F1), 343));
  }
}

// The acceptance test's window, bound, parity and primality, one change at
// a time from an accepted cofactor (a 61-bit prime against a 100-bit N).
TEST(AcceptCofactor, WindowBoundParityAndPrimality) {
  Mpz n, p;
  mpz_ui_pow_ui(n, 2, 99);
  mpz_ui_pow_ui(p, 2, 60);
  mpz_nextprime(p, p);
  TTaskFixture F(n, 1, 7);  // NBits 100; p has 61 bits: gain 39
  TestBigInt c, Composite, Even;
  test::BigIntFromMpz(c, p);
  BigIntAssign(Composite, c);
  BigIntAddWord(Composite, 2);
  while (IsProbablePrime(Composite) == 0) BigIntAddWord(Composite, 2);
  BigIntAssign(Even, c);
  BigIntInc(Even);
  const struct {
    const char* Name;
    int32_t MinGain, MaxGain;
    int Bound;  // 0: 1000, 1: c, 2: c - 1
    PBigInt Value;
    bool Classical;
    bool Want;
  } Cases[] = {
      {"inside", 1, 100, 0, c, false, true},
      {"gain = MinGain", 39, 100, 0, c, false, true},
      {"gain = MaxGain", 1, 39, 0, c, false, false},
      {"gain = MaxGain - 1", 1, 40, 0, c, false, true},
      {"gain below MinGain", 40, 100, 0, c, false, false},
      {"cofactor = bound", 1, 100, 1, c, false, false},
      {"cofactor = bound + 1", 1, 100, 2, c, false, true},
      {"composite", 1, 100, 0, Composite, false, false},
      {"even", 1, 100, 0, Even, false, false},
      {"classical ignores the window", 50, 60, 0, c, true, true},
  };
  for (const auto& C : Cases) {
    F.Task.MinGain = C.MinGain;
    F.Task.MaxGain = C.MaxGain;
    if (C.Bound == 0) BigIntSetWord(F.CofactorBound, 1000);
    else BigIntAssign(F.CofactorBound, c);
    if (C.Bound == 2) BigIntDec(F.CofactorBound);
    EXPECT_EQ(AcceptCofactor(F.Task, C.Value, C.Classical), C.Want) << C.Name;
  }
  // The classical gain must be positive: N itself has gain 0.
  BigIntSetWord(F.CofactorBound, 1);
  EXPECT_FALSE(AcceptCofactor(F.Task, F.N, true));
  c->Sign = 1;
  EXPECT_FALSE(AcceptCofactor(F.Task, c, false));
}

// Classical task and CM candidates against a GMP model of the rules: both
// sides are split by the table, the side with the larger factored part is
// tried first (X on a tie), and the accepted side ends in X and F1.
TEST(SideChoice, LargerFactoredPartFirstAgainstAModel) {
  TestRandom Rng(31);
  const int32_t L = 2000;
  const std::vector<uint32_t> Primes = test::FirstPrimes(L);
  int Accepted[3] = {0, 0, 0}, BothAcceptable = 0;
  for (int i = 0; i < 600; ++i) {
    const bool Classical = i % 2 == 0;
    TestBigInt r, t, v;
    Rng.BigIntBits(r, 72 + static_cast<int32_t>(Rng.Below(40)));
    const Mpz n = M(r);
    TTaskFixture F(n, L, Classical ? 0 : 7);
    BigIntSetWord(F.CofactorBound, uint64_t(1) << 30);
    F.Task.MinGain = 2;
    F.Task.MaxGain = 45;
    Mpz Sides[2], Parts[2], Cof[2], tz;
    if (Classical) {
      mpz_sub_ui(Sides[0], n, 1);
      mpz_add_ui(Sides[1], n, 1);
    } else {
      Rng.BigIntBits(t, 30);
      tz = M(t);
      mpz_add_ui(Sides[0], n, 1);
      mpz_sub(Sides[0], Sides[0], tz);
      mpz_add_ui(Sides[1], n, 1);
      mpz_add(Sides[1], Sides[1], tz);
    }
    bool Ok[2];
    for (int s = 0; s < 2; ++s) {
      SmoothSplit(Cof[s], Parts[s], Sides[s], Primes);
      const long Gain = static_cast<long>(mpz_sizeinbase(n, 2)) - static_cast<long>(mpz_sizeinbase(Cof[s], 2));
      const bool InWindow = Classical ? Gain > 0 : (Gain >= 2 && Gain < 45);
      Ok[s] = InWindow && mpz_cmp_ui(Cof[s].z, uint64_t(1) << 30) > 0 && mpz_odd_p(Cof[s].z) &&
              mpz_probab_prime_p(Cof[s], 30) != 0;
    }
    const int First = mpz_cmp(Parts[0], Parts[1]) >= 0 ? 0 : 1;
    const int Want = Ok[First] ? First + 1 : (Ok[1 - First] ? 2 - First : 0);
    BothAcceptable += Ok[0] && Ok[1];
    int Got = 0;
    if (Classical) {
      mpz_sub_ui(tz, n, 1);
      test::BigIntFromMpz(F.X, tz);
      mpz_add_ui(tz, n, 1);
      test::BigIntFromMpz(F.Y, tz);
      BigIntSetOne(F.F1);
      BigIntSetOne(F.F2);
      Got = FactorNeighbours(F.Task);
    } else {
      Got = TryOrderSmall(F.Task, t, v) ? (F.OutT->Sign == 0 ? 1 : 2) : 0;
    }
    ASSERT_EQ(Got, Want) << i;
    ++Accepted[Got];
    if (Got != 0) {
      EXPECT_TRUE(test::BigIntEqualsMpz(F.X, Cof[Got - 1])) << i;
      EXPECT_TRUE(test::BigIntEqualsMpz(F.F1, Parts[Got - 1])) << i;
    }
  }
  EXPECT_GT(Accepted[1], 20);
  EXPECT_GT(Accepted[2], 20);
  EXPECT_GT(BothAcceptable, 10);
}

struct TCornacchiaCase {
  std::string N;
  int64_t AbsD;
  std::vector<int64_t> Discs;
  std::vector<std::string> Roots;
  std::string T, V;  // "0" when there is no representation
};

// Primes N of several sizes, each with the square roots of the prime
// discriminants of D and Cornacchia's representation 4N = T^2 + |D| V^2
// from PARI/GP; for discriminants with more classes than genera also primes
// in the principal genus that the principal form does not represent.
std::vector<TCornacchiaCase> CornacchiaCases() {
  const std::string Out = test::RunGp(R"(
setrand(99);
discs = [[-3], [-4], [-7], [-8], [-23], [8, -7], [-4, 5], [-4, -3, -7], [-3, 5, -7, -11, 13], [-8, -3, 5, -7, 13]];
\\ A represented prime from t and v, or a prime of the principal genus
\\ that the principal form misses.
gen(P, bits, want) = {
  my(D = prod(i = 1, #P, P[i]), N, s, ok = 0, t, v);
  if(want,
    until(ok, t = random(2^(bits\2)); v = random(2^(bits\2 - 4));
      if(D % 4 == 0, t -= t % 2, if((t - v) % 2, t++));
      N = (t^2 - D*v^2) / 4; ok = N > 3 && gcd(N, D) == 1 && ispseudoprime(N)),
    until(ok, N = nextprime(random(2^bits) + 2^bits);
      ok = 1; for(i = 1, #P, if(kronecker(P[i], N) != 1, ok = 0));
      if(ok, ok = #qfbcornacchia(-D, 4*N) == 0)));
  s = qfbcornacchia(-D, 4*N);
  print(N, " ", -D, " ", #P);
  for(i = 1, #P, print(P[i], " ", lift(sqrt(Mod(P[i], N)))));
  if(#s, print(s[1], " ", s[2]), print("0 0"));
}
{
foreach(discs, P,
  my(D = prod(i = 1, #P, P[i]));
  foreach([60, 200, 560, 700], bits,
    gen(P, bits, 1);
    if(qfbclassno(D) > 2^(#P-1) && (#P <= 2 || bits <= 200), gen(P, bits, 0))));
}
)");
  std::vector<TCornacchiaCase> Cases;
  std::istringstream In(Out);
  TCornacchiaCase C;
  size_t Count = 0;
  while (In >> C.N >> C.AbsD >> Count) {
    C.Discs.assign(Count, 0);
    C.Roots.assign(Count, "");
    for (size_t i = 0; i < Count; ++i) In >> C.Discs[i] >> C.Roots[i];
    In >> C.T >> C.V;
    Cases.push_back(C);
  }
  return Cases;
}

TEST(CornacchiaRoots, RepresentationsAgainstPari) {
  const std::vector<TCornacchiaCase> Cases = CornacchiaCases();
  ASSERT_GE(Cases.size(), 40u);
  int Represented = 0;
  for (const TCornacchiaCase& C : Cases) {
    SCOPED_TRACE("N = " + C.N + " |D| = " + std::to_string(C.AbsD));
    const Mpz n(C.N.c_str());
    TTaskFixture F(n, 1, C.AbsD);
    // Cornacchia's bound: 2 sqrt(N).
    Mpz Bound;
    mpz_mul_ui(Bound, n, 4);
    mpz_sqrt(Bound, Bound);
    test::BigIntFromMpz(F.CornacchiaBound, Bound);
    std::vector<TestBigInt> Roots(C.Discs.size());
    TPrimeDiscRoots Rec{};
    Rec.Count = static_cast<int32_t>(C.Discs.size());
    for (size_t i = 0; i < C.Discs.size(); ++i) {
      test::BigIntFromDec(Roots[i], C.Roots[i]);
      Rec.Roots[i] = Roots[i];
      Rec.PrimeDiscs[i] = C.Discs[i];
    }
    TestBigInt T, V;
    const bool Found = CornacchiaRoots(F.Task, Rec, T, V);
    ASSERT_EQ(Found, C.T != "0");
    if (!Found) continue;
    ++Represented;
    Mpz t = M(T), v = M(V), Check;
    mpz_mul(Check, t, t);
    Mpz vv;
    mpz_mul(vv, v, v);
    mpz_addmul_ui(Check, vv, static_cast<unsigned long>(C.AbsD));
    Mpz Four;
    mpz_mul_ui(Four, n, 4);
    EXPECT_EQ(mpz_cmp(Check, Four), 0);
    // Beyond the units of |D| = 3 and 4 the representation is unique.
    if (C.AbsD > 4) {
      EXPECT_EQ(test::BigIntToDec(T), C.T);
      EXPECT_EQ(test::BigIntToDec(V), C.V);
    }
  }
  EXPECT_EQ(Represented, 40);
  EXPECT_GE(Cases.size() - Represented, 10u);
}

TEST(CornacchiaRoots, NoRootsNoRepresentation) {
  Mpz n("1000003");
  TTaskFixture F(n, 1, 7);
  TPrimeDiscRoots Rec{};
  TestBigInt T, V;
  EXPECT_FALSE(CornacchiaRoots(F.Task, Rec, T, V));
}

}  // namespace
}  // namespace kz
