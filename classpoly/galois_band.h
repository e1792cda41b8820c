// The precision band of a Galois data entry: the working precision an entry
// gives must lie in a sane band around the height of the key's class
// polynomial, so that a damaged precision field (far too large: minutes of
// float work; far too small: level polynomials with no root modulo N) is
// refused before any tower is built. The tower method then declines the
// key and the general route runs.
#pragma once
#include <cstdint>

#include "classpoly/class_invariant.h"
#include "classpoly/galois_files.h"

namespace kz {

// The bits of the largest coefficient of the class polynomial of Code for
// the kernel d, as the leading coefficients a of the reduced forms bound it:
// the sum over the classes of pi sqrt(|D|) / a (log |j| there) over log 2,
// scaled by the invariant's size against j (ClassInvariantSizeFactor), plus
// h; scaled by PrecisionPercent above 100 as the routes scale their
// precisions. Needs only the form list (microseconds, where an estimate
// from the values took 4 to 45 ms); within 0.15 to 1.7 of the general
// route's estimate from the values of the same invariant. 0 when the list
// of d and Code does not count h classes.
int32_t GaloisHeightBits(int64_t d, int32_t h, ClassInvariantCode Code);

// The band, as percentages of that height G. The shipped entries, whose
// precision is the smallest that agrees plus the generator's margin, lie
// between 0.53 G and 32 G for f <= 4 (above 7 G only for one in a hundred,
// and the largest for tiny keys under the floor below) and between 13.1 G
// and 73.6 G for the towers of f = 8, whose lower levels need far more
// precision than the whole class polynomial. The lower end leaves room for
// entries five times smaller than the smallest of them, the upper end for
// three times the largest of f <= 4 and 1.35 times that of f = 8, and
// small keys may always take up to GaloisBandHighFloorBits. A precision
// inside the band may still be declined for a given N (GaloisTowerPaysFor).
constexpr int64_t GaloisBandLowPercent = 10;
constexpr int64_t GaloisBandHighPercent = 10000;
constexpr int64_t GaloisBandHighFloorBits = 4096;

// True when the entry's working precision, P = 64 * E.PrecisionWords bits,
// lies in the band of G = GaloisHeightBits(d, h, E.InvariantCode):
//   G > 0 and
//   100 * P >= GaloisBandLowPercent * G and
//   100 * P <= max(GaloisBandHighPercent * G, 100 * GaloisBandHighFloorBits).
// E.PrecisionWords is taken as the reader gives it (w + 2, scaled like the
// height by PrecisionPercent above 100). The generator of the data files
// calls the same test at the default settings.
bool GaloisPrecisionInBand(int64_t d, int32_t h, const TGaloisEntry& E);

}  // namespace kz
