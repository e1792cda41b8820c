// Making and verifying the entries of the Galois data files, on the
// project's own forms, floats and tower code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/galois/galois_table.h"

namespace kz {

// A Smith-normal-form basis of the class group of the forms that
// QuadFormsGroupOrder enumerates for d and Code: orders n1 >= n2 >= ... with
// n(i+1) | n(i), each generator given by its index in the enumeration. False
// when the group needs more than four generators.
bool GaloisGroupBasis(int64_t d, int32_t h, ClassInvariantCode Code, TClassGroupBasis& Basis);

// Level-degree shapes for h and the basis in this order of generators: every
// sequence of lower degrees with a product up to MaxLower (at least the
// smallest prime of h), the top level taking the rest.
std::vector<std::vector<int32_t>> GaloisShapes(const TClassGroupBasis& Basis, int32_t h,
                                               int32_t MaxLower);

// A basis in one order of its generators and a level shape that fits it.
struct TGaloisCandidate {
  TClassGroupBasis Basis;
  std::vector<int32_t> Shape;
};

// The shapes of every order of the basis, preferred first: the smallest top
// level; on ties fewer levels when the lower product is at most 8, more
// levels when it is wider; the given order first. Lower products up to
// GaloisWideLowerProduct(f) are taken only when no shape with at most
// GaloisMaxLowerProduct below the top has its top level below h/f.
std::vector<TGaloisCandidate> GaloisCandidates(const TClassGroupBasis& Basis, int32_t h, int32_t f);

// The integers of a tower (base polynomial, level polynomials and
// denominators) as text, for comparisons between precisions.
std::string GaloisTowerText(int64_t d, const TGaloisEntry& E, int32_t Words);

// The entry of d: code, basis, shape, coefficient indexes and precision.
// The precision search builds the tower at 4, 7, 11, ... words until the
// towers at W and W + W/4 + 2 agree, then bisects for the smallest precision
// whose tower equals that one (the reference, given in Tower) and ships it
// with a quarter and three words more. A tower below the highest precision
// computed so far takes the invariant's values computed there, rounded. The
// bisection stops once every precision left, with its margin, is above
// GaloisMaxPrecisionWords(f): such a key gets no entry whichever it is.
// False with a reason when d is no key, the code is refused, no tower could
// be built, or the first tower built needs more than
// GaloisMaxPrecisionWords(f) or lies outside GaloisPrecisionInBand. Hint, an
// older line of d with the same basis and shape and a precision from that
// search, skips the search up to the step where it ended (the result is the
// same).
bool GenerateGaloisEntry(int64_t d, TGaloisTableLine& Line, std::string& Why,
                         const TGaloisTableLine* Hint = nullptr, std::string* Tower = nullptr);

// Whether the line's basis and shape are the ones the generator reaches
// under the current GaloisShapePays: the first of GaloisCandidates that
// matches, with every candidate before it paying (those failed to build a
// tower), and its precision at most GaloisMaxPrecisionWords(f). No tower is
// built: this applies a changed rule to a table (the precision band, whose
// estimate costs more, is left to GaloisTable.SampleLiesInThePrecisionBand).
bool GaloisLineFollowsRule(const TGaloisTableLine& Line, std::string& Why);

// Descends the entry modulo a prime N with 4N = t^2 + |D| v^2 (t drawn from
// Seed, v = 1, or 2 when |D| = 7 mod 8 where no odd v gives an odd N), maps
// the root to j through the code's relation and requires a j whose curve
// (or its twist) has order N + 1 - t: its endomorphism ring then has
// discriminant D or D v^2 (a root of the class polynomial of D or of 4D
// modulo N; a wrong root passes with probability about h/N). N and the j
// found are returned as hexadecimal text ("0x..."). With Tower, the tower
// built at the entry's precision must also be that one (the reference of
// GenerateGaloisEntry).
bool VerifyGaloisEntry(const TGaloisTableLine& Line, uint64_t Seed, std::string& Why,
                       std::string* NText = nullptr, std::string* JText = nullptr,
                       const std::string* Tower = nullptr);

}  // namespace kz
