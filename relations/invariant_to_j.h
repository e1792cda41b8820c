// From a root x modulo N of the class polynomial of a class invariant to the
// j-invariant candidates (error module 20). The Weber functions, code 2
// (gamma2/32) and the eta quotients of the levels 3, 5, 7 and 13 give j as a
// rational function of x; the higher levels and the double eta quotients tie
// x and j by a modular relation of degree 2 to 10 in j.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"
#include "curveworker/shared/root_list.h"

namespace kz {

// Roots[0] holds x on entry (the other entries zero). Fills the list from
// index 0 with the candidates for the invariant named by Code; d is |D|/4
// when 4 divides |D|, else |D| (only its parity is read, for the Weber
// codes). An unknown negative code raises (20, 4, 1) after StageInfo 1 and
// Changed 1; an unknown code >= 0 raises (20, 4, 2) with nothing written.
void ClassInvariantRootToJ(TRootList& Roots, PBigInt N, PBigInt SqrtAux, int64_t d, int32_t Code);

// (20, 4, check): the dispatch knows no routine for the invariant.
constexpr int32_t ErrUnknownInvariant = 4;
enum : int32_t {
  CheckUnknownWeberCode = 1,  // a negative code that names no Weber function
  CheckUnknownCode = 2,       // a code >= 0 outside the code table
  CheckUnknownLevel = 3,      // a level (or double eta code) without a routine
};

// The candidates of an eta quotient of level Level from Roots[0] (already
// raised to the code's power): the closed formulas of the levels 3, 5, 7
// and 13 on Roots[0], the modular relations of the levels 11 to 109 into
// the list. Any other level raises (20, 4, 3).
void JRootsEtaLevel(TRootList& Roots, PBigInt N, PBigInt SqrtAux, int32_t Level);
// The two candidates of the double eta quotient Code (54, 45, 42, 52, 35,
// 39) from Roots[0] into Roots[0] and Roots[1]; any other code raises
// (20, 4, 3).
void JRootsDoubleEtaCode(TRootList& Roots, PBigInt N, PBigInt SqrtAux, int32_t Code);

// y := (y + 16)^3 / y mod N in [0, N), in place (0 when y has no inverse).
void JFromWeber(PBigInt y, PBigInt N);

// x := R_p(x) mod N in [0, N), in place, for the eta quotient
// x = p^(s/2) (eta(p tau)/eta(tau))^s, s = 24/(p - 1), whose j is
//   R_3(x)  = (x + 27)(x + 3)^3 / x
//   R_5(x)  = (x^2 + 10x + 5)^3 / x
//   R_7(x)  = (x^2 + 13x + 49)(x^2 + 5x + 1)^3 / x
//   R_13(x) = (x^2 + 5x + 13)(x^4 + 7x^3 + 20x^2 + 19x + 1)^3 / x
// The inverse of an x without one is taken as 0. Each writes StageInfo 1
// and Changed 1 first.
void JFromSimpleEta3(PBigInt x, PBigInt N);
void JFromSimpleEta5(PBigInt x, PBigInt N);
void JFromSimpleEta7(PBigInt x, PBigInt N);
void JFromSimpleEta13(PBigInt x, PBigInt N);

}  // namespace kz
