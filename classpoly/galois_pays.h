// Whether the tower of a Galois data entry is worth building for a given N.
//
// The tower's float stage (the h invariant values and the levels at the
// entry's working precision) costs the same whatever the size of N, while
// the root findings modulo N that it saves grow with N. So an entry whose
// precision is far above the general route's (the towers with f = 8 need
// 81 to 400 words where the general route takes a few) is slower than the
// general route for small N and several times faster for large N. Both
// routes' costs are estimated in one unit:
//   tower:   GaloisFloatCost(code, h, P) + the sum over the levels of
//            GaloisModRootCost(dk, n),
//   general: GaloisFloatCost(code, h, G / f) + GaloisModRootCost(h/f, n),
//            its second term times GaloisEvenDegreeShare when h/f is even
//            and f is at most 4,
// with P = 64 * PrecisionWords bits, G the height of the class polynomial
// of the same invariant (GaloisHeightBits, galois_band.h) and n the bits of
// N. The tower is taken when GaloisTowerMarginFor(code, f) times its
// estimate is at most the general route's. The constants are fitted to
// bench_galois timings; see the comments of each.
#pragma once
#include <cstdint>

#include "classpoly/class_invariant.h"
#include "classpoly/galois_band.h"
#include "classpoly/galois_files.h"

namespace kz {

// The generator's shape rule weighs a root finding of degree k by
// k^GaloisRootCostExponent alone (products of degree k by Karatsuba and
// Toom; the data files' shapes were chosen by it, so it stays with them).
constexpr double GaloisRootCostExponent = 1.6;
double GaloisRootCost(int32_t Degree);

// Float stage of a route for class number h at Bits of working precision,
// in microseconds of the machine the constants were fitted on: with
// W = max(Bits, BigFloatMinPrecision) / 64 words,
//   h * Scale * (W + W^2 / GaloisFloatSquareWords),
// Scale GaloisTwoPrimeFloatScale for the double eta quotients
// (IsTwoPrimeInvariant: four eta series a value) and GaloisFloatScale for
// the others. A value's series and products grow linearly with W at small
// precisions and as W^2 at large ones.
constexpr double GaloisFloatSquareWords = 20.0;
constexpr double GaloisFloatScale = 4.0;
constexpr double GaloisTwoPrimeFloatScale = 16.0;
double GaloisFloatCost(ClassInvariantCode Code, int32_t h, int32_t Bits);

// A root finding of degree k modulo N of NBits bits, in the same unit:
// with V = NBits / 64 words,
//   k^GaloisModRootExponent * (GaloisModLinearScale * V + GaloisModCubeScale * V^3)
// (a powering modulo the polynomial: NBits steps of products of degree k,
// Karatsuba or the transform, with k reductions modulo N each; the
// coefficient products cost little more than a call at 5 words and grow
// fast beyond). Degrees below 2 cost nothing.
constexpr double GaloisModRootExponent = 1.49;
constexpr double GaloisModLinearScale = 53.0;
constexpr double GaloisModCubeScale = 0.275;
double GaloisModRootCost(int32_t Degree, int32_t NBits);

// The general route's float stage is costed at G / f bits, G its height
// (GaloisHeightBits): it builds the factors of the f genera over their real
// subfields, of degree h/f, whose coefficients are about f times smaller
// than the whole polynomial's.
int32_t GaloisGeneralFloatBits(int32_t HeightBits, int32_t f);

// The general route's root finding of degree h/f when h/f is even and f is
// at most 4: its polynomial is often symmetric under x -> c/x, and a root is
// then found through one of half the degree, not always (with eight genera
// hardly ever: there the whole root finding is costed).
constexpr double GaloisEvenDegreeShare = 0.68;

// The constants above were fitted together (least squares of the log of the
// measured over the estimated time) to 271 timings of both routes, the
// tower forced and the files off, by bench_galois at 100, 300, 600 and
// 1,000 digits over 103 keys (h 30 to 480, f 1 to 8, W 3 to 339 words):
// the estimate lies within 0.64 to 1.55 of the time for nine in ten of
// them. The root findings alone of random split polynomials of degree 5 to
// 256 modulo N of 30 to 2,000 digits (146 sizes, the mean of up to 8 runs)
// lie within 0.50 to 1.47 of their estimate for nine in ten.

// The tower is taken when GaloisTowerMargin times its estimate is at most
// the general route's (the double eta towers of f = 8 apart, below): the
// estimates err by up to a factor of two either way, and a tower taken near
// the break-even gains little. Over the 271 timings above it takes no tower
// that ran slower, and declines seven that would have run 1.3 to 1.5 times
// faster (six of them at 100 digits).
constexpr double GaloisTowerMargin = 1.2;

// The double eta towers of f = 8 (234 to 373 words in the keys measured)
// break even only near 1,700 to 2,000 digits, where the estimates drift
// apart in their disfavour: the float stage at such W is dearer than its
// estimate, the general route's root finding of degree h/8 at 80 words
// and more cheaper (for |D| = 225,735 at 1,700 digits the float stage ran
// 41 to 52 s against 36.8 estimated, the general route 42 to 47 s against
// 68.7). With GaloisTowerMargin, seven such keys ran 1.02 to 1.35 times
// slower with the tower at the size where it was first taken (1,600 to
// 1,900 digits), and 225,735 still 0.99 at 2,000 (estimated ratio general
// over tower 1.64). Timed with bench_galois --pair --cpu (tower against
// files off, best of 3, CPU seconds; off/tower, the estimated ratio in
// brackets): 198,484 0.92 at 1,600 digits (1.33) and 1.49 at 2,000 (1.92);
// 203,784 1.07 at 1,800 (1.17) and 1.49 at 2,200 (1.61); 225,735 1.20 at
// 2,120 (1.80); 289,455 1.40 at 2,140 (1.78); 152,031 1.14 at 1,970 (1.80,
// best of 2). So their margin is 1.8: their towers are taken from 1,330 to
// 3,910 digits on (median 2,160 over the 1,313 entries), none of the
// measured ones where it ran slower; it declines some that would have paid
// (203,784 below 2,420 digits: 1.49 at 2,200).
constexpr double GaloisTwoPrimeGenera8Margin = 1.8;

// The margin for a tower of invariant Code with f genera:
// GaloisTwoPrimeGenera8Margin for the double eta quotients with f = 8,
// GaloisTowerMargin for the rest.
double GaloisTowerMarginFor(ClassInvariantCode Code, int32_t f);

// The general route's degree for class number h and genus count f as the
// generator of the data files weighs it: h/f, halved when even (the cheapest
// the general route can be, so that a shape that pays against it pays).
int32_t GaloisGeneralDegree(int32_t h, int32_t f);

// True when the tower of E (class number h, genus count f) is estimated to
// be faster than the general route for an N of NBits bits, HeightBits being
// GaloisHeightBits for the key and E's invariant (false when it is 0).
bool GaloisTowerPaysFor(const TGaloisEntry& E, int32_t h, int32_t f, int32_t HeightBits, int32_t NBits);

}  // namespace kz
