// Class polynomials symmetric under x -> c/x (error module 26): detection of
// the constant c and the root of H found through the half-degree polynomial
// P with X^(-h/2)*H(X) = P(X + c/X).
//
// The constant is a signed 32-bit integer: 0 no symmetry, -1 the symmetry
// x -> -1/x, 1 the symmetry x -> 1/x, a value above 1 the symmetry x -> c/x.
// H is monic with coefficients in [0, N); d is the squarefree kernel of |D|.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"
#include "classpoly/class_invariant.h"
#include "classpoly/zpoly.h"

namespace kz {

// The constant of H for the invariant Code: the palindrome tests for the
// Weber and two-prime codes, the invariant's prime and power otherwise.
int32_t ClassPolySymmetry(PZPoly H, int64_t d, PBigInt N, ClassInvariantCode Code);
// c = p^(s/2) from the invariant's prime p and power s when p divides d, the
// degree h is even and at least 2 and c^(h/2) equals the constant
// coefficient modulo N; else 0.
int32_t ClassPolyPowerSymmetry(PZPoly H, int64_t d, PBigInt N, ClassInvariantCode Code);
// 1 when H is a palindrome (exactly), -1 when it is an alternating
// palindrome (exactly or modulo N), 0 otherwise or for odd or small degree.
int32_t ClassPolyPalindromeSign(PZPoly H, PBigInt N);
// H (monic of even degree h = 2m >= 2, symmetric under x -> c/x, c = -1 or
// c >= 1, coefficients in [0, N)) := the monic P of degree m with
// X^(-m)*H(X) = P(X + c/X), coefficients in [0, N). A Clenshaw recurrence
// over the basis X^k + (c/X)^k: O(m^2) word products and reductions modulo
// N. Odd degree or degree 0 raises (26, 50, 1).
void ClassPolyToHalfDegree(PZPoly H, int32_t c, PBigInt N);
// H (symmetric under x -> c/x, c = -1 or c >= 1, even degree, splitting
// modulo the prime N) := a linear factor X + r0 with r0 in [0, N), through a
// root of the half-degree polynomial P. Odd degree or degree 0 raises
// (26, 50, 1). When P has no root modulo N (then neither has H), H comes
// back with Degree 0; when the splitting of P gives up, with Degree -1; in
// both cases nothing further is computed.
void ClassPolyRootBySymmetry(PZPoly H, int32_t c, PBigInt N, PBigInt SqrtAux);

}  // namespace kz
