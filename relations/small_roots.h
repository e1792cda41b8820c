// All roots modulo a prime N of a monic polynomial of small degree (error
// module 20): the product of its distinct linear factors, then equal-degree
// splitting by gcds with (X + a)^((N-1)/2) - 1 for a = 1, 2, 3, ..., and the
// quadratic formula for the factors of degree 2. Deterministic: the same
// polynomial and N give the same roots in the same order.
//
// Roots are written into a root list from a write index on, as integers
// congruent to them modulo N: from X + c (c in [0, N)) the value -c; from a
// quadratic factor b - r and b + r with b in (-N/2, N/2), r in [0, N).
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"
#include "classpoly/zpoly.h"
#include "curveworker/shared/root_list.h"

namespace kz {

// Splitting attempts (values of a) one factor may take before the search
// gives up with (20, 3, 1); for a prime N a handful always suffices.
constexpr int32_t PolySplitTryLimit = 256;

// b := -c/2 modulo the odd N, for c in [0, N): -c, plus N when odd, halved;
// so b lies in (-N/2, N/2). b may be c.
void NegHalfMod(PBigInt b, PBigInt c, PBigInt N);

// For a monic f: f := the product of its distinct linear factors modulo N,
// monic with coefficients in [0, N). Degree 0 or less is left unchanged; a
// polynomial that is linear once repeated factors are removed is left there.
void PolyLinearPart(PZPoly f, PBigInt N);

// Writes the roots of f into Roots from Index on and advances Index. f must
// be monic, reduced modulo N and a product of distinct linear factors; it
// comes back as the constant 1 (unchanged when its degree was 0 or less).
// a is the attempt counter, advanced by every attempt; e = (N - 1) / 2.
// Index outside [0, 10 - deg f] raises (20, 1, 2); a quadratic factor
// without a root raises (20, 2, 1) after setting Roots[Index] to 0; a
// factor that no attempt splits raises (20, 3, 1).
void PolySplitRoots(TRootList& Roots, int32_t& Index, PZPoly f, PBigInt N, PBigInt SqrtAux,
                    PBigInt a, PBigInt e);

// All roots of the monic f modulo N into Roots from index 0; f is consumed.
// A linear part of degree above 10 raises (20, 1, 1) with nothing written.
void PolyRootsModN(TRootList& Roots, PZPoly f, PBigInt N, PBigInt SqrtAux);

}  // namespace kz
