// Quotients and remainders of TBigInt values: truncated division with
// remainder, division that reports exactness, the floored reduction the whole
// system reduces with, division and remainders by machine words and exact
// division by a word.
//
// Sign rules. Truncated operations (BigIntDivMod, BigIntDivIsExact,
// BigIntDivModInt): quotient = trunc(a / d) with the xor of the signs,
// remainder = a - quotient*d with the sign of a. Floored operations
// (BigIntMod, BigIntModWord, BigIntMod3): the result has the sign of the
// modulus or is zero.
//
// One-limb divisors use the word routines; longer ones the schoolbook long
// division with a 3-by-2 quotient estimate; a divisor of at least
// DivBZThreshold limbs with a dividend at least DivBZThreshold limbs longer
// goes to the recursive block division (bigint_divbz.h). BigIntMod by the
// modulus held in the Barrett cache is a Barrett reduction.
#pragma once
#include "arith/bigint_mul.h"
#include "arith/kz64_types.h"
#include "arith/thresholds.h"

namespace kz {

// DivBZThreshold: arith/thresholds.h.

// q := trunc(a/d), r := a - q*d; four distinct records; a, d unchanged.
// d = 0 raises (10, 26, 1).
void BigIntDivMod(PBigInt q, PBigInt r, PBigInt a, PBigInt d);
// a := trunc(a/b); true when the remainder is 0. b = 0 raises (10, 4, 1).
bool BigIntDivIsExact(PBigInt a, PBigInt b);
// a := a mod m, floored (sign of m or zero). m = 0 raises (10, 17, 1).
void BigIntMod(PBigInt a, PBigInt m);
// a := trunc(a/d); returns the remainder (sign of a). d = 0 raises (10, 7, 1).
int64_t BigIntDivModInt(PBigInt a, int64_t d);
// a := trunc(a/d), Sign kept (0 for a zero quotient). d = 0 raises (10, 8, 1).
void BigIntDivWord(PBigInt a, uint64_t d);
// a := trunc(a/d); true when the remainder is 0. d = 0 leaves a unchanged
// and returns false.
bool BigIntDivWordIsExact(PBigInt a, uint64_t d);
// a := a/d for a word d that divides a; dinv is the 2-adic inverse of the odd
// part of d, or 0 to have it computed; Sign kept. d = 0 raises (10, 5, 1); a
// quotient that comes out 0 raises (10, 5, 2).
void BigIntDivExactWord(PBigInt a, uint64_t d, uint64_t dinv);
// a mod w in [0, w), also for negative a; a unchanged. w = 0 raises (10, 18, 1).
uint64_t BigIntModWord(PBigInt a, uint64_t w);
// a mod 3 in 0..2, also for negative a.
int32_t BigIntMod3(PBigInt a);

// Internal routines on magnitudes.

// Knuth's 3-by-2 quotient digit estimate: top[0] = u2, top[-1] = u1,
// top[-2] = u0 of the dividend window, d1 the normalised top limb of the
// divisor (high bit set), d0 the next. The true digit must fit one word; the
// estimate is at most one too large.
uint64_t QuotientEstimate(const uint64_t* top, uint64_t d0, uint64_t d1);
// q := r div d, r := r mod d for a normalised d of >= 2 limbs and |r| >= |d|;
// q's Sign is left to the caller.
void BigIntDivRemSchool(PBigInt q, PBigInt r, PBigInt d);
// r := r mod d, as BigIntDivRemSchool without the quotient.
void BigIntModSchool(PBigInt r, PBigInt d);
// r := r mod d for r >= 0 and a normalised d (top bit of the top limb set).
void BigIntModNorm(PBigInt r, PBigInt d);

// dest := a * b mod m and dest := a^2 mod m, floored into [0, |m|) like
// BigIntMod; dest may be an operand. The product-and-reduce step of every
// modular formula.
inline void BigIntMulMod(PBigInt dest, PBigInt a, PBigInt b, PBigInt m) {
  BigIntMul(dest, a, b);
  BigIntMod(dest, m);
}
inline void BigIntSqrMod(PBigInt dest, PBigInt a, PBigInt m) {
  BigIntSqr(dest, a);
  BigIntMod(dest, m);
}

}  // namespace kz
