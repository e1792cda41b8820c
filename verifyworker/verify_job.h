// The step-verification worker's job: one check of a certificate step on
// the numbers in ExtraNumbers, chosen by Command.
//
//   Command 1  N-1 step:  N, K, Q, a        (K*Q = N-1, Q the prime factor)
//   Command 2  N+1 step:  N, K, P, Q        (K the cofactor of N+1)
//   Command 3  curve (A, B):  N, K, Q, A, B, X
//   Command 4  curve (J):     N, K, Q, J, X
//
// A failed condition sets WorkerStatus to its code and aborts the run.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"

namespace kz {

// Command codes.
enum : int32_t {
  VerifyCommandPocklington = 1,
  VerifyCommandLucas = 2,
  VerifyCommandCurveAB = 3,
  VerifyCommandCurveJ = 4,
};

// Status codes of the failed conditions.
enum : int32_t {
  VerifyPowerNotCoprime = 7,   // gcd(a^K - 1, N) != 1
  VerifyPowerNotOne = 8,       // a^(K*Q) != 1 mod N
  VerifyJacobiNotMinus = 13,   // ((P^2 - 4Q)/N) != -1
  VerifyLucasNotZero = 15,     // V_((N+1)/2) != 0 mod N
  VerifyLucasNotCoprime = 16,  // gcd(V_(K div 2), N) != 1
  VerifyBadModulus = 23,       // N even, N < 4 or 3 | N
  VerifyQTooSmall = 24,        // Q <= (N^(1/4) + 1)^2
  VerifySingular = 25,         // 4A^3 + 27B^2 = 0 mod N
  VerifyPointZero = 26,        // X^3 + AX + B = 0 mod N
  VerifyKPInfinite = 27,       // [K]P is the point at infinity
  VerifyKPNotInvertible = 28,  // Z of [K]P shares a factor with N
  VerifyQKPFinite = 29,        // [Q][K]P is not the point at infinity
};

// The program's job: argument count, attach, RunVerifyJob.
void VerifyWorkerMain(int argc, char** argv);

// Loads the numbers of SharedBlock->Command and runs its check; a Command
// outside 1..4 raises (0, 0, 1).
void RunVerifyJob();

// The checks. Each sets WorkerStatus and aborts on the first failed
// condition; the arguments are not preserved.
void VerifyPocklingtonStep(PBigInt N, PBigInt K, PBigInt Q, PBigInt a);
void VerifyLucasStep(PBigInt N, PBigInt K, PBigInt P, PBigInt Q);
// VerifyCommandCurveAB: C1 = A, C2 = B; VerifyCommandCurveJ: C1 = J, C2
// unused.
void VerifyCurveStep(int32_t Cmd, PBigInt N, PBigInt K, PBigInt Q, PBigInt C1, PBigInt C2,
                     PBigInt X);

// Dest := floor((N^(1/4) + 1)^2) computed in floats 64 bits above the
// working precision.
void QBound(PBigInt Dest, PBigInt N);
// Q <= (N^(1/4) + 1)^2 exactly, decided in integers; N >= 0, Q any.
bool QAtMostBound(PBigInt Q, PBigInt N);

}  // namespace kz
