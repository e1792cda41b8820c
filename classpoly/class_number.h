// Class number and genus count of an imaginary quadratic discriminant, and
// the discriminant of a squarefree kernel. Nothing here needs floats of the
// multi-precision kind or polynomials, so the order worker links it alone.
#pragma once
#include <cstdint>

namespace kz {

// pi in extended precision, for the estimates in floating point.
constexpr long double PiExtended = 3.14159265358979323846264338327950288L;

// h(-b) for b = 4*AbsD when AbsD mod 4 is 1 or 2, else b = AbsD, by the
// exponentially convergent class-number series in 80-bit extended
// precision. Exact for fundamental discriminants -b; for other values of b
// the series gives a number that is not the class number. b = 3 and b = 4
// give 1. AbsD must be positive.
int32_t ClassNumber(int64_t AbsD);

// The number of genera 2^(t-1) of D = -AbsD, t the number of prime
// discriminants of D; 0 when AbsD is not the absolute value of a
// fundamental discriminant. Trial division by the primes below 2^16 makes it
// exact for AbsD below 2^32.
int32_t GenusCount(uint64_t AbsD);

// |D| of the fundamental discriminant of the squarefree kernel d: 4d when
// d mod 4 is 1 or 2, else d.
uint64_t DiscFromSquarefree(uint64_t d);

}  // namespace kz
