// The conditions that the N-1 and N+1 steps share between the search for
// their witness and the check of a certificate, and the size conditions that
// make such a step a proof. With N - 1 = K Q
// (Pocklington) every prime of N is 1 modulo the prime Q, so it is at least
// Q + 1; with N + 1 = K q (Morrison) it is +-1 modulo q, so at least q - 1.
// A composite N has a prime at most sqrt(N): (Q + 1)^2 > N, or
// (q - 1)^2 > N, leaves N no such prime.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"

namespace kz {

// K >= 1 and K Q = N + e (e = -1 or +1). Inputs unchanged.
bool IsSplitOf(PBigInt N, int32_t e, PBigInt K, PBigInt Q);

// (q + e)^2 > N (e = -1 or +1), q >= 0. Inputs unchanged.
bool SquareExceeds(PBigInt q, int32_t e, PBigInt N);

// gcd(V_(K div 2)(P, Q) mod N, N) = 1 for the Lucas sequence V of
// x^2 - P x + Q. N odd and at least 3, K >= 0; P and Q any. Inputs unchanged.
bool LucasHalfCofactorIsUnit(PBigInt N, PBigInt K, PBigInt P, PBigInt Q);

}  // namespace kz
