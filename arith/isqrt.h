// Integer square roots: floor(sqrt(a)) with remainder for TBigInt values, the
// perfect-square test, and the roots of one-, two- and four-word numbers.
// Word numbers are arrays of 64-bit words, least significant first; the
// roots are written back over them.
#pragma once
#include <cstdint>
#include "arith/kz64_types.h"

namespace kz {

// s := floor(sqrt(a)), r := a - s^2 for a >= 0 (the caller's contract);
// s, r and a are three distinct records; a is unchanged.
void BigIntSqrtRem(PBigInt s, PBigInt r, PBigInt a);

// a := floor(sqrt(a)); true when a was a perfect square (0 included).
// a < 0 raises (10, 36, 1).
bool BigIntSqrtIsExact(PBigInt a);

// x := floor(sqrt(x)); true when x was a perfect square (0 included).
bool WordSqrt(uint64_t& x);
// x[0..1] := floor(sqrt(x)) in x[0], x[1] := 0; true when exact.
bool Word2Sqrt(PQWord x);
// x[0..3] := floor(sqrt(x)) in x[0..1], x[2..3] := 0; true when exact.
bool Word4Sqrt(PQWord x);

}  // namespace kz
