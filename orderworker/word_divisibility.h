// The order worker's word arithmetic: divisibility by a word with a cached
// inverse, the Euclidean reduction to a bound of Cornacchia's step, and the
// exact remainder of limbs by an odd word under both.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"

namespace kz {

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

}  // namespace kz
