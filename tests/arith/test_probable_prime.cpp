// The probable-prime test, its Lucas ladder and the perfect-square test,
// against GMP.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "arith/bigint_addsub.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/probable_prime.h"
#include "tests/arith/nt_check.h"
#include "tests/support/gmp_support.h"

namespace kz {
namespace {

using test::Mpz;
using test::TestBigInt;
using test::TestRandom;

int64_t PrpOf(mpz_srcptr z, bool* Composite = nullptr) {
  TestBigInt n;
  test::BigIntFromMpz(n, z);
  const int64_t Code = IsProbablePrime(n, Composite);
  EXPECT_TRUE(test::BigIntEqualsMpz(n, z)) << "n changed";
  EXPECT_EQ(BarrettModulus->Count, 0) << "Barrett cache left set";
  return Code;
}

int64_t PrpOf(const char* Dec) { return PrpOf(Mpz(Dec)); }

// Every odd n in a range, against GMP's exact answer for small numbers:
// every prime passes and every composite (the strong pseudoprimes to base 2
// of the range among them) fails, and is shown composite. The primes 5 and
// 11 meet D = n in the search for a Lucas discriminant: no verdict, and
// none that shows them composite. A composite can give that code too, when
// a D below it shares a factor with it (15841 = 7 * 31 * 73, a strong
// pseudoprime to base 2, at D = 7): that shows it composite.
TEST(IsProbablePrime, EveryOddNumberOfARange) {
  Mpz z;
  int Spsp = 0, SharedD = 0;
  for (unsigned long n = 3; n < 400001; n += 2) {
    mpz_set_ui(z, n);
    const bool Prime = mpz_probab_prime_p(z, 30) != 0;
    bool Composite = !Prime;
    const int64_t Code = PrpOf(z, &Composite);
    ASSERT_EQ(Composite, !Prime) << n << " code " << Code;
    if (Prime) {
      ASSERT_EQ(Code, n == 5 || n == 11 ? PrpNoParameter : PrpProbablePrime) << n;
    } else {
      ASSERT_NE(Code, PrpProbablePrime) << n;
      if (Code != PrpCompositeBase2) ++Spsp;
      if (Code == PrpNoParameter) ++SharedD;
    }
  }
  EXPECT_GE(Spsp, 25);  // the base-2 strong pseudoprimes of the range reach the Lucas stage
  EXPECT_GE(SharedD, 1);  // 15841 among them
}

TEST(IsProbablePrime, CodesOfTheStages) {
  EXPECT_EQ(PrpOf("1"), PrpNoParameter);
  EXPECT_EQ(PrpOf("9"), PrpCompositeBase2);
  EXPECT_EQ(PrpOf("15"), PrpCompositeBase2);
  // Squares of the Wieferich primes pass the strong test to base 2; no
  // Lucas discriminant exists for a square, so the square test decides.
  EXPECT_EQ(PrpOf("1194649"), PrpSquare);
  EXPECT_EQ(PrpOf("12327121"), PrpSquare);
  // A strong pseudoprime fails the Lucas test with its discriminant.
  const int64_t Code = PrpOf("2047");
  EXPECT_TRUE(Code <= -5 || Code >= 5) << Code;
}

TEST(IsProbablePrime, PseudoprimesAndCarmichaelNumbers) {
  const char* Composites[] = {
      // Carmichael numbers
      "561", "1105", "1729", "2465", "2821", "6601", "8911", "41041", "825265", "321197185",
      "5394826801", "232250619601", "9746347772161",
      // strong pseudoprimes to several small bases
      "3215031751", "2152302898747", "3474749660383", "341550071728321", "3825123056546413051",
      "318665857834031151167461", "3317044064679887385961981",
      // Lucas pseudoprimes (Selfridge parameters)
      "323", "377", "1159", "1829", "3827", "5459", "5777", "9071", "9179", "10877", "11419", "11663",
      // a Fermat pseudoprime to base 2 that is no strong pseudoprime
      "341",
  };
  for (const char* C : Composites) EXPECT_NE(PrpOf(C), 0) << C;

  // Large Carmichael numbers (6k+1)(12k+1)(18k+1).
  Mpz k, a, b, c, n;
  int Found = 0;
  mpz_ui_pow_ui(k, 10, 30);
  while (Found < 3) {
    mpz_add_ui(k, k, 1);
    mpz_mul_ui(a, k, 6), mpz_add_ui(a, a, 1);
    mpz_mul_ui(b, k, 12), mpz_add_ui(b, b, 1);
    mpz_mul_ui(c, k, 18), mpz_add_ui(c, c, 1);
    if (!mpz_probab_prime_p(a, 25) || !mpz_probab_prime_p(b, 25) || !mpz_probab_prime_p(c, 25)) continue;
    mpz_mul(n, a, b);
    mpz_mul(n, n, c);
    EXPECT_NE(PrpOf(n), 0) << n.Dec();
    ++Found;
  }
}

// Random primes and composites of many sizes, among them numbers of 98
// limbs and more (Barrett reduction and the doubling ladder).
TEST(IsProbablePrime, RandomPrimesAndCompositesAcrossSizes) {
  TestRandom Rng(77);
  Mpz p, q, n;
  for (int Bits : {62, 64, 65, 127, 200, 521, 1000}) {
    for (int i = 0; i < 3; ++i) {
      TestBigInt r;
      Rng.BigIntBits(r, Bits, true);
      test::BigIntToMpz(p, r);
      mpz_nextprime(p, p);
      EXPECT_EQ(PrpOf(p), 0) << Bits;
      mpz_nextprime(q, p);
      mpz_mul(n, p, q);
      EXPECT_NE(PrpOf(n), 0) << Bits;
      mpz_mul(n, p, p);
      EXPECT_NE(PrpOf(n), 0) << Bits;
    }
  }
  // Mersenne primes of 70 and 152 limbs.
  for (unsigned long e : {4423ul, 9689ul}) {
    mpz_ui_pow_ui(n, 2, e);
    mpz_sub_ui(n, n, 1);
    EXPECT_EQ(PrpOf(n), 0) << e;
    mpz_add_ui(n, n, 2);  // 2^e + 1, divisible by 3
    EXPECT_NE(PrpOf(n), 0) << e;
  }
  // Odd composites of 100 limbs.
  for (int i = 0; i < 2; ++i) {
    TestBigInt r;
    Rng.BigIntBits(r, 6400, true);
    test::BigIntToMpz(n, r);
    if (mpz_probab_prime_p(n, 5)) continue;
    EXPECT_EQ(PrpOf(n), PrpCompositeBase2);
  }
}

// (x^2 - 4) U_k(x) = 2 V_(k+1) - x V_k against the matrix form.
TEST(LucasVModN, MatchesTheMatrixLadder) {
  TestRandom Rng(5);
  Mpz x, k, n, One, Vk, Vk1, k1, Want;
  mpz_set_ui(One, 1);
  for (int Limbs : {1, 2, 5, 17, 100}) {
    for (int i = 0; i < 6; ++i) {
      TestBigInt tn, tx, tk, V;
      Rng.BigInt(tn, Limbs, test::LimbShape::Random);
      tn->Limbs[0] |= 1;
      if (Limbs == 1 && tn->Limbs[0] < 5) tn->Limbs[0] = 1000003;
      test::BigIntToMpz(n, tn);
      Rng.BigInt(tx, Limbs, test::LimbShape::Random);
      test::BigIntToMpz(x, tx);
      mpz_mod(x, x, n);
      test::BigIntFromMpz(tx, x);
      const int32_t kLimbs = i == 0 ? 0 : 1 + static_cast<int32_t>(Rng.Below(Limbs < 17 ? 3 : 2));
      if (kLimbs == 0) BigIntSetWord(tk, 1);
      else Rng.BigInt(tk, kLimbs, test::LimbShape::Random);
      test::BigIntToMpz(k, tk);
      if (Limbs >= BarrettMinLimbs) BarrettCacheSet(tn);
      LucasVModN(V, tx, tk, tn);
      if (Limbs >= BarrettMinLimbs) BarrettCacheClear();
      test::LucasVByMatrix(Vk, k, x, One, n);
      mpz_add_ui(k1, k, 1);
      test::LucasVByMatrix(Vk1, k1, x, One, n);
      mpz_mul_2exp(Want, Vk1, 1);
      mpz_submul(Want, x, Vk);
      mpz_mod(Want, Want, n);
      EXPECT_TRUE(test::BigIntEqualsMpz(V, Want)) << Limbs << " " << i;
      if (kLimbs == 0) {  // k = 1: x^2 - 4
        mpz_mul(Want, x, x);
        mpz_sub_ui(Want, Want, 4);
        mpz_mod(Want, Want, n);
        EXPECT_TRUE(test::BigIntEqualsMpz(V, Want));
      }
    }
  }
}

TEST(BigIntIsSquare, SquaresNeighboursAndSigns) {
  TestRandom Rng(9);
  Mpz s, n;
  for (int Limbs : {1, 2, 3, 8, 40, 110}) {
    for (int i = 0; i < 8; ++i) {
      TestBigInt r, t;
      Rng.BigInt(r, Limbs, Rng.AnyShape());
      test::BigIntToMpz(s, r);
      mpz_mul(n, s, s);
      for (int Delta : {0, 1, -1, 2}) {
        Mpz m;
        if (Delta >= 0) mpz_add_ui(m, n, static_cast<unsigned long>(Delta));
        else mpz_sub_ui(m, n, 1);
        test::BigIntFromMpz(t, m);
        EXPECT_EQ(BigIntIsSquare(t), mpz_perfect_square_p(m) != 0) << Limbs << " " << Delta;
      }
    }
  }
  TestBigInt z;
  EXPECT_TRUE(BigIntIsSquare(z));
  BigIntSetInt(z, -4);
  EXPECT_FALSE(BigIntIsSquare(z));
  BigIntSetInt(z, 1);
  EXPECT_TRUE(BigIntIsSquare(z));
  // Passes the residue filters: 2^2 * 3 * ... would not; 241^2 * 2 does not.
  BigIntSetWord(z, uint64_t(1) << 62);
  EXPECT_TRUE(BigIntIsSquare(z));
}

}  // namespace
}  // namespace kz
