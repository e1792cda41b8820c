// Pi, the square root of 2, the exponential, sine and cosine at the working
// precision P = BigFloatPrecision.
//
// Pi comes from the Chudnovsky series summed from its last term inward with
// a precision that grows term by term; it and sqrt(2) are kept in PiCache
// and Sqrt2Cache at the longest precision asked for, and shorter requests cut
// the cache. The exponential scales its argument below 2^-r with r near
// 0.3 sqrt(P), sums the Taylor series and squares back. Sine and cosine
// reduce by pi (and fold [pi/2, pi] onto [0, pi/2]), sum the series of a
// quarter of the reduced argument and take two double-angle steps; the sine
// is the signed root of 1 - cos^2 where that loses nothing, else it comes
// from its own series. The series run in fixed point by rectangular
// splitting: a few full products for the powers and the blocks, one word
// division per term, each block on the bits its terms still reach. The
// exponential, sine and cosine work with 64 guard bits; a sine or cosine so
// close to zero that the reduced argument's absolute error would show is
// computed again with the missing bits added, so every result is within one
// unit in the last place of the correctly rounded value. Every routine leaves
// BigFloatPrecision and the pools as it found them, on every path.
#pragma once
#include <cstdint>

#include "classpoly/kz64_bigfloats.h"

namespace kz {

// Makes PiCache hold pi at the current precision when it is shorter.
void BigFloatComputePi();
// dest := pi * 2^k at the current precision.
void BigFloatPi(PBigFloat dest, int32_t k);
// dest := sqrt(2) * 2^k at the current precision.
void BigFloatSqrt2(PBigFloat dest, int32_t k);
// a := e^a.
void BigFloatExp(PBigFloat a);
// s := sin x and c := cos x, each left with P + 64 mantissa bits. Either of
// s and c may be nil (not wanted); x may be the same record as s or c.
void BigFloatSinCosWide(PBigFloat s, PBigFloat c, PBigFloat x);
// BigFloatSinCosWide, then each wanted output rounded to P.
void BigFloatSinCos(PBigFloat s, PBigFloat c, PBigFloat x);

}  // namespace kz
