// The order worker's own arithmetic: its probable-prime test with the Lucas
// ladder under it, the perfect-square test, divisibility by a word with a
// cached inverse, the Euclidean reduction to a bound, and the exact
// remainder of limbs by an odd word.
#pragma once
#include <cstdint>

#include "arith/bigint_powmod.h"
#include "arith/kz64_types.h"

namespace kz {

// Result codes of IsProbablePrime besides the signed Lucas discriminant of a
// failed Lucas test.
enum : int64_t {
  PrpProbablePrime = 0,
  PrpCompositeBase2 = 1,
  PrpSquare = 2,
  PrpNoParameter = -1,
};

// 0 when the odd n > 1 passes the strong test to base 2 and the Lucas test
// with the first usable discriminant of 5, 7, 9, ...; otherwise a code above.
// n = 1 gives -1. n is unchanged. For n of 98 limbs or more the Barrett
// cache holds n during the test and is empty afterwards.
int64_t IsProbablePrime(PBigInt n);

// V := 2*V_(k+1)(x) - x*V_k(x) mod n in [0, n), the Lucas sequence with
// Q = 1 (V_0 = 2, V_1 = x); this is (x^2 - 4)*U_k(x). k >= 1; x in [0, n).
// V is distinct from x, k and n.
void LucasVModN(PBigInt V, PBigInt x, PBigInt k, PBigInt n);

// n is a perfect square (0 is; negative numbers are not).
bool BigIntIsSquare(PBigInt n);

// d divides a (the sign of a ignored). Cache is the 2-adic inverse of the odd
// part of d, computed when 0 and kept for an exact division afterwards.
// d = 0 raises (10, 6, 1).
bool BigIntDivisibleByWord(PBigInt a, uint64_t d, uint64_t& Cache);

// Runs the remainder sequence of (b, a), b > a >= 0, until |a| <= Bound;
// Lehmer steps on the leading words where they stay above the bound. The
// result in a equals that of the plain Euclidean loop; b holds the
// remainder before it. A zero a also ends the run.
void BigIntEuclidToBound(PBigInt a, PBigInt b, PBigInt Bound);

// A value that is 0 exactly when the odd d divides p[0..n-1] - Carry
// (Carry < d); Inverse = d^-1 mod 2^64.
uint64_t LimbsModExact1Odd(const uint64_t* p, int32_t n, uint64_t d, uint64_t Carry, uint64_t Inverse);

// The product 3*5*...*53 of the odd primes below 59, and whether r mod each
// of them is a square modulo it (0 counts).
constexpr uint64_t SmallOddPrimorial = 0xE221F97C30E94E1DULL;
bool SquareModSmallPrimes(uint64_t r);

}  // namespace kz
