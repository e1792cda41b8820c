// The witnesses of the classical steps of a certificate: the base of an N-1
// (Pocklington) step, job -1, and the Lucas parameter of an N+1 step, job -2.
#pragma once
#include "arith/kz64_types.h"

namespace kz {

// Number of bases tried: 2, then PrimeTable[2 .. 200] (3 .. 1223).
constexpr int32_t PocklingtonBaseCount = 200;
// The Lucas search gives up when this try is started.
constexpr int32_t LucasParameterTries = 100000;

// Job -1 on the job numbers: Base := the first base a of 2, 3, 5, ..., 1223
// with gcd(a^K - 1, N) = 1 and a^(K*Q) = 1 mod N. None raises (0, 8, 1).
void FindPocklingtonBase();
// Job -2 on the job numbers: LucasQ := the Lucas parameter Q of N + 1 = K*Q;
// P is 2 for an odd LucasQ and 1 for an even one. (0, 9, 1) when the tries
// run out, (0, 9, 2) when V_((N+1)/2) is not 0 mod N (N is not prime),
// (0, 9, 3) for an N that is a perfect square.
void FindLucasParameter();

// The same searches on explicit numbers (N odd, at least 3): N - 1 = K*Q for
// the base, N + 1 = K*Q for the Lucas parameter. Inputs stay unchanged.
void PocklingtonBaseSearch(PBigInt Base, PBigInt N, PBigInt K, PBigInt Q);
void LucasParameterSearch(PBigInt LucasQ, PBigInt N, PBigInt K);

}  // namespace kz
