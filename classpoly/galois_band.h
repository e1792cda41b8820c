// The precision band of a Galois data entry: the working precision an entry
// gives must lie in a sane band around the precision that the general route
// would estimate for the same key, so that a damaged precision field (far
// too large: minutes of float work; far too small: level polynomials with
// no root modulo N) is refused before any tower is built. The tower method
// then declines the key and the general route runs.
#pragma once
#include <cstdint>

#include "classpoly/class_invariant.h"
#include "classpoly/galois_files.h"

namespace kz {

// Bits of the general route's estimate for the class polynomial over Z of
// the invariant Code for the squarefree kernel d of class number h: the
// product of the values at the starting precision of h (ClassPolyPrecision,
// or DoubleEtaPrecision for a two-prime code), scaled by PrecisionPercent
// above 100 as the routes scale it. 0 when the form list of d and Code does
// not count h classes. Restores the float precision and the pools.
int32_t GaloisGeneralEstimateBits(int64_t d, int32_t h, ClassInvariantCode Code);

// The band, as percentages of that estimate G. The shipped entries, whose
// precision is the smallest that agrees plus the generator's margin, lie
// between 0.53 G and 17.1 G for f <= 4 and between 20 G and 54 G for the
// towers of f = 8, whose lower levels need far more precision than the
// whole class polynomial. The lower end leaves room for entries five times
// smaller than the smallest of them, the upper end for about twice the
// largest, and small keys may always take up to GaloisBandHighFloorBits. A
// precision inside the band may still be declined for a given N
// (GaloisTowerPaysFor).
constexpr int64_t GaloisBandLowPercent = 10;
constexpr int64_t GaloisBandHighPercent = 10000;
constexpr int64_t GaloisBandHighFloorBits = 4096;

// True when the entry's working precision, P = 64 * E.PrecisionWords bits,
// lies in the band of G = GaloisGeneralEstimateBits(d, h, E.InvariantCode):
//   G > 0 and
//   100 * P >= GaloisBandLowPercent * G and
//   100 * P <= max(GaloisBandHighPercent * G, 100 * GaloisBandHighFloorBits).
// E.PrecisionWords is taken as the reader gives it (w + 2, scaled like the
// estimate by PrecisionPercent above 100). The generator of the data files
// calls the same test at the default settings.
bool GaloisPrecisionInBand(int64_t d, int32_t h, const TGaloisEntry& E);

}  // namespace kz
