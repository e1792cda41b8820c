// Integer polynomials: the storage rule, setting, shifts, the derivative,
// the content and the subtractions modulo m.
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "arith/bigint_storage.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/classpoly/zpoly_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// ZPolyReserve allocates coefficient slots in groups of eight: a request for top slot 0 yields
// HighAlloc 7, and a request for 8 yields 15.
TEST(ZPolyStorage, ReserveRoundsGrowsAndTruncates) {
  TZPolyHolder P;
  ZPolyReserve(P, 0);
  EXPECT_EQ(P->HighAlloc, 7);
  EXPECT_EQ(P->Degree, -1);
  for (int32_t i = 0; i <= 7; i++) EXPECT_EQ(P->Coefs[i]->Count, 0);
  ZPolyReserve(P, 8);
  EXPECT_EQ(P->HighAlloc, 15);
  // Degree 10 with slot 7 zero: truncation to X^8 leaves degree 6.
  SetPoly(P, {1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11});
  PBigInt slot12 = P->Coefs[12];
  // A smaller request keeps the fifteen-slot array and its records; slots above the new top are
  // cleared to Count 0 with no limbs rather than freed.
  ZPolyReserve(P, 3);
  EXPECT_EQ(P->HighAlloc, 15);
  EXPECT_EQ(P->Coefs[12], slot12);  // records are kept, only cleared
  EXPECT_EQ(P->Coefs[9]->Count, 0);
  EXPECT_EQ(P->Coefs[9]->Limbs, nullptr);
  EXPECT_POLY(P, FromLongs({1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(ZPolyInvariantError(P), "");
  // A request of -1 releases the coefficient array and resets both HighAlloc and Degree to -1.
  ZPolyReserve(P, -1);
  EXPECT_EQ(P->Coefs, nullptr);
  EXPECT_EQ(P->HighAlloc, -1);
  EXPECT_EQ(P->Degree, -1);
  // One past ZPolyMaxSlot is refused with error 24 instead of being allocated.
  ExpectError(24, 1, [&] { ZPolyReserve(P, ZPolyMaxSlot + 1); });
}

// Copy, assign, swap and free, covering both an assignment that has to shrink the target and one
// that has to grow it.
TEST(ZPolyStorage, CopyAssignSwapFree) {
  PZPoly A = nullptr, B = nullptr;
  ZPolyNew(A);
  SetPoly(A, {-5, 0, 7, 1});
  ZPolyNewCopy(B, A);
  EXPECT_POLY(B, FromLongs({-5, 0, 7, 1}));
  // The copy holds its own coefficient records, so later writes to A cannot show through B.
  EXPECT_NE(B->Coefs[0], A->Coefs[0]);
  SetPoly(A, {3});
  ZPolyAssign(B, A);  // shrinking assignment
  EXPECT_POLY(B, FromLongs({3}));
  SetPoly(A, std::vector<long>(20, 2));
  ZPolyAssign(B, A);  // growing assignment
  EXPECT_EQ(B->Degree, 19);
  EXPECT_EQ(ZPolyInvariantError(B), "");
  // Swap exchanges the coefficient arrays themselves, so B ends up holding A's former array
  // pointer.
  PZPolyCoefs ca = A->Coefs;
  SetPoly(B, {1, 1});
  ZPolySwap(A, B);
  EXPECT_EQ(B->Coefs, ca);
  EXPECT_POLY(A, FromLongs({1, 1}));
  ZPolyFree(A);
  ZPolyFree(B);
  EXPECT_EQ(A, nullptr);
  ZPolyFree(A);  // nil: nothing
}

// A product whose allocation fails part way leaves records that are still
// valid (and freed without a leak), operands untouched and the pool at its
// mark; the next product is right.
TEST(ZPolyStorage, FailedAllocationLeavesValidRecords) {
  TestRandom rng(18);
  TestBigInt m;
  rng.BigInt(m, 5, LimbShape::Random);
  const Mpz mz = ToMpz(m);
  const MpzPoly a = RandomPolyMod(rng, 40, mz, false);
  const MpzPoly b = RandomPolyMod(rng, 30, mz, false);
  MpzPoly Want = MulOracle(a, b);
  ReduceOracle(Want, mz);
  // Each round fails the n-th allocation, starting from the first. The loop stops at the first n
  // where the product completes without a failure, or as soon as an expectation fails.
  for (int64_t n = 1;; ++n) {
    TZPolyHolder A, B;
    SetPoly(A, a);
    SetPoly(B, b);
    // The pool top is recorded so the test can check that a throw leaves no scratch numbers
    // reserved.
    const int32_t Top = BigIntTempPool.Top;
    bool Failed;
    {
      // The injector is scoped, so the retry below and the next round's setup allocate normally.
      TFailOneAlloc Fail(n);
      try {
        ZPolyMulMod(A, B, m);
      } catch (const std::bad_alloc&) {
      }
      Failed = Fail.Failed();
    }
    EXPECT_EQ(BigIntTempPool.Top, Top) << n;
    EXPECT_EQ(ZPolyInvariantError(A), "") << n;
    EXPECT_EQ(ZPolyInvariantError(B), "") << n;
    // After a failure, B must be unchanged, and A must still accept a fresh product.
    if (Failed) {
      EXPECT_POLY(B, b);
      SetPoly(A, a);
      ZPolyMulMod(A, B, m);
    }
    EXPECT_POLY(A, Want);
    if (!Failed || HasFailure()) break;
  }
}

TEST(ZPolySetting, OneXPowersAndXPlusA) {
  TZPolyHolder P;
  ZPolySetOne(P);
  EXPECT_POLY(P, FromLongs({1}));
  SetPoly(P, {4, 4, 4, 4});
  ZPolySetOne(P);
  EXPECT_POLY(P, FromLongs({1}));
  ZPolySetX(P);
  EXPECT_POLY(P, FromLongs({0, 1}));
  SetPoly(P, {9, 9, 9, 9, 9, 9});
  // Setting a power overwrites all six earlier coefficients, leaving only the 1 in slot 3.
  ZPolySetXPow(P, 3);
  EXPECT_POLY(P, FromLongs({0, 0, 0, 1}));
  ZPolySetXPow(P, 0);
  EXPECT_POLY(P, FromLongs({1}));
  // Degree 40 needs more than the default eight slots, so this also exercises growth.
  ZPolySetXPow(P, 40);
  EXPECT_EQ(P->Degree, 40);
  EXPECT_EQ(ZPolyInvariantError(P), "");
  TestBigInt c("-123456789012345678901234567890");
  ZPolySetXPlusA(P, c);
  EXPECT_POLY(P, (MpzPoly{Mpz("-123456789012345678901234567890"), Mpz(1L)}));
}

TEST(ZPolyShifts, LeftRightAndIntoAnotherRecord) {
  TZPolyHolder P, D;
  SetPoly(P, {1, 2, 3});
  ZPolyShl(P, 0);
  EXPECT_POLY(P, FromLongs({1, 2, 3}));
  ZPolyShl(P, 9);  // crosses the allocation of eight slots
  EXPECT_POLY(P, FromLongs({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}));
  // Shifting right by 10 drops the nine zeros and the 1, leaving 2 and 3.
  ZPolyShr(P, 10);
  EXPECT_POLY(P, FromLongs({2, 3}));
  SetPoly(P, {1, 2, 3, 4});
  ZPolyShr(P, 3);  // shift equal to the degree keeps the leading coefficient
  EXPECT_POLY(P, FromLongs({4}));
  SetPoly(P, {1, 2, 3, 4});
  // A shift beyond the degree gives the zero polynomial.
  ZPolyShr(P, 4);
  EXPECT_EQ(P->Degree, -1);
  TZPolyHolder Z;
  ZPolyShl(Z, 5);  // zero stays zero
  EXPECT_EQ(Z->Degree, -1);

  SetPoly(P, {5, -6, 7});
  // ZPolyShr3 writes into D and leaves P as it was; a shift of 5 past degree 2 gives zero.
  ZPolyShr3(D, P, 0);
  EXPECT_POLY(D, FromLongs({5, -6, 7}));
  ZPolyShr3(D, P, 1);
  EXPECT_POLY(D, FromLongs({-6, 7}));
  ZPolyShr3(D, P, 5);
  EXPECT_EQ(D->Degree, -1);
  EXPECT_POLY(P, FromLongs({5, -6, 7}));

  // Each kind of shift rejects a negative count with its own error code.
  ExpectError(23, 1, [&] { ZPolyShl(P, -1); });
  ExpectError(3, 1, [&] { ZPolyShr(P, -1); });
  ExpectError(4, 1, [&] { ZPolyShr3(D, P, -2); });
}

// The derivative of a constant is zero, and the derivative of zero stays zero.
TEST(ZPolyCalculus, DerivativeAndMaxBits) {
  TZPolyHolder P;
  SetPoly(P, {7});
  ZPolyDerivative(P);
  EXPECT_EQ(P->Degree, -1);
  ZPolyDerivative(P);
  EXPECT_EQ(P->Degree, -1);
  SetPoly(P, {0, -1, 0, 2});
  ZPolyDerivative(P);
  EXPECT_POLY(P, FromLongs({-1, 0, 6}));
  SetPoly(P, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  ZPolyDerivative(P);
  EXPECT_POLY(P, FromLongs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  // Bit length of the largest magnitude: after the derivative that is 10, which needs 4 bits.
  EXPECT_EQ(ZPolyMaxBits(P), 4);
  SetPoly(P, MpzPoly{Mpz(3L), Mpz("-340282366920938463463374607431768211456"), Mpz(1L)});
  EXPECT_EQ(ZPolyMaxBits(P), 129);
  // Forcing the degree to -1 makes the polynomial zero, and MaxBits then reports 0 whatever the
  // slots still hold.
  P->Degree = -1;
  EXPECT_EQ(ZPolyMaxBits(P), 0);
}

TEST(ZPolyContent, SignOfLeadingAndShortcuts) {
  struct Case {
    std::vector<long> poly;
    long content;
  };
  // The content takes the sign of the leading coefficient. For 6 - 4X the gcd is 2, and the
  // leading -4 makes it -2. Zero coefficients do not enter the gcd, and the zero polynomial gives
  // 0.
  const Case cases[] = {
      {{6, -4}, -2},      {{6}, 6},          {{-6}, -6},      {{4, 0, -1}, -1},
      {{}, 0},            {{12, 18, 30}, 6}, {{7, 14, 0, 21}, 7}, {{5, 3, 10}, 1},
      {{0, 0, 8, -12}, -4},
  };
  TZPolyHolder P;
  TestBigInt c;
  for (const Case& k : cases) {
    SetPoly(P, k.poly);
    ZPolyContent(c, P);
    EXPECT_EQ(BigIntToDec(c), std::to_string(k.content)) << PolyText(FromLongs(k.poly));
  }
}

TEST(ZPolySubtract, SubModKeepsUntouchedCoefficients) {
  TestBigInt m("11");
  TZPolyHolder A, B;
  SetPoly(A, {3, 20, 5});
  ZPolySubMod(A, A, m);
  EXPECT_EQ(A->Degree, -1);
  // Equal degrees: normalised; untouched slot 1 keeps its unreduced 20.
  SetPoly(A, {3, 20, 5});
  SetPoly(B, {4, 0, 5});
  ZPolySubMod(A, B, m);
  EXPECT_POLY(A, FromLongs({10, 20}));
  // Higher degree of b: its top coefficients negated into [0, m).
  SetPoly(A, {1, 2});
  SetPoly(B, {1, 0, 3, 0, -15});
  // Slot 2 is -3 mod 11 = 8 and slot 4 is 15 mod 11 = 4. Slot 1 keeps a's 2 unreduced, because b's
  // coefficient there is zero.
  ZPolySubMod(A, B, m);
  EXPECT_POLY(A, FromLongs({0, 2, 8, 0, 4}));
  // Lower degree of b: a keeps its degree.
  SetPoly(A, {1, 2, 3});
  SetPoly(B, {5});
  ZPolySubMod(A, B, m);
  // 1 - 5 = -4, which reduces to 7.
  EXPECT_POLY(A, FromLongs({7, 2, 3}));
  // From zero.
  A->Degree = -1;
  SetPoly(B, {1, 1});
  ZPolySubMod(A, B, m);
  // 0 - 1 = -1 in each slot, which reduces to 10.
  EXPECT_POLY(A, FromLongs({10, 10}));
  B->Degree = -1;
  // Subtracting the zero polynomial leaves A unchanged.
  ZPolySubMod(A, B, m);
  EXPECT_POLY(A, FromLongs({10, 10}));
}

TEST(ZPolySubtract, DecSubConstAndSubX) {
  TestBigInt m("7"), c("9"), one("1");
  TZPolyHolder P;
  // Decrementing zero gives m - 1 = 6, and decrementing 1 gives zero.
  ZPolyDecMod(P, m);
  EXPECT_POLY(P, FromLongs({6}));
  SetPoly(P, {1});
  ZPolyDecMod(P, m);
  EXPECT_EQ(P->Degree, -1);
  SetPoly(P, {0, 1});
  ZPolyDecMod(P, m);
  EXPECT_POLY(P, FromLongs({6, 1}));
  TestBigInt m1("1");
  P->Degree = -1;
  ZPolyDecMod(P, m1);  // m - 1 = 0: stays zero
  EXPECT_EQ(P->Degree, -1);

  P->Degree = -1;
  // 0 - 9 = -9, which is 5 mod 7; subtracting 9 again gives -4, which is 3.
  ZPolySubConstMod(P, c, m);
  EXPECT_POLY(P, FromLongs({5}));
  ZPolySubConstMod(P, c, m);
  EXPECT_POLY(P, FromLongs({3}));
  SetPoly(P, {2});
  ZPolySubConstMod(P, c, m);
  EXPECT_EQ(P->Degree, -1);
  SetPoly(P, {2, 0, 1});
  // Only the constant becomes 0, so the degree stays 2.
  ZPolySubConstMod(P, c, m);
  EXPECT_POLY(P, FromLongs({0, 0, 1}));

  // ZPolySubX works over the integers, with no modulus, so the X coefficient can go to -1.
  P->Degree = -1;
  ZPolySubX(P);
  EXPECT_POLY(P, FromLongs({0, -1}));
  SetPoly(P, {0, 1});
  ZPolySubX(P);
  EXPECT_EQ(P->Degree, -1);
  SetPoly(P, {5, 1});
  ZPolySubX(P);
  EXPECT_POLY(P, FromLongs({5}));
  SetPoly(P, {5});
  ZPolySubX(P);
  // On a constant, subtracting X raises the degree to 1.
  EXPECT_POLY(P, FromLongs({5, -1}));
  SetPoly(P, {5, 1, 1});
  ZPolySubX(P);
  EXPECT_POLY(P, FromLongs({5, 0, 1}));
}

}  // namespace
