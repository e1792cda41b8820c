// The committed text table of the Galois data files and its conversion into
// the 21 binary files.
//
// One line per key, fields separated by blanks, lists by commas ("-" for an
// empty list), '#' starts a comment line:
//   d h code orders generators degrees coefs w
// d the squarefree kernel, h its class number, code the ClassInvariantCode,
// orders n1..nk and generator indexes g1..gk of the class-group basis, the
// level degrees d1..dL, the coefficient indexes e2..eL, and w, the working
// precision minus two in 64-bit words. Example: "199 9 2 9 1 3,3 0 4".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "classpoly/galois_files.h"
#include "classpoly/galois_pays.h"

namespace kz {

struct TGaloisTableLine {
  int64_t d;
  int32_t h;
  TGaloisEntry Entry;  // Key = d, PrecisionWords = w + 2
};

// False with a reason for a malformed line.
bool ParseGaloisLine(const std::string& Text, TGaloisTableLine& Line, std::string& Error);
std::string FormatGaloisLine(const TGaloisTableLine& Line);

// Every entry line of a table file (comments and blank lines skipped).
bool ReadGaloisTable(const std::string& Path, std::vector<TGaloisTableLine>& Lines,
                     std::string& Error);

// Writes Dir + "kezlo.x01" .. "kezlo.x21" from the lines: each key in the
// file of its h, ascending; a key given twice, an h outside 1..504, an
// entry that fails the reader's GaloisShapeOk for its h or a field outside
// the format is an error.
bool WriteGaloisFiles(const std::vector<TGaloisTableLine>& Lines, const std::string& Dir,
                      std::string& Error);

// The checks every shipped entry must pass: h the class number of d and in
// the file's range, the genus count and h inside the method's ranges, the
// code the generator's choice and suitable for d, the level shape, and a
// basis that numbers the class group (QuadFormsGroupOrder).
bool GaloisLineStructureOk(const TGaloisTableLine& Line, std::string& Reason);

// The invariant the generator takes for d: level bound 3, no split-prime
// invariants, double eta quotients allowed.
ClassInvariantCode GaloisTableCode(int64_t d);

// Largest product of the degrees below the top level in an ordinary shape
// (at least the smallest prime factor of h is always allowed). The working
// precision grows steeply with it (mean w about 9, 16, 27 and 59 words for
// 2, 4, 8 and 16 near |D| = 10^5), while the top level's root finding
// modulo N shrinks with it.
constexpr int32_t GaloisMaxLowerProduct = 8;
// Largest lower product of a wide shape, tried only where no ordinary shape
// has its top level below h/f: 32 for f <= 4 (h = 242 = 2 * 11^2 with
// f = 2 takes 2,11,11), 64 for f = 8, whose top level below h/8 needs the
// three levels of degree 2 of the genus field and more (h = 392: 2,2,2,7,7).
constexpr int32_t GaloisMaxSmallGenera = 4;
constexpr int32_t GaloisSmallGeneraWideLowerProduct = 32;
constexpr int32_t GaloisGenera8WideLowerProduct = 64;
int32_t GaloisWideLowerProduct(int32_t f);

// True when a tower of these L level degrees can be faster than the general
// route for class number h and genus count f, for N large enough (the
// float stage, which does not depend on N, is weighed at run time by
// GaloisTowerPaysFor):
// - the top level is below h/f. The general route splits the class
//   polynomial by genera and solves one of degree h/f; a top level of that
//   degree or more leaves the tower the same root finding plus its lower
//   levels and a higher working precision. Measured with bench_galois (time
//   off/on) at 300 and 1,000 digits: 0.56 to 1.55 on such keys (0.58 to 0.79
//   for f = 8 at 300 digits), against 1.02 to 28 on keys with a smaller top
//   level;
// - the root findings of the levels cost at most GaloisRootCostShare of the
//   general route's, a root finding of degree k costing GaloisRootCost(k),
//   the general route's degree taken as h/f, halved when even (the symmetry
//   x -> c/x of its polynomial halves it for many codes, found only at run
//   time; where it does not, the rule also leaves out keys that would have
//   paid). Measured with bench_galois over 36 keys with h 40 to 360 near
//   |D| = 10^5 (one run each on a loaded machine): the 14 keys it leaves out
//   (shapes 8,5 8,6 8,7 4,19 4,23 4,29 8,10 8,11 8,17 8,24 8,30 8,45) ran
//   0.37 to 2.39 at 1,000 digits (six of ten below 1.1) and 0.49 to 3.09 at
//   300 (share 0.8); the 22 kept ran 1.41 to 8.35 at 1,000 digits and 0.79
//   to 12.9 at 300. Over a further 50 keys up to |D| = 241,195 the keys with
//   a share between 0.6 and 0.8 (5,20 6,18 5,44 with f = 4, whose odd h/f
//   the general route solves without halving) ran 0.79 to 0.96 at 300
//   digits, so the share is 0.6.
// Such keys get no entry.
bool GaloisShapePays(const int32_t* Degrees, int32_t L, int32_t h, int32_t f);

// Largest working precision (PrecisionWords, w + 2) of a shipped entry
// for genus count f: 64 words for f <= 4, 400 for f = 8. The cap of f <= 4
// was set before the run-time rule GaloisTowerPaysFor existed (entries
// above it ran 0.12 and 0.15 of the general route's speed at 100 digits:
// h = 56, w = 102; h = 242, w = 92); the table's keys of f <= 4 were made
// under it and the 3,026 it left out are not regenerated. The f = 8 towers
// need 81 to 400 words (592 of the 3,046 keys tried with a shape that
// pays needed more).
constexpr int32_t GaloisSmallGeneraMaxPrecisionWords = 64;
constexpr int32_t GaloisGenera8MaxPrecisionWords = 400;
int32_t GaloisMaxPrecisionWords(int32_t f);

// The share of that rule (root findings costed by GaloisRootCost).
constexpr double GaloisRootCostShare = 0.6;

}  // namespace kz
