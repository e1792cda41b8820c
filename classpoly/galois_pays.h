// Whether the tower of a Galois data entry is worth building for a given N.
//
// The tower's float stage (the h invariant values and the levels at the
// entry's working precision) costs the same whatever the size of N, while
// the root findings modulo N that it saves grow with N. So an entry whose
// precision is far above the general route's (the towers with f = 8 need
// 160 to 400 words where the general route takes a few) is slower than the
// general route for small N and several times faster for large N. Both
// routes' costs are estimated in one unit:
//   tower:   GaloisFloatCost(code, h, P) + the sum over the levels of
//            GaloisModRootCost(dk, n),
//   general: GaloisFloatCost(code, h, G / f) + GaloisModRootCost(h/f, n),
//            its second term times GaloisEvenDegreeShare (or, for f = 8,
//            GaloisGenera8EvenDegreeShare) when h/f is even,
// with P = 64 * PrecisionWords bits, G the height of the class polynomial
// of the same invariant (GaloisHeightBits, galois_band.h) and n the bits of
// N. The tower is taken when GaloisTowerMargin times its estimate is at most
// the general route's. The constants are fitted to bench_galois timings;
// see the comments of each.
#pragma once
#include <cstdint>

#include "classpoly/class_invariant.h"
#include "classpoly/galois_band.h"
#include "classpoly/galois_files.h"

namespace kz {

// A root finding of degree k modulo N costs about k^GaloisRootCostExponent
// polynomial operations (products of degree k by Karatsuba and Toom).
constexpr double GaloisRootCostExponent = 1.6;
double GaloisRootCost(int32_t Degree);

// Float stage of a route for class number h at Bits of working precision,
// in microseconds of the machine the constants were fitted on: with
// W = max(Bits, BigFloatMinPrecision) / 64 words,
//   h * Scale * (W + W^2 / GaloisFloatSquareWords),
// Scale GaloisTwoPrimeFloatScale for the double eta quotients
// (IsTwoPrimeInvariant: four eta series a value) and GaloisFloatScale for
// the others. A value's series and products grow linearly with W at small
// precisions and as W^2 at large ones. Fitted to the float stage of 103
// towers (W from 5 to 311 words, h from 21 to 480): within a factor 0.65 to
// 2.4 of the measured time.
constexpr double GaloisFloatSquareWords = 20.0;
constexpr double GaloisFloatScale = 3.3;
constexpr double GaloisTwoPrimeFloatScale = 13.6;
double GaloisFloatCost(ClassInvariantCode Code, int32_t h, int32_t Bits);

// A root finding of degree k modulo N of NBits bits, in the same unit:
// with V = NBits / 64 words,
//   GaloisRootCost(k) * (GaloisModLinearScale * V + GaloisModCubeScale * V^3)
// (a powering modulo the polynomial: NBits steps of products of degree k,
// whose coefficient products cost little more than a call at 5 words and
// grow fast beyond). Fitted to the descents of the same towers at 100, 300,
// 600 and 1,000 digits: within a factor 0.56 to 1.8 for nine in ten.
constexpr double GaloisModLinearScale = 43.0;
constexpr double GaloisModCubeScale = 0.215;
double GaloisModRootCost(int32_t Degree, int32_t NBits);

// The general route's float stage is costed at G / f bits, G its height
// (GaloisHeightBits): it builds the factors of the f genera over their real
// subfields, of degree h/f, whose coefficients are about f times smaller
// than the whole polynomial's.
int32_t GaloisGeneralFloatBits(int32_t HeightBits, int32_t f);

// The general route's root finding of degree h/f when h/f is even: its
// polynomial is often symmetric under x -> c/x, and a root is then found
// through one of half the degree (a third of the cost), not always; with
// eight genera seldom. Fitted to the general route's times at 100 to 1,000
// digits (0.17 to 1.45 of the whole root finding's estimate with f <= 4,
// 0.53 to 1.05 with f = 8).
constexpr double GaloisEvenDegreeShare = 0.45;
constexpr double GaloisGenera8EvenDegreeShare = 0.7;

// The tower is taken when GaloisTowerMargin times its estimate is at most
// the general route's: the estimates err by up to a factor of two either
// way, and a tower taken near the break-even gains little. Over the 103
// keys measured at 100 to 1,000 digits this took every tower that ran
// slower at 300 digits and more out, and at 100 digits left two that ran
// 0.80 and 0.83 (double eta quotients with f <= 2) while declining ten that
// would have run 1.3 to 1.8 times faster.
constexpr double GaloisTowerMargin = 1.2;

// The general route's degree for class number h and genus count f as the
// generator of the data files weighs it: h/f, halved when even (the cheapest
// the general route can be, so that a shape that pays against it pays).
int32_t GaloisGeneralDegree(int32_t h, int32_t f);

// True when the tower of E (class number h, genus count f) is estimated to
// be faster than the general route for an N of NBits bits, HeightBits being
// GaloisHeightBits for the key and E's invariant (false when it is 0).
bool GaloisTowerPaysFor(const TGaloisEntry& E, int32_t h, int32_t f, int32_t HeightBits, int32_t NBits);

}  // namespace kz
