// Class number and genus count of an imaginary quadratic discriminant, and
// the discriminant of a squarefree kernel. Nothing here needs floats of the
// multi-precision kind or polynomials, so the order worker links it alone.
#pragma once
#include <cstdint>

namespace kz {

// The largest |D| a job of the curve worker or a task of the order worker
// may name; both refuse a larger one when they read it. The curve job's form
// list costs about |D| word divisions (1.6 s at 10^10, h = 39,809, 15 s at
// 10^11 on the development machine), and class polynomials of such degrees
// are far beyond what any pass can compute. ClassNumber and GenusCount are
// exact up to it.
constexpr int64_t MaxJobAbsD = 10'000'000'000;

// pi in extended precision, for the estimates in floating point.
constexpr long double PiExtended = 3.14159265358979323846264338327950288L;

// h(-b) for b = 4*AbsD when AbsD mod 4 is 1 or 2, else b = AbsD, by the
// exponentially convergent class-number series in 80-bit extended
// precision. Exact for fundamental discriminants -b with AbsD up to
// MaxJobAbsD (tested against PARI/GP there and up to 10^12); far above it the
// rounding of q = exp(-pi/b) spoils the sum (2^61 - 1 comes out 59 low) and
// the series takes about sqrt(b log b) terms. For other values of b the
// series gives a number that is not the class number. b = 3 and b = 4 give
// 1; AbsD of 0 or less, or above 2^61 - 1, gives 0.
int32_t ClassNumber(int64_t AbsD);

// The number of genera 2^(t-1) of D = -AbsD, t the number of prime
// discriminants of D; 0 when AbsD is not the absolute value of a
// fundamental discriminant. Exact for every AbsD: trial division by the
// primes below 2^16, then by the odd numbers above them, up to the square
// root of what is left. That is at most about 17,000 divisions beyond the
// table up to MaxJobAbsD, well under a millisecond; the count grows with the
// square root of AbsD above it.
int32_t GenusCount(uint64_t AbsD);

// The even prime discriminants: -4, -8 and 8.
inline bool IsEvenPrimeDisc(int64_t q) { return q == -4 || q == -8 || q == 8; }

// Whether q has the shape of a prime discriminant: even and one of -4, -8
// and 8, or odd, 1 modulo 4 and not 1 (-p for a prime p = 3 mod 4, p for
// one of 1 mod 4). Whether its odd part is a prime is not asked.
inline bool PrimeDiscShape(int64_t q) { return (q & 1) == 0 ? IsEvenPrimeDisc(q) : q != 1 && (q & 3) == 1; }

// Whether the Count >= 1 entries of Discs, whose product is D = -AbsD (the
// caller checks that), are the prime discriminants of D, each once, in any
// order. Exact for every AbsD: it asks GenusCount.
bool ArePrimeDiscsOf(const int64_t* Discs, int32_t Count, uint64_t AbsD);

// |D| of the fundamental discriminant of the squarefree kernel d: 4d when
// d mod 4 is 1 or 2, else d.
uint64_t DiscFromSquarefree(uint64_t d);

}  // namespace kz
