// Floats against MPFR. The rounding rule (drop the low bits, round up an odd
// kept part when the highest dropped bit is 1) is truncation to P + 1 bits
// followed by round-half-to-even at P bits, so every operation that forms an
// exact (or truncated) result and then rounds has a bit-exact oracle:
// MPFR_RNDZ at P + 1 bits, then MPFR_RNDN at P bits.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <functional>
#include <string>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "classpoly/kz64_bigfloats.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

namespace kz {
namespace {

using test::Mpz;
using test::TestRandom;
using test::ExpectRaises;

// ---------------------------------------------------------------------------
// Helpers.

struct Mpfr {
  // Owns one MPFR number for the scope of a test and clears it on exit; copying is disabled, so
  // the number is never cleared twice.
  mpfr_t f;
  explicit Mpfr(mpfr_prec_t Prec) { mpfr_init2(f, Prec); }
  ~Mpfr() { mpfr_clear(f); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
};

// A float owned by the test.
struct Float {
  // The record comes from BigFloatNew and goes back through BigFloatFree. The implicit conversion
  // lets the holder be passed wherever a PBigFloat is taken.
  PBigFloat p = nullptr;
  Float() { BigFloatNew(p); }
  ~Float() { BigFloatFree(p); }
  Float(const Float&) = delete;
  Float& operator=(const Float&) = delete;
  operator PBigFloat() const { return p; }
  PBigFloat operator->() const { return p; }
};

// The mantissa (with its sign) and the exponent are stored exactly as given, without rounding, so
// tests can build inputs of any length, including ones shorter or longer than P bits.
void SetRaw(PBigFloat x, mpz_srcptr Mant, int32_t Exp) {
  test::BigIntFromMpz(BigFloatMant(x), Mant);
  x->Exponent = Exp;
}

// x := the text value Mant * 2^Exp, not rounded.
void SetRaw(PBigFloat x, const char* Mant, int32_t Exp) {
  // The text is parsed by Mpz; the cases pass decimal strings, signed ones included.
  Mpz z(Mant);
  SetRaw(x, z, Exp);
}

// The exact value of x in an MPFR number of enough precision.
void ToMpfr(Mpfr& R, PBigFloat x) {
  Mpz z;
  test::BigIntToMpz(z, BigFloatMant(x));
  const size_t Bits = mpz_sizeinbase(z, 2);
  // The precision equals the mantissa's bit length (at least 64), so mpfr_set_z_2exp is exact and
  // R holds the float's true value; zero gets 64 bits.
  mpfr_set_prec(R.f, Bits < 64 ? 64 : static_cast<mpfr_prec_t>(Bits));
  mpfr_set_z_2exp(R.f, z, x->Exponent, MPFR_RNDN);
}

// Round an exact MPFR value the way BigFloatRound does.
void OracleRound(Mpfr& R, int32_t P) {
  // A worked case with two dropped bits. If the kept part is even and the dropped bits are "11",
  // truncating at P + 1 bits leaves the kept part plus a trailing 1. That is an exact half, which
  // RNDN sends to the even kept part. If the kept part is odd and the dropped bits are "10", the
  // same half rounds up to the next even value.
  mpfr_prec_round(R.f, P + 1, MPFR_RNDZ);
  mpfr_prec_round(R.f, P, MPFR_RNDN);
}

std::string Describe(PBigFloat x) {
  return (x->Sign ? "-" : "") + test::BigIntToHex(BigFloatMant(x)) + " * 2^" +
         std::to_string(x->Exponent);
}

// x is a rounded value (exactly P bits, or zero with exponent 0) equal to R.
::testing::AssertionResult MatchesRounded(PBigFloat x, Mpfr& R, int32_t P) {
  // The checks run in order: the mantissa record's own invariant, then the shape of zero (exponent
  // 0), then the length of exactly P bits, and only then the value.
  const std::string Inv = test::BigIntInvariantError(BigFloatMant(x));
  if (!Inv.empty()) return ::testing::AssertionFailure() << "mantissa: " << Inv;
  if (x->Count == 0) {
    if (!mpfr_zero_p(R.f)) return ::testing::AssertionFailure() << "got zero";
    if (x->Exponent != 0) return ::testing::AssertionFailure() << "zero with exponent";
    return ::testing::AssertionSuccess();
  }
  if (BigIntBitLength(BigFloatMant(x)) != P)
    return ::testing::AssertionFailure() << "mantissa of " << BigIntBitLength(BigFloatMant(x))
                                         << " bits: " << Describe(x);
  // ToMpfr widens Got to the mantissa's length, so the 64 here is only a starting size and the
  // equality test is exact.
  Mpfr Got(64);
  ToMpfr(Got, x);
  if (!mpfr_equal_p(Got.f, R.f)) {
    Mpz z;
    mpfr_exp_t e = mpfr_get_z_2exp(z, R.f);
    return ::testing::AssertionFailure() << "got " << Describe(x) << "\nwant " << z.Dec()
                                         << " * 2^" << e;
  }
  return ::testing::AssertionSuccess();
}

// A random rounded float: P bits of a random shape, a random sign, an
// exponent in [-Spread, Spread] around -P.
void RandomFloat(TestRandom& Rng, PBigFloat x, int32_t P, int32_t Spread) {
  // P is a multiple of 64 here, so n limbs hold exactly P bits once the top bit is set. A mantissa
  // in [2^(P-1), 2^P) times 2^(-P+e) lies in [2^(e-1), 2^e) for e in [-Spread, Spread]. With P =
  // 256 and Spread = 2, the values fall between 2^-3 and 2^2.
  const int32_t n = P / 64;
  std::vector<uint64_t> L = Rng.Limbs(n, Rng.AnyShape());
  L[n - 1] |= uint64_t(1) << 63;
  PBigInt m = BigFloatMant(x);
  BigIntReserve(m, n);
  for (int32_t i = 0; i < n; ++i) m->Limbs[i] = L[i];
  m->Count = n;
  m->Sign = static_cast<int32_t>(Rng.Below(2));
  x->Exponent = -P + static_cast<int32_t>(Rng.Below(2 * Spread + 1)) - Spread;
}

// Tests set BigFloatPrecision directly, so the fixture saves it and restores it. The two
// temporary-pool marks taken here must be back where they were when each test ends.
class BigFloatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Saved = BigFloatPrecision;
    FloatMark = BigFloatTempMark();
    IntMark = BigIntTempMark();
  }
  void TearDown() override {
    EXPECT_EQ(BigFloatTempMark(), FloatMark) << "float temporaries not given back";
    EXPECT_EQ(BigIntTempMark(), IntMark) << "integer temporaries not given back";
    BigFloatPrecision = Saved;
  }
  int32_t Saved = 256, FloatMark = 0, IntMark = 0;
};

// ---------------------------------------------------------------------------
// Precision and rounding.

TEST_F(BigFloatTest, SetPrecisionRoundsUpToMultiplesOf64) {
  // Requests below 256 give 256, and others round up to the next multiple of 64: 257 and 300 give
  // 320, and 65537 gives 65600 (1025 * 64).
  const std::vector<std::pair<int32_t, int32_t>> Cases = {
      {0, 256}, {1, 256}, {-5, 256}, {256, 256}, {257, 320}, {300, 320}, {320, 320}, {65537, 65600},
      {BigFloatMaxPrecision - 1, BigFloatMaxPrecision}, {BigFloatMaxPrecision, BigFloatMaxPrecision}};
  for (auto [In, Want] : Cases) {
    BigFloatSetPrecision(In);
    EXPECT_EQ(BigFloatGetPrecision(), Want) << In;
  }
  // Above the limit (where rounding up would leave int32): an error, and
  // the precision stays.
  BigFloatSetPrecision(320);
  // Each request past BigFloatMaxPrecision raises and leaves the previous 320 in place.
  for (int32_t In : {BigFloatMaxPrecision + 1, INT32_MAX - 63, INT32_MAX}) {
    ExpectRaises([In] { BigFloatSetPrecision(In); }, ModBigFloats, 13, 1);
    EXPECT_EQ(BigFloatGetPrecision(), 320) << In;
  }
}

TEST_F(BigFloatTest, RoundingRuleCases) {
  BigFloatSetPrecision(256);
  struct Case {
    const char* Mant;   // decimal, before rounding
    int32_t Exp;
    const char* Want;   // decimal mantissa after rounding
    int32_t WantExp;
  };
  Mpz Two255, Two256;
  mpz_ui_pow_ui(Two255, 2, 255);
  mpz_ui_pow_ui(Two256, 2, 256);
  const std::string Lo = Two255.Dec();
  Mpz Plus2(Two255);
  mpz_add_ui(Plus2, Plus2, 2);
  Mpz Odd(Two256);
  mpz_sub_ui(Odd, Odd, 1);
  Mpz M3, M6, Ones, Three;
  mpz_ui_pow_ui(M3, 2, 257);
  mpz_add_ui(M6, M3, 6);
  mpz_add_ui(M3, M3, 3);
  mpz_ui_pow_ui(Ones, 2, 258);
  mpz_sub_ui(Ones, Ones, 1);
  const std::string sM3 = M3.Dec(), sM6 = M6.Dec(), sOnes = Ones.Dec(), sPlus2 = Plus2.Dec();
  Mpz Three256;  // 3 widened to 256 bits: 3 * 2^254
  mpz_mul_2exp(Three256, Mpz(3L), 254);
  const std::string sThree = Three256.Dec(), sOdd = Odd.Dec();
  // Worked values at P = 256. 2^257 + 3 has 258 bits, so "11" drops over the even kept part 2^255,
  // giving 2^255 with exponent 5 + 2 = 7. 2^257 + 6 drops "10" over the odd 2^255 + 1, giving
  // 2^255 + 2 at exponent 2. 2^258 - 1 rounds its odd kept part up to 2^256, which is halved to
  // 2^255 with exponent -10 + 2 + 1 = -7. 3 widens to 3 * 2^254 at exponent 4 - 254 = -250.
  const std::vector<Case> Cases = {
      // dropped "11" over an even kept part: truncated
      {sM3.c_str(), 5, Lo.c_str(), 7},
      // dropped "10" over an odd kept part: rounded up
      {sM6.c_str(), 0, sPlus2.c_str(), 2},
      // all ones: the increment carries to 2^256, halved
      {sOnes.c_str(), -10, Lo.c_str(), -7},
      // short mantissas are widened exactly
      {"3", 4, sThree.c_str(), -250},
      // exactly P bits: unchanged
      {sOdd.c_str(), 9, sOdd.c_str(), 9},
      // zero: exponent cleared
      {"0", 77, "0", 0},
  };
  for (const Case& C : Cases) {
    for (int32_t Sign : {0, 1}) {
      Float x;
      SetRaw(x, C.Mant, C.Exp);
      // Zero keeps Sign 0. Other values are tried with both signs, since rounding works on the
      // magnitude and the expected mantissa is simply negated.
      if (x->Count != 0) x->Sign = Sign;
      BigFloatRound(x);
      Mpz Got;
      test::BigIntToMpz(Got, BigFloatMant(x));
      Mpz Want(C.Want);
      if (Sign) mpz_neg(Want, Want);
      EXPECT_EQ(mpz_cmp(Got, Want), 0) << C.Mant << " sign " << Sign;
      EXPECT_EQ(x->Exponent, C.WantExp) << C.Mant;
    }
  }
}

TEST_F(BigFloatTest, RoundingMatchesOracleAcrossLengths) {
  TestRandom Rng(11);
  gmp_randstate_t State;
  // mpz_urandomb draws from its own GMP state, seeded apart from Rng, and that state is cleared at
  // the end.
  gmp_randinit_default(State);
  gmp_randseed_ui(State, 7);
  for (int32_t P : {256, 320, 1024}) {
    BigFloatSetPrecision(P);
    // Extra is the number of dropped bits, chosen around the limb edges (63, 64, 65) and far
    // beyond them.
    for (int32_t Extra : {1, 2, 3, 63, 64, 65, 200, 1000}) {
      for (int i = 0; i < 20; ++i) {
        Float x;
        Mpz z;
        mpz_urandomb(z, State, P + Extra);
        // Setting bit P + Extra - 1 makes the mantissa exactly P + Extra bits long.
        mpz_setbit(z, P + Extra - 1);
        if (i % 4 == 1) mpz_setbit(z, Extra - 1);      // dropped part starts with 1
        // Clearing the low Extra - 1 bits and setting bit Extra - 1 leaves a dropped part of
        // exactly one half, the tie case of the rule.
        if (i % 4 == 2) {  // exactly one half dropped
          mpz_tdiv_q_2exp(z, z, Extra - 1);
          mpz_mul_2exp(z, z, Extra - 1);
          mpz_setbit(z, Extra - 1);
        }
        if (i % 2) mpz_neg(z, z);
        // Exponents range over [-500, 499], and odd rounds carry a negative sign.
        SetRaw(x, z, static_cast<int32_t>(Rng.Below(1000)) - 500);
        Mpfr R(64);
        ToMpfr(R, x);
        OracleRound(R, P);
        BigFloatRound(x);
        EXPECT_TRUE(MatchesRounded(x, R, P)) << "P " << P << " extra " << Extra;
      }
    }
  }
  gmp_randclear(State);
}

TEST_F(BigFloatTest, ValueSetters) {
  for (int32_t P : {256, 384}) {
    BigFloatSetPrecision(P);
    Float x;
    Mpfr R(64);
    BigFloatSetOne(x);
    mpfr_set_ui(R.f, 1, MPFR_RNDN);
    EXPECT_TRUE(MatchesRounded(x, R, P));
    // 1 is stored as 2^(P-1) times 2^(1-P); for example, the exponent is -255 at P = 256.
    EXPECT_EQ(x->Exponent, 1 - P);
    BigFloatSetMinusOne(x);
    mpfr_set_si(R.f, -1, MPFR_RNDN);
    EXPECT_TRUE(MatchesRounded(x, R, P));
    // INT64_MIN and UINT64_MAX need at most 64 bits, so at P >= 256 they are widened exactly.
    BigFloatSetInt(x, INT64_MIN);
    mpfr_set_si(R.f, INT64_MIN, MPFR_RNDN);
    EXPECT_TRUE(MatchesRounded(x, R, P));
    BigFloatSetWord(x, UINT64_MAX);
    mpfr_set_ui(R.f, UINT64_MAX, MPFR_RNDN);
    EXPECT_TRUE(MatchesRounded(x, R, P));
    BigFloatSetInt(x, 0);
    mpfr_set_ui(R.f, 0, MPFR_RNDN);
    EXPECT_TRUE(MatchesRounded(x, R, P));
    // A long integer is rounded by the rule.
    test::TestBigInt N;
    TestRandom Rng(3);
    Rng.BigInt(N, 20, test::LimbShape::Random, true);
    BigFloatFromBigInt(x, N);
    Mpz z;
    test::BigIntToMpz(z, N);
    // The 20-limb integer has up to 1280 bits. R is given that many, so it holds the integer
    // exactly before the oracle rounding.
    mpfr_set_prec(R.f, 20 * 64);
    mpfr_set_z(R.f, z, MPFR_RNDN);
    OracleRound(R, P);
    EXPECT_TRUE(MatchesRounded(x, R, P));
  }
}

TEST_F(BigFloatTest, RoundToBigIntHalvesAwayFromZero) {
  struct Case {
    const char* Mant;
    int32_t Exp;
    const char* Want;
  };
  // Worked values: 5 * 2^-1 = 2.5 gives 3, and -11 * 2^-2 = -2.75 gives -3. 8191 * 2^-14 is just
  // under one half and gives 0. 3 * 2^5 has no fraction and gives 96.
  const std::vector<Case> Cases = {
      {"1", -1, "1"},          // 0.5
      {"-1", -1, "-1"},        // -0.5
      {"4999", -14, "0"},      // 0.305...
      {"8191", -14, "0"},      // 0.49994
      {"5", -1, "3"},          // 2.5
      {"-5", -1, "-3"},        // -2.5
      {"-11", -2, "-3"},       // -2.75
      {"1", -400, "0"},        // far below one half
      {"3", 5, "96"},          // positive exponent: shifted left
      {"-7", 0, "-7"},
      {"0", -3, "0"},
  };
  for (const Case& C : Cases) {
    Float x;
    SetRaw(x, C.Mant, C.Exp);
    test::TestBigInt D;
    // D starts at 12345, so any leftover of the old value would show in the result.
    BigIntSetInt(D, 12345);
    BigFloatRoundToBigInt(D, x);
    EXPECT_EQ(test::BigIntToDec(D), C.Want) << C.Mant << " * 2^" << C.Exp;
    EXPECT_EQ(test::BigIntInvariantError(D), "");
  }
  // Random values against mpfr_round (also halves away from zero).
  TestRandom Rng(5);
  BigFloatSetPrecision(256);
  for (int i = 0; i < 200; ++i) {
    Float x;
    // With P = 256 and Spread 300, exponents span [-556, 44]. The values therefore run from far
    // below one half to integers with no fraction at all.
    RandomFloat(Rng, x, 256, 300);
    Mpfr R(64);
    ToMpfr(R, x);
    mpfr_round(R.f, R.f);
    Mpz Want;
    mpfr_get_z(Want, R.f, MPFR_RNDN);
    test::TestBigInt D;
    BigFloatRoundToBigInt(D, x);
    EXPECT_TRUE(test::BigIntEqualsMpz(D, Want)) << Describe(x);
  }
}

TEST_F(BigFloatTest, TruncDropsTheFraction) {
  BigFloatSetPrecision(256);
  Float x;
  // -11 * 2^-2 = -2.75 truncates toward zero to -2, which must also come out as a rounded 256-bit
  // value.
  SetRaw(x, "-11", -2);  // -2.75
  BigFloatTrunc(x);
  Mpfr R(64);
  mpfr_set_si(R.f, -2, MPFR_RNDN);
  EXPECT_TRUE(MatchesRounded(x, R, 256));
  // 2^300, an integer: left as it is.
  BigFloatSetOne(x);
  x->Exponent += 300;
  const TBigInt Before = x->Mantissa;
  const int32_t BeforeExp = x->Exponent;
  BigFloatTrunc(x);
  EXPECT_EQ(x->Exponent, BeforeExp);
  EXPECT_EQ(x->Count, Before.Count);
  // A pure fraction becomes zero.
  SetRaw(x, "3", -5);
  BigFloatTrunc(x);
  EXPECT_EQ(x->Count, 0);
  EXPECT_EQ(x->Sign, 0);
  EXPECT_EQ(x->Exponent, 0);
}

// ---------------------------------------------------------------------------
// Records and pools.

TEST_F(BigFloatTest, SwapsExchangeWhatTheySay) {
  Float a, b;
  SetRaw(a, "5", 3);
  SetRaw(b, "-9", -4);
  // The float swap moves sign, mantissa and exponent together.
  BigFloatSwap(a, b);
  EXPECT_EQ(a->Exponent, -4);
  EXPECT_EQ(a->Sign, 1);
  EXPECT_EQ(b->Exponent, 3);
  EXPECT_EQ(b->Limbs[0], 5u);
  // The integer swap leaves the exponents where they are.
  BigIntSwap(BigFloatMant(a), BigFloatMant(b));
  EXPECT_EQ(a->Exponent, -4);
  EXPECT_EQ(a->Limbs[0], 5u);
  EXPECT_EQ(b->Exponent, 3);

  PBigComplex z, w;
  BigComplexNew(z);
  BigComplexNew(w);
  PBigFloat zre = z->Re, wim = w->Im;
  // The complex swap exchanges the part records themselves, so the part pointers trade places
  // rather than the values being copied.
  BigComplexSwap(z, w);
  EXPECT_EQ(w->Re, zre);
  EXPECT_EQ(z->Im, wim);
  BigComplexFree(z);
  BigComplexFree(w);
  // BigComplexFree takes the pointer by reference and clears it.
  EXPECT_EQ(z, nullptr);
}

TEST_F(BigFloatTest, PoolsGrowBy16AndHandOutZeroedRecordsInOrder) {
  // A private run of the unit, so that the counts are those of a fresh
  // process.
  const TBigFloatTempPool SavedF = BigFloatTempPool;
  const TBigComplexTempPool SavedC = BigComplexTempPool;
  PBigFloat SavedPi = PiCache, SavedSqrt2 = Sqrt2Cache;
  // The global pools and caches are saved here and restored at the end. The fresh unit started
  // here can then be torn down without touching the records other tests use, and the fixture's
  // pool marks come back.
  BigFloatUnitInit();
  EXPECT_EQ(PiCache->Count, 0);
  EXPECT_EQ(Sqrt2Cache->Count, 0);

  PBigFloat x, y, z;
  // The first request returns the old mark 0 and grows the empty pool by 16.
  EXPECT_EQ(BigFloatTempGet(x), 0);
  EXPECT_EQ(BigFloatTempPool.Allocated, 16);
  SetRaw(x, "77", 5);
  BigFloatTempRelease(0);
  // A release above the current top is ignored.
  BigFloatTempRelease(9);  // above Top: nothing
  EXPECT_EQ(BigFloatTempPool.Top, 0);
  // The record handed out is the same Items[0] that held 77 * 2^5, now zeroed: Count 0 and
  // exponent 0.
  EXPECT_EQ(BigFloatTempGet3(x, y, z), 0);
  EXPECT_EQ(x->Count, 0);
  EXPECT_EQ(x->Exponent, 0);
  EXPECT_EQ(x, BigFloatTempPool.Items[0]);
  EXPECT_EQ(z, BigFloatTempPool.Items[2]);
  PBigFloat Arr[20];
  // Twenty more records starting at index 3 need 23 in all, so the pool grows again by 16 to 32,
  // and Arr[19] is Items[3 + 19].
  EXPECT_EQ(BigFloatTempGetN(Arr, 20), 3);
  EXPECT_EQ(BigFloatTempPool.Allocated, 32);
  EXPECT_EQ(Arr[19], BigFloatTempPool.Items[22]);
  PBigFloat* const Vars[] = {&x, &y};
  // The count argument 1 hands out two records, x at 23 and y at 24, so it is the last index of
  // Vars; the mark ends at 25.
  EXPECT_EQ(BigFloatTempGetVars(Vars, 1), 23);
  EXPECT_EQ(y, BigFloatTempPool.Items[24]);
  EXPECT_EQ(BigFloatTempMark(), 25);

  PBigComplex c;
  // The complex pool is kept apart from the float pool and also grows by 16. Each of its records
  // comes with both parts allocated.
  EXPECT_EQ(BigComplexTempGet(c), 0);
  EXPECT_EQ(BigComplexTempPool.Allocated, 16);
  for (int32_t i = 0; i < 16; ++i) {
    ASSERT_NE(BigComplexTempPool.Items[i]->Re, nullptr);
    ASSERT_NE(BigComplexTempPool.Items[i]->Im, nullptr);
  }
  // A request for 0x8000000 records raises in both pools.
  ExpectRaises([] { BigFloatTempGrow(0x8000000); }, 11, 12, 1);
  ExpectRaises([] { BigComplexTempGrow(0x8000000); }, 11, 104, 1);
  // A size below the allocated count leaves the pool as it is.
  BigComplexTempGrow(-1);  // below Allocated: nothing
  EXPECT_EQ(BigComplexTempPool.Allocated, 16);

  // Tearing the unit down releases the caches and empties both pools.
  BigFloatUnitDone();
  EXPECT_EQ(PiCache, nullptr);
  EXPECT_EQ(BigFloatTempPool.Items, nullptr);
  EXPECT_EQ(BigComplexTempPool.Allocated, 0);
  BigFloatTempPool = SavedF;
  BigComplexTempPool = SavedC;
  PiCache = SavedPi;
  Sqrt2Cache = SavedSqrt2;
}

// ---------------------------------------------------------------------------
// Arithmetic against the oracle.

enum class Op { Add, Sub, Add3, Sub3, Mul, MulInPlace, Sqr, SqrInPlace, Div, Recip, Invert, Sqrt };

struct OpCase {
  const char* Name;
  Op Kind;
};

// Computes with our routine and with MPFR (exact, then the oracle rounding).
void CheckOp(const OpCase& C, PBigFloat a, PBigFloat b, int32_t P) {
  // Big bounds the bit length of every exact sum or product of operands of up to P + 128 bits. R
  // gets 2 * Big + 4000 bits, so the sums and products below are exact before OracleRound.
  const int32_t Big = 4 * P + 64;  // enough for every exact result below
  Mpfr A(64), B(64), R(Big + 2000);
  ToMpfr(A, a);
  ToMpfr(B, b);
  Float d;
  // Sums more than P bits apart keep the larger operand as it is (rounded).
  const int64_t Ta = a->Exponent + BigIntBitLength(BigFloatMant(a));
  const int64_t Tb = b->Exponent + BigIntBitLength(BigFloatMant(b));
  const bool Minus = C.Kind == Op::Sub || C.Kind == Op::Sub3;
  mpfr_set_prec(R.f, 2 * Big + 4000);
  switch (C.Kind) {
    case Op::Add:
    case Op::Add3:
    case Op::Sub:
    case Op::Sub3:
      if (Ta - Tb > P)
        mpfr_set(R.f, A.f, MPFR_RNDN);
      else if (Tb - Ta > P)
        Minus ? mpfr_neg(R.f, B.f, MPFR_RNDN) : mpfr_set(R.f, B.f, MPFR_RNDN);
      else
        Minus ? mpfr_sub(R.f, A.f, B.f, MPFR_RNDN) : mpfr_add(R.f, A.f, B.f, MPFR_RNDN);
      break;
    case Op::Mul:
    case Op::MulInPlace:
      mpfr_mul(R.f, A.f, B.f, MPFR_RNDN);
      break;
    case Op::Sqr:
    case Op::SqrInPlace:
      mpfr_sqr(R.f, A.f, MPFR_RNDN);
      break;
    case Op::Div:
      // Division, reciprocal and square root are formed directly at P + 1 bits toward zero. That
      // is the same truncated result the routines round, and OracleRound then applies the second
      // step.
      mpfr_set_prec(R.f, P + 1);
      mpfr_div(R.f, A.f, B.f, MPFR_RNDZ);
      break;
    case Op::Recip:
    case Op::Invert:
      mpfr_set_prec(R.f, P + 1);
      mpfr_ui_div(R.f, 1, B.f, MPFR_RNDZ);
      break;
    case Op::Sqrt:
      mpfr_set_prec(R.f, P + 1);
      // The routine receives a with its sign cleared, so the reference takes |a| as well.
      mpfr_abs(A.f, A.f, MPFR_RNDN);
      mpfr_sqrt(R.f, A.f, MPFR_RNDZ);
      break;
  }
  OracleRound(R, P);
  PBigFloat Result = d;
  switch (C.Kind) {
    case Op::Add:
      BigFloatAssign(d, a);
      // The in-place sum must report a change unless b lay more than P bits below a and was
      // dropped.
      EXPECT_TRUE(BigFloatAdd(d, b) || Ta - Tb > P);
      break;
    case Op::Sub:
      BigFloatAssign(d, a);
      EXPECT_TRUE(BigFloatSub(d, b) || Ta - Tb > P);
      break;
    case Op::Add3: BigFloatAdd3(d, a, b); break;
    case Op::Sub3: BigFloatSub3(d, a, b); break;
    case Op::Mul: BigFloatMul(d, a, b); break;
    case Op::MulInPlace:
      BigFloatAssign(d, a);
      BigFloatMulInPlace(d, b);
      break;
    case Op::Sqr: BigFloatSqr(d, a); break;
    case Op::SqrInPlace:
      BigFloatAssign(d, a);
      BigFloatSqrInPlace(d);
      break;
    case Op::Div:
      BigFloatAssign(d, a);
      BigFloatDiv(d, b);
      break;
    case Op::Recip: BigFloatReciprocal(d, b); break;
    case Op::Invert:
      BigFloatAssign(d, b);
      BigFloatInvert(d);
      break;
    case Op::Sqrt:
      BigFloatAssign(d, a);
      d->Sign = 0;
      BigFloatSqrt(d);
      break;
  }
  EXPECT_TRUE(MatchesRounded(Result, R, P)) << C.Name << " P " << P << "\na " << Describe(a)
                                           << "\nb " << Describe(b);
}

TEST_F(BigFloatTest, OperationsMatchOracle) {
  const std::vector<OpCase> Ops = {
      {"Add", Op::Add},   {"Sub", Op::Sub},         {"Add3", Op::Add3},
      {"Sub3", Op::Sub3}, {"Mul", Op::Mul},         {"MulInPlace", Op::MulInPlace},
      {"Sqr", Op::Sqr},   {"SqrInPlace", Op::SqrInPlace}, {"Div", Op::Div},
      {"Recip", Op::Recip}, {"Invert", Op::Invert}, {"Sqrt", Op::Sqrt}};
  TestRandom Rng(2026);
  // Precisions across the product and division method thresholds.
  for (int32_t P : {256, 320, 640, 1792, 3072, 8192}) {
    BigFloatSetPrecision(P);
    const int Rounds = P >= 3072 ? 6 : 25;
    for (const OpCase& C : Ops) {
      for (int i = 0; i < Rounds; ++i) {
        Float a, b;
        // Spreads that put most sums inside the P-bit window and some
        // outside of it.
        const int32_t Spread = i % 5 == 0 ? 3 * P : (i % 5 == 1 ? P + 2 : 40);
        RandomFloat(Rng, a, P, Spread);
        RandomFloat(Rng, b, P, Spread);
        // b copies a with its low limb scrambled and is then re-rounded, so a and b share their
        // high bits. Differences cancel those bits, and on odd rounds, where b's sign flips, sums
        // do too.
        if (i % 7 == 3) {  // cancellation: b close to a
          BigFloatAssign(b, a);
          b->Limbs[0] ^= Rng.Word();
          BigFloatRound(b);
          if (i % 2) b->Sign ^= 1;
        }
        // Rounding a P-bit a at P + 128 widens it exactly to a (P + 128)-bit mantissa, so the
        // operation receives an operand that is not rounded to P.
        if (i % 11 == 5) {  // a value rounded at another precision
          const int32_t Keep = BigFloatPrecision;
          BigFloatPrecision = Keep + 128;
          BigFloatRound(a);
          BigFloatPrecision = Keep;
        }
        CheckOp(C, a, b, P);
      }
    }
  }
}

TEST_F(BigFloatTest, WordOperationsMatchOracle) {
  TestRandom Rng(77);
  const std::vector<uint64_t> Words = {1, 2, 3, 7, 1000003, (uint64_t(1) << 63) + 5, UINT64_MAX};
  for (int32_t P : {256, 512}) {
    BigFloatSetPrecision(P);
    for (uint64_t w : Words) {
      for (int i = 0; i < 8; ++i) {
        Float a, d;
        // Values near the word's size so that the sums stay in the window.
        RandomFloat(Rng, a, P, 8);
        // RandomFloat puts a's top at e in [-8, 8]. Adding P moves it to about P for i < 4; adding
        // P - 40 plus 0..79 spreads it over [P - 48, P + 47].
        a->Exponent += i < 4 ? P : P - 40 + static_cast<int32_t>(Rng.Below(80));
        Mpfr A(64), R(4 * P);
        ToMpfr(A, a);
        struct WordOp {
          const char* Name;
          std::function<void()> Ours;
          std::function<void()> Theirs;
        };
        // sw reads w as signed, so UINT64_MAX becomes -1 and 2^63 + 5 becomes negative. DivIntNeg
        // always uses a negative divisor, for example -5 for 2^63 + 5 and -INT64_MAX for
        // UINT64_MAX.
        const int64_t sw = static_cast<int64_t>(w);
        const std::vector<WordOp> WOps = {
            {"AddWord", [&] { BigFloatAssign(d, a); BigFloatAddWord(d, w); },
             [&] { mpfr_add_ui(R.f, A.f, w, MPFR_RNDN); }},
            {"SubWord", [&] { BigFloatAssign(d, a); BigFloatSubWord(d, w); },
             [&] { mpfr_sub_ui(R.f, A.f, w, MPFR_RNDN); }},
            {"DivWord", [&] { BigFloatAssign(d, a); BigFloatDivWord(d, w); },
             [&] { mpfr_set_prec(R.f, P + 1); mpfr_div_ui(R.f, A.f, w, MPFR_RNDZ); }},
            {"DivInt", [&] { BigFloatAssign(d, a); BigFloatDivInt(d, sw); },
             [&] { mpfr_set_prec(R.f, P + 1); mpfr_div_si(R.f, A.f, sw, MPFR_RNDZ); }},
            {"DivIntNeg", [&] { BigFloatAssign(d, a); BigFloatDivInt(d, -(sw & INT64_MAX)); },
             [&] { mpfr_set_prec(R.f, P + 1); mpfr_div_si(R.f, A.f, -(sw & INT64_MAX), MPFR_RNDZ); }},
            {"Inc", [&] { BigFloatAssign(d, a); BigFloatInc(d); },
             [&] { mpfr_add_ui(R.f, A.f, 1, MPFR_RNDN); }},
            {"Dec", [&] { BigFloatAssign(d, a); BigFloatDec(d); },
             [&] { mpfr_sub_ui(R.f, A.f, 1, MPFR_RNDN); }},
        };
        // An addend more than P bits below the top of a is dropped unseen;
        // a more than P bits below the addend gives way to it.
        const int64_t Ta = a->Exponent + BigIntBitLength(BigFloatMant(a));
        for (const WordOp& W : WOps) {
          // The precision is reset for each operation because the division references lower it to
          // P + 1.
          mpfr_set_prec(R.f, 4 * P);
          W.Ours();
          const std::string N = W.Name;
          const bool Additive = N == "AddWord" || N == "SubWord" || N == "Inc" || N == "Dec";
          // Tw is the word's bit length (w is never 0 here), and Inc and Dec add the one-bit value
          // 1. With a's top near P + 47 and Tw = 1, the gap exceeds P, so Inc and Dec expect a
          // unchanged.
          const int64_t Tw = (N == "Inc" || N == "Dec") ? 1 : 64 - __builtin_clzll(w);
          if (Additive && Ta - Tw > P)
            mpfr_set(R.f, A.f, MPFR_RNDN);
          else if (Additive && Tw - Ta > P) {
            mpfr_set_ui(R.f, N == "Inc" || N == "Dec" ? 1 : w, MPFR_RNDN);
            if (N == "SubWord" || N == "Dec") mpfr_neg(R.f, R.f, MPFR_RNDN);
          }
          else
            W.Theirs();
          OracleRound(R, P);
          EXPECT_TRUE(MatchesRounded(d, R, P)) << W.Name << " w " << w << " a " << Describe(a);
        }
      }
    }
  }
}

TEST_F(BigFloatTest, CompareMatchesOracle) {
  TestRandom Rng(8);
  BigFloatSetPrecision(256);
  for (int i = 0; i < 400; ++i) {
    Float a, b;
    RandomFloat(Rng, a, 256, 2);
    RandomFloat(Rng, b, 256, 2);
    // Every third pair compares a with an exact copy or with a copy differing only in the lowest
    // bit.
    if (i % 3 == 0) {
      BigFloatAssign(b, a);
      if (i % 2) b->Limbs[0] ^= 1;
    }
    // Widening to 384 bits appends zero low limbs. Setting the lowest one to 1 on odd rounds makes
    // b differ only beyond its first 256 bits, so the comparison must read the longer mantissa.
    if (i % 5 == 0) {  // b at a longer precision with the same leading bits
      BigFloatPrecision = 384;
      BigFloatRound(b);
      if (i % 2) b->Limbs[0] = 1;
      BigFloatPrecision = 256;
    }
    Mpfr A(64), B(64);
    ToMpfr(A, a);
    ToMpfr(B, b);
    const int Want = mpfr_cmp(A.f, B.f);
    // mpfr_cmp may return any value carrying the sign, so it is reduced to -1, 0 or 1 before the
    // comparison.
    EXPECT_EQ(BigFloatCompare(a, b), (Want > 0) - (Want < 0)) << Describe(a) << " " << Describe(b);
    const int WantAbs = mpfr_cmpabs(A.f, B.f);
    EXPECT_EQ(BigFloatCompareAbs(a, b), (WantAbs > 0) - (WantAbs < 0));
  }
}

// ---------------------------------------------------------------------------
// Edge cases of the operations.

TEST_F(BigFloatTest, AdditionWindowAndSelfOperands) {
  BigFloatSetPrecision(256);
  Float a, b, One;
  BigFloatSetOne(One);
  // 1 + 2^-256: the sum is formed, reported, and rounds back to 1.
  BigFloatSetOne(a);
  BigFloatSetOne(b);
  b->Exponent -= 256;
  EXPECT_TRUE(BigFloatAdd(a, b));
  EXPECT_EQ(BigFloatCompare(a, One), 0);
  // 1 + 2^-257: dropped unseen.
  b->Exponent -= 1;
  EXPECT_FALSE(BigFloatAdd(a, b));
  EXPECT_EQ(BigFloatCompare(a, One), 0);
  // A tiny a takes the large b exactly.
  BigFloatSetOne(a);
  a->Exponent -= 1000;
  // 2^-1000 is far below 1, so a takes b's value exactly and reports the change.
  EXPECT_TRUE(BigFloatAdd(a, One));
  EXPECT_EQ(BigFloatCompare(a, One), 0);
  // a + a doubles; zero + zero reports nothing.
  EXPECT_TRUE(BigFloatAdd(a, a));
  // a + a keeps the mantissa and adds 1 to the exponent.
  EXPECT_EQ(a->Exponent, One->Exponent + 1);
  Float z;
  EXPECT_FALSE(BigFloatAdd(z, z));
  EXPECT_FALSE(BigFloatAdd(a, z));
  // a - a is zero with exponent 0.
  EXPECT_TRUE(BigFloatSub(a, a));
  EXPECT_EQ(a->Count, 0);
  EXPECT_EQ(a->Exponent, 0);
  EXPECT_FALSE(BigFloatSub(a, a));
  // Three-operand forms with shared records.
  BigFloatSetInt(a, 3);
  BigFloatAdd3(b, a, a);
  Mpfr R(64);
  mpfr_set_ui(R.f, 6, MPFR_RNDN);
  EXPECT_TRUE(MatchesRounded(b, R, 256));
  // Here the destination is also the second source: b = a - b = 3 - 6.
  BigFloatSub3(b, a, b);  // dest = b: 3 - 6
  mpfr_set_si(R.f, -3, MPFR_RNDN);
  EXPECT_TRUE(MatchesRounded(b, R, 256));
  BigFloatSub3(b, a, a);
  EXPECT_EQ(b->Count, 0);
  // A zero first source gives the negated second source.
  BigFloatSub3(b, z, a);
  mpfr_set_si(R.f, -3, MPFR_RNDN);
  EXPECT_TRUE(MatchesRounded(b, R, 256));
}

TEST_F(BigFloatTest, IncrementEdges) {
  BigFloatSetPrecision(256);
  Float a;
  Mpfr R(64);
  BigFloatSetMinusOne(a);
  // -1 + 1 yields a zero with Sign 0, not a negative zero.
  EXPECT_TRUE(BigFloatInc(a));
  EXPECT_EQ(a->Count, 0);
  EXPECT_EQ(a->Sign, 0);
  // 2^300: out of reach.
  BigFloatSetOne(a);
  a->Exponent += 300;
  // The top of 2^300 lies 300 bits above the added 1, beyond the window, so the increment is
  // dropped and reported as no change.
  EXPECT_FALSE(BigFloatInc(a));
  mpfr_set_ui_2exp(R.f, 1, 300, MPFR_RNDN);
  EXPECT_TRUE(MatchesRounded(a, R, 256));
  // 2^-300 + 1 is exactly 1.
  BigFloatSetOne(a);
  a->Exponent -= 300;
  // 2^-300 lies so far below 1 that the sum is exactly 1.
  EXPECT_TRUE(BigFloatInc(a));
  mpfr_set_ui(R.f, 1, MPFR_RNDN);
  EXPECT_TRUE(MatchesRounded(a, R, 256));
  // Zero - 1.
  Float z;
  EXPECT_TRUE(BigFloatDec(z));
  mpfr_set_si(R.f, -1, MPFR_RNDN);
  EXPECT_TRUE(MatchesRounded(z, R, 256));
  // Adding the word 0 changes nothing.
  EXPECT_FALSE(BigFloatAddWord(z, 0));
}

TEST_F(BigFloatTest, CompareNeedsRoundedOperandsOfEqualSign) {
  BigFloatSetPrecision(256);
  Float x, Short, Zero;
  BigFloatSetInt(x, 5);
  // 2^63 - 1 with exponent 0 has only 63 bits, so it is not a rounded value at P = 256, and the
  // same-sign comparisons raise.
  SetRaw(Short, "9223372036854775807", 0);  // 63 bits, not rounded
  ExpectRaises([&] { BigFloatCompare(Short, x); }, 11, 1, 1);
  ExpectRaises([&] { BigFloatCompareAbs(x, Short); }, 11, 1, 2);
  // Signs decide without the check.
  Short->Sign = 1;
  EXPECT_EQ(BigFloatCompare(x, Short), 1);
  EXPECT_EQ(BigFloatCompare(Zero, Short), 1);
  EXPECT_EQ(BigFloatCompare(Short, Zero), -1);
  EXPECT_EQ(BigFloatCompare(Short, Short), 0);
  // 1 at 256 bits equals 1 at 320 bits.
  Float One320;
  // 1 at 320 bits has a longer mantissa than 1 at 256 bits, yet the two must compare equal both
  // ways.
  BigFloatPrecision = 320;
  BigFloatSetOne(One320);
  BigFloatPrecision = 256;
  BigFloatSetOne(x);
  EXPECT_EQ(BigFloatCompare(x, One320), 0);
  EXPECT_EQ(BigFloatCompare(One320, x), 0);
  EXPECT_EQ(BigFloatCompareAbs(Zero, x), -1);
  EXPECT_EQ(BigFloatCompareAbs(Zero, Zero), 0);
}

TEST_F(BigFloatTest, DivisionEdgesAndErrors) {
  BigFloatSetPrecision(256);
  Float a, Zero;
  Mpfr R(64);
  BigFloatSetInt(a, 7);
  // a / a gives exactly 1, and 0 / a stays zero.
  BigFloatDiv(a, a);
  mpfr_set_ui(R.f, 1, MPFR_RNDN);
  EXPECT_TRUE(MatchesRounded(a, R, 256));
  BigFloatDiv(Zero, a);
  EXPECT_EQ(Zero->Count, 0);
  BigFloatSetInt(a, 7);
  // Each zero divisor must raise with its codes, and a must read the same afterwards, so the
  // checks come before any write.
  const std::string Before = Describe(a);
  ExpectRaises([&] { BigFloatDiv(a, Zero); }, 11, 2, 1);
  ExpectRaises([&] { BigFloatDivInt(a, 0); }, 11, 5, 1);
  ExpectRaises([&] { BigFloatDivWord(a, 0); }, 11, 6, 1);
  ExpectRaises([&] { BigFloatInvert(Zero); }, 11, 7, 1);
  ExpectRaises([&] { BigFloatReciprocal(a, Zero); }, 11, 8, 1);
  EXPECT_EQ(Describe(a), Before);
  // Reciprocal in place is the inverse.
  BigFloatSetInt(a, 3);
  // A reciprocal with the same record as destination and source must equal the oracle 1/3 (P + 1
  // bits toward zero, then OracleRound).
  BigFloatReciprocal(a, a);
  Mpfr Three(64);
  mpfr_set_ui(Three.f, 3, MPFR_RNDN);
  mpfr_set_prec(R.f, 257);
  mpfr_ui_div(R.f, 1, Three.f, MPFR_RNDZ);
  OracleRound(R, 256);
  EXPECT_TRUE(MatchesRounded(a, R, 256));
}

TEST_F(BigFloatTest, SquareRootEdges) {
  BigFloatSetPrecision(256);
  Float a;
  Mpfr R(64);
  BigFloatSetInt(a, 4);
  BigFloatSqrt(a);
  mpfr_set_ui(R.f, 2, MPFR_RNDN);
  EXPECT_TRUE(MatchesRounded(a, R, 256));
  Float Zero;
  BigFloatSqrt(Zero);
  EXPECT_EQ(Zero->Count, 0);
  BigFloatSetMinusOne(a);
  // A negative argument raises.
  ExpectRaises([&] { BigFloatSqrt(a); }, 11, 11, 1);
  // sqrt(2) = floor(sqrt(2) * 2^256) * 2^-256, rounded.
  BigFloatSetInt(a, 2);
  BigFloatSqrt(a);
  Mpz Two513, Root;
  // floor(sqrt(2^513)) = floor(sqrt(2) * 2^256) is the 257-bit truncated root. R at 300 bits holds
  // it exactly before OracleRound.
  mpz_ui_pow_ui(Two513, 2, 513);
  mpz_sqrt(Root, Two513);
  mpfr_set_prec(R.f, 300);
  mpfr_set_z_2exp(R.f, Root, -256, MPFR_RNDN);
  OracleRound(R, 256);
  EXPECT_TRUE(MatchesRounded(a, R, 256));
  // Mantissas of 2P + 1 bits over an odd exponent need a left shift by one.
  for (const char* Exp : {"odd", "even"}) {
    Mpz m;
    mpz_ui_pow_ui(m, 2, 512);
    mpz_add_ui(m, m, 12345);
    // m has 513 bits. One pass gives it the odd exponent -511 and the other -512, and both must
    // match the MPFR root truncated to P + 1 bits and then rounded.
    SetRaw(a, m, Exp[0] == 'o' ? -511 : -512);
    Mpfr A(600);
    ToMpfr(A, a);
    BigFloatSqrt(a);
    mpfr_set_prec(R.f, 257);
    mpfr_sqrt(R.f, A.f, MPFR_RNDZ);
    OracleRound(R, 256);
    EXPECT_TRUE(MatchesRounded(a, R, 256)) << Exp;
  }
}

}  // namespace
}  // namespace kz
