// Quadratic-residue symbols and the Lucas V-sequence (error module 21).
//
// The Jacobi symbol of machine words and of TBigInt values in the mixed forms
// the callers need, the Kronecker symbol of two signed words, and
// V_k(P, Q) mod N by a binary ladder.
#pragma once
#include <cstdint>
#include "arith/kz64_types.h"

namespace kz {

// KroneckerTwoTable[r + 1][j] = r * (2/j) for r in -1..1 and j = b mod 8:
// looking up [k, b mod 8] multiplies the running sign k by (2/b).
extern const int32_t KroneckerTwoTable[3][8];

// (a/b) for a signed 64-bit a and an odd unsigned b; even b raises (21, 9, 1).
// b = 1 gives 0 (the word symbol's convention).
int32_t JacobiIntWord(int64_t a, uint64_t b);

// Kronecker symbol (a/b) of two signed 64-bit values, every a and b allowed.
int32_t KroneckerInt(int64_t a, int64_t b);

// (a/n) for a signed word a and a TBigInt n; n even or n < 3 raises (21, 3, 1).
int32_t JacobiIntBigInt(int64_t a, PBigInt n);
// (a/n) for a TBigInt a and a signed word n; n even or n < 3 raises (21, 4, 1).
int32_t JacobiBigIntInt(PBigInt a, int64_t n);
// (a/n) for two TBigInt values; n even or n < 3 raises (21, 5, 1).
// The inputs of the three wrappers are left unchanged.
int32_t BigIntJacobi(PBigInt a, PBigInt n);
// (a/n) for an odd n >= 3; a and n are working copies and are destroyed.
int32_t BigIntJacobiCore(PBigInt a, PBigInt n);

// V := V_k(P, Q) mod N in [0, N) for k >= 0, where V_0 = 2, V_1 = P and
// V_(j+1) = P*V_j - Q*V_(j-1). k = 0 gives 2 whatever N is. V must be
// distinct from the inputs, which stay unchanged; Q may be negative.
// N = 0 raises (10, 17, 1) through the reduction.
void BigIntLucasV(PBigInt V, PBigInt k, PBigInt P, PBigInt Q, PBigInt N);

}  // namespace kz
