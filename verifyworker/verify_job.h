// The step-verification worker's job: one check of a certificate step on
// the numbers in ExtraNumbers, chosen by Command.
//
//   Command 1  N-1 step:  N, K, Q, a        (K*Q = N-1, Q the prime factor)
//   Command 2  N+1 step:  N, K, P, Q        (K the cofactor of N+1, q =
//                                            (N+1)/K the prime factor, P and
//                                            Q the Lucas parameters)
//   Command 3  curve (A, B):  N, K, Q, A, B, X
//   Command 4  curve (J):     N, K, Q, J, X
//
// A failed condition sets WorkerStatus to its code and aborts the run.
// Status 0 means that N is prime once the step's prime factor (Q, or q for
// command 2) is: every prime of N then exceeds sqrt(N). That the factor is
// prime is the next step's business.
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

// Status codes of the failed conditions, by command.
enum : int32_t {
  VerifyPowerNotCoprime = 7,      // 1: gcd(a^K - 1, N) != 1
  VerifyPowerNotOne = 8,          // 1: a^(K*Q) != 1 mod N
  VerifyClassicalModulus = 9,     // 1, 2: N even or N < 5
  VerifyNotNMinus1Split = 10,     // 1: K < 1 or K*Q != N - 1
  VerifyNMinus1QTooSmall = 11,    // 1: (Q + 1)^2 <= N
  VerifyJacobiNotMinus = 13,      // 2: ((P^2 - 4Q)/N) != -1
  VerifyLucasNotZero = 15,        // 2: V_((N+1)/2) != 0 mod N
  VerifyLucasNotCoprime = 16,     // 2: gcd(V_(K div 2), N) != 1
  VerifyNotNPlus1Split = 17,      // 2: K odd, K < 2 or K not dividing N + 1
  VerifyNPlus1QTooSmall = 18,     // 2: (q - 1)^2 <= N for q = (N + 1)/K
  VerifyBadModulus = 23,          // 3, 4: N even, N < 4 or 3 | N
  VerifyQTooSmall = 24,           // 3, 4: Q <= (N^(1/4) + 1)^2
  VerifySingular = 25,            // 3, 4: gcd(4A^3 + 27B^2, N) != 1
  VerifyPointZero = 26,           // 3, 4: gcd(X^3 + AX + B, N) != 1
  VerifyKPInfinite = 27,          // 3, 4: [K]P is the point at infinity
  VerifyKPNotInvertible = 28,     // 3, 4: Z of [K]P shares a factor with N
  VerifyQKPFinite = 29,           // 3, 4: [Q][K]P is not the point at infinity
};
// A factor of N that the curve arithmetic meets ends commands 3 and 4 with
// the arithmetic's error triple (Status -1), never with Status 0.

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
