// The step-verification worker's job and its three checks.
#include "verifyworker/verify_job.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/classical_bounds.h"
#include "arith/curves.h"
#include "arith/jacobi_lucas.h"
#include "classpoly/kz64_bigfloats.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"
#include "curveworker/shared/worker_frame.h"

namespace kz {

namespace {

// A failed condition: its status code, then the silent abort.
[[noreturn]] void CheckFailed(int32_t Code) {
  WorkerStatus = Code;
  throw EAbort();
}

// Commands 1 and 2 need an odd N of at least 5.
void CheckClassicalModulus(PBigInt N) {
  if (N->Sign != 0 || BigIntCompareWord(N, 5) < 0 || (N->Limbs[0] & 1) == 0)
    CheckFailed(VerifyClassicalModulus);
}

}  // namespace

void VerifyWorkerMain(int argc, char** argv) {
  if (argc != 2) StartupFail(StatusArgCount);
  if (!AttachSharedBlock(argv[1])) StartupFail(StatusArg1Failed);
  RunVerifyJob();
}

void RunVerifyJob() {
  TBigIntTempGuard Guard;
  const int64_t Command = BlockLoad(SharedBlock->Command);
  if (Command < VerifyCommandPocklington || Command > VerifyCommandCurveJ) RaiseError(ModMain, 0, 1);
  // Numbers each command reads, by command code.
  static const int32_t Inputs[VerifyCommandCurveJ + 1] = {0, 4, 4, 6, 5};
  PBigInt V[6];
  BigIntTempGetN(V, 6);
  for (int32_t i = 0; i < Inputs[Command]; ++i) LoadExtraNumber(SharedBlock, i, V[i]);
  TBarrettHold Barrett(V[0]);
  switch (Command) {
    case VerifyCommandPocklington: VerifyPocklingtonStep(V[0], V[1], V[2], V[3]); break;
    case VerifyCommandLucas: VerifyLucasStep(V[0], V[1], V[2], V[3]); break;
    case VerifyCommandCurveAB: VerifyCurveStep(VerifyCommandCurveAB, V[0], V[1], V[2], V[3], V[4], V[5]); break;
    default: VerifyCurveStep(VerifyCommandCurveJ, V[0], V[1], V[2], V[3], nullptr, V[4]); break;
  }
}

// For a prime p of N: a^(N-1) = 1 and a^K != 1 mod p give Q | ord(a) | p - 1
// (Q prime), so p >= Q + 1 > sqrt(N).
void VerifyPocklingtonStep(PBigInt N, PBigInt K, PBigInt Q, PBigInt a) {
  TBigIntTempGuard Guard;
  CheckClassicalModulus(N);
  if (!IsSplitOf(N, -1, K, Q)) CheckFailed(VerifyNotNMinus1Split);
  if (!SquareExceeds(Q, 1, N)) CheckFailed(VerifyNMinus1QTooSmall);
  BigIntPowMod(a, K, N, PowModChoose);
  PBigInt g;
  BigIntTempGet(g);
  BigIntAssign(g, a);
  BigIntDec(g);
  if (!BigIntGcd(g, N)) CheckFailed(VerifyPowerNotCoprime);
  BigIntPowMod(a, Q, N, PowModChoose);
  if (BigIntCompareWord(a, 1) != 0) CheckFailed(VerifyPowerNotOne);
}

// For a prime p of N, with w = alpha/beta for the roots of x^2 - Px + Q:
// V_((N+1)/2) = 0 mod p makes w^((N+1)/2) = -1, so the order of w has the
// power of 2 of N + 1 = K q and, K being even, V_(K/2) != 0 mod p leaves
// it no divisor of K: q divides it, and it divides p - 1 or p + 1. So
// p >= q - 1 > sqrt(N).
void VerifyLucasStep(PBigInt N, PBigInt K, PBigInt P, PBigInt Q) {
  TBigIntTempGuard Guard;
  PBigInt t, m, V;
  BigIntTempGet3(t, m, V);
  CheckClassicalModulus(N);
  // q := (N + 1) / K for an even K >= 2 that divides N + 1.
  if (K->Sign != 0 || BigIntCompareWord(K, 2) < 0 || (K->Limbs[0] & 1) != 0)
    CheckFailed(VerifyNotNPlus1Split);
  BigIntAssign(t, N);
  BigIntInc(t);
  BigIntDivMod(m, V, t, K);
  if (V->Count != 0) CheckFailed(VerifyNotNPlus1Split);
  if (!SquareExceeds(m, -1, N)) CheckFailed(VerifyNPlus1QTooSmall);
  // t := (P^2 - 4Q) mod N.
  BigIntSqr(t, P);
  BigIntAssign(m, Q);
  BigIntShl(m, 2);
  BigIntSub(t, m);
  BigIntMod(t, N);
  if (BigIntJacobi(t, N) != -1) CheckFailed(VerifyJacobiNotMinus);
  BigIntAssign(m, N);
  BigIntInc(m);
  BigIntShr(m, 1);
  BigIntLucasV(V, m, P, Q, N);
  if (V->Count != 0) CheckFailed(VerifyLucasNotZero);
  if (!LucasHalfCofactorIsUnit(N, K, P, Q)) CheckFailed(VerifyLucasNotCoprime);
}

// Why Status 0 proves N prime once Q is (Goldwasser-Kilian, Atkin-Morain);
// it says nothing of Q, which the next step of the certificate proves:
// N > 1 is prime to 6 and gcd(4A^3 + 27B^2, N) = 1, so the curve is an
// elliptic curve modulo every prime p of N, and so is its scaling by d, a
// unit modulo N; the point (Xd, d^2) lies on the scaled curve.
// CurveMul is never given B: the doubling and addition formulas need only
// the coefficient A d^2, and the curve they work on modulo each p is the
// one through the point with that coefficient. It is the scaled curve,
// whose discriminant was checked, only because d is computed here from the
// same residues A, B and X: (Xd)^3 + A d^2 (Xd) + B d^3 = d^3 (X^3 + AX + B)
// = d^4 = (d^2)^2. A d taken from elsewhere would put the point on a curve
// whose discriminant nobody checked.
// CurveMul returns [k]P modulo every p or raises (arith/curves.h). So [K]P
// is finite modulo every p (its Z is a unit) and [Q][K]P is the point at
// infinity modulo every p: the order of [K]P there divides Q and is not 1,
// so it is Q when Q is prime, and Hasse's bound gives Q <= (sqrt(p) + 1)^2.
// With Q > (N^(1/4) + 1)^2 every p exceeds sqrt(N), and N is prime.
void VerifyCurveStep(int32_t Cmd, PBigInt N, PBigInt K, PBigInt Q, PBigInt C1, PBigInt C2,
                     PBigInt X) {
  TBigIntTempGuard Guard;
  if (N->Sign != 0 || BigIntCompareWord(N, 4) < 0 || (N->Limbs[0] & 1) == 0 || BigIntMod3(N) == 0)
    CheckFailed(VerifyBadModulus);
  if (QAtMostBound(Q, N)) CheckFailed(VerifyQTooSmall);

  PBigInt A, B, t, d, s, x, Z;
  PBigInt* const Vars[] = {&A, &B, &t, &d, &s, &x, &Z};
  BigIntTempGetVars(Vars, 6);
  if (Cmd == VerifyCommandCurveJ) {
    // t := J(1728 - J) = -((J - 864)^2 - 746496) mod N; A := 3t, B := 2t(1728 - J).
    PBigInt J = C1;
    BigIntAssign(t, J);
    BigIntSubWord(t, 864);
    BigIntSqrInPlace(t);
    BigIntSubWord(t, 746496);
    t->Sign = t->Count != 0 ? t->Sign ^ 1 : 0;
    BigIntMod(t, N);
    BigIntShl3(B, t, 1);
    if (BigIntCompare(B, N) >= 0) BigIntSub(B, N);
    BigIntAdd3(A, t, B);
    if (BigIntCompare(A, N) >= 0) BigIntSub(A, N);
    BigIntSetWord(s, 1728);
    BigIntSub(s, J);
    BigIntMulMod(B, B, s, N);
  } else {
    BigIntAssign(A, C1);
    BigIntAssign(B, C2);
  }
  // For the J curve 4A^3 + 27B^2 = 2^8 3^6 J^2 (1728 - J)^3: J = 0 or 1728
  // modulo a prime of N gives A = B = 0 there, a cusp.
  if (!CurveIsNonSingular(A, B, N)) CheckFailed(VerifySingular);
  // d := (X^2 + A) X + B mod N; a common factor with N makes the point
  // singular modulo that factor.
  BigIntSqr(d, X);
  BigIntAdd(d, A);
  BigIntMulMod(d, d, X, N);
  BigIntAdd(d, B);
  BigIntMod(d, N);
  if (!BigIntCoprime(d, N)) CheckFailed(VerifyPointZero);
  // The point (X d, d^2) on the curve scaled by d: A d^2, B d^3.
  BigIntSqr(s, d);
  BigIntMod(s, N);
  BigIntMul(x, X, d);
  BigIntMod(x, N);
  BigIntMulMod(A, A, s, N);
  BigIntMulMod(B, B, s, N);
  BigIntMulMod(B, B, d, N);

  BigIntSetOne(Z);
  CurveMul(x, s, Z, K, A, N);
  BigIntMod(Z, N);
  if (Z->Count == 0) CheckFailed(VerifyKPInfinite);
  // Back to affine: x Z^-2, s Z^-3.
  BigIntAssign(t, Z);
  if (!BigIntModInverse(t, N)) CheckFailed(VerifyKPNotInvertible);
  BigIntSqr(d, t);
  BigIntMod(d, N);
  BigIntMulMod(x, x, d, N);
  BigIntMulMod(d, d, t, N);
  BigIntMulMod(s, s, d, N);
  BigIntSetOne(Z);
  CurveMul(x, s, Z, Q, A, N);
  BigIntMod(Z, N);
  if (Z->Count != 0) CheckFailed(VerifyQKPFinite);
}

void QBound(PBigInt Dest, PBigInt N) {
  TBigFloatPrecisionGuard Precision;
  TBigFloatTempGuard Guard;
  BigFloatPrecision += 64;
  PBigFloat f;
  BigFloatTempGet(f);
  BigFloatFromBigInt(f, N);
  BigFloatSqrt(f);
  BigFloatSqrt(f);
  BigFloatInc(f);
  BigFloatSqrInPlace(f);
  BigIntAssign(Dest, BigFloatMant(f));
  if (f->Exponent < 0)
    BigIntShr(Dest, static_cast<uint32_t>(-static_cast<int64_t>(f->Exponent)));
  else if (f->Exponent > 0)
    BigIntShl(Dest, static_cast<uint32_t>(f->Exponent));
}

bool QAtMostBound(PBigInt Q, PBigInt N) {
  // Q <= (N^(1/4) + 1)^2 holds for Q <= 1. For Q >= 2 it is
  // sqrt(Q) - 1 <= N^(1/4), i.e. u := Q + 1 <= sqrt(N) + 2 sqrt(Q): true
  // when u^2 <= N; otherwise (u - sqrt(N))^2 <= 4Q, i.e.
  // L := u^2 + N - 4Q <= 2u sqrt(N): true when L <= 0, else L^2 <= 4u^2 N.
  if (BigIntCompareWord(Q, 1) <= 0) return true;
  TBigIntTempGuard Guard;
  PBigInt u2, L, R;
  BigIntTempGet3(u2, L, R);
  BigIntAssign(L, Q);
  BigIntInc(L);
  BigIntSqr(u2, L);
  if (BigIntCompare(u2, N) <= 0) return true;
  BigIntAdd3(L, u2, N);
  BigIntAssign(R, Q);
  BigIntShl(R, 2);
  BigIntSub(L, R);
  if (L->Sign != 0 || L->Count == 0) return true;
  BigIntSqrInPlace(L);
  BigIntMul(R, u2, N);
  BigIntShl(R, 2);
  return BigIntCompare(L, R) <= 0;
}

}  // namespace kz
