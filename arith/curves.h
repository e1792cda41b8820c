// Elliptic curves y^2 = x^3 + a*x + b over Z/NZ for a probable prime N:
// the singularity test, affine addition and doubling, tables of odd
// multiples, modified Jacobian doubling and mixed addition, and the scalar
// multiplication CurveMul.
//
// N is never assumed prime. Every inversion is checked, and every Z
// coordinate that a computation throws away is multiplied into a running
// product (TCurveCtx::ZProd) that must be coprime to N at the end, so that a
// hidden factor of N surfaces as an error instead of a wrong point.
//
// Why a result of CurveMul holds modulo every prime p of N (for a curve
// that is non-singular modulo every p and a point on it): the doubling
// formula multiplies Z by 2Y and the mixed addition by H, so the Z of a run
// of formula steps from an affine point is the product of those factors. A
// factor that is 0 modulo p but not modulo N (a point of order 2, or two
// points equal or opposite modulo p alone) leaves Z = 0 modulo p for the
// rest of the run, and the formulas no longer describe the point there. A
// run ends in ZProd (its last Z, multiplied in where the explicit branches
// for Y = 0 or H = 0 modulo N cut it, or the final Z), or with a Z that the
// formulas make 0 modulo N, which sets ZProd to 0. So a ZProd coprime to N
// says that every factor of every run was a unit: each step was the group
// operation modulo every p. The branches themselves hold modulo every p:
// Y = 0 modulo N is 2-torsion everywhere; with H = 0 modulo N the points
// are opposite everywhere when R is a unit (R goes into ZProd too) and
// equal everywhere when R = 0 modulo N; the affine tables invert every
// denominator and check the same unit conditions where they skip an
// inversion. The final Z = 0 is then the point at infinity modulo every p,
// and a non-zero final Z a unit.
//
// Coordinates are TBigInt residues modulo N. Inputs may be negative or
// centred; results are reduced into [0, N) unless a routine says otherwise.
#pragma once
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/kz64_types.h"
#include "arith/thresholds.h"

namespace kz {


// Affine point; the point at infinity has Finite false and X = Y = 1.
struct TAffinePoint {
  PBigInt X;
  PBigInt Y;
  bool Finite;
};

// Modified Jacobian point: the affine point (X/Z^2, Y/Z^3), and W = a*Z^4
// mod N kept for doubling. Z = 0 is the point at infinity, stored as
// X = 1, Y = 1, Z = 0, W = 0.
struct TJacobianPoint {
  PBigInt X;
  PBigInt Y;
  PBigInt Z;
  PBigInt W;
};

// CurveMul computes in Montgomery form for odd N of at least
// CurveMontgomeryMinLimbs limbs (arith/thresholds.h).

// Curve context: the coefficient a, the modulus, three scratch records and
// the product modulo N of every Z coordinate the computation discards
// (starts at 1).
//
// Residue form: with MInv = 0 (the default) coordinates are plain residues.
// CurveMul switches to Montgomery form for larger odd N: every coordinate
// and A hold x*R mod N (R = B^n, n = N.Count), MInv = -N^-1 mod 2^64, One
// holds R mod N and R3 holds R^3 mod N (to bring an inverse back into
// Montgomery form). The routines below work in either form; values stay in
// [0, N) in both.
struct TCurveCtx {
  PBigInt A;
  PBigInt N;
  PBigInt T1;
  PBigInt T2;
  PBigInt T3;
  PBigInt ZProd;
  uint64_t MInv = 0;
  PBigInt One = nullptr;
  PBigInt R3 = nullptr;
};

// Raises (12, 1, 1) when 4a^3 + 27b^2 shares a factor with N (0 mod N
// included): the curve is singular modulo some prime of N. a, b unchanged.
void CurveCheckNonSingular(PBigInt a, PBigInt b, PBigInt N);
// The same test without raising: false when gcd(4a^3 + 27b^2, N) != 1.
bool CurveIsNonSingular(PBigInt a, PBigInt b, PBigInt N);

// P := 2P for a finite P with Y != 0; Inv = (2*P.Y)^-1 mod N is given.
void AffineDoubleInv(TAffinePoint& P, PBigInt Inv, TCurveCtx& Ctx);

// R := P1 + P2 for finite points with P1.X != P2.X; Inv = (P1.X - P2.X)^-1
// mod N is given. R is finite. R may be P1 (not P2).
void AffineAddInv(TAffinePoint& R, const TAffinePoint& P1, const TAffinePoint& P2,
                  PBigInt Inv, TCurveCtx& Ctx);

// (X, Y) := 2(X, Y) for a finite point, with its own inversion (X, Y are
// first reduced into [0, N)). Returns
// false when the result is the point at infinity ((X, Y) then unchanged).
// Raises (12, 16, 2) when 2Y is not invertible modulo N.
bool AffineDouble(PBigInt X, PBigInt Y, TCurveCtx& Ctx);

// (X1, Y1) := (X1, Y1) + (X2, Y2) for finite points (all four are first
// reduced into [0, N) in place), with its own
// inversion. Returns false when the result is the point at infinity.
// Raises (12, 16, 3) when X1 - X2 is not invertible, (12, 16, 4) when
// X1 = X2 mod N and Y1 - Y2 is neither 0 nor invertible (the points are
// equal modulo one factor of N and opposite modulo another), and the
// errors of AffineDouble when the points are equal.
bool AffineAdd(PBigInt X1, PBigInt Y1, PBigInt X2, PBigInt Y2, TCurveCtx& Ctx);

// Entry i of (Xs, Ys, Finite) := (2i+1)(X, Y) for i = 0..n-1 (nothing for n < 1), with
// one modular inversion per doubling round. The entries are caller records.
// Raises (12, 15, 1) when 2Y is not invertible, (12, 15, 2) when a round's
// product of denominators is not invertible, (12, 15, 3) when an entry and
// the round's power of two share X modulo N while their Y differ by a
// non-zero non-unit (as (12, 16, 4)).
void OddMultiplesBatch(PBigInt* Xs, PBigInt* Ys, bool* Finite, int32_t n, PBigInt X,
                       PBigInt Y, TCurveCtx& Ctx);

// The same with one inversion per entry; (X, Y) holds 2(X, Y) afterwards.
// Raises (12, 16, 1) when 2(X, Y) is the point at infinity.
void OddMultiples(PBigInt* Xs, PBigInt* Ys, bool* Finite, int32_t n, PBigInt X,
                  PBigInt Y, TCurveCtx& Ctx);

// Window width 1..max for a scalar of the given bit length. Raises
// (12, 20, 1) when bits < 1 or max is outside 1..MaxWindowWidth.
int32_t CurveWindowSize(int32_t bits, int32_t max);

// P := 2^count * P (stops early at the point at infinity). A Z that the
// formula makes 0 modulo N sets Ctx.ZProd to 0.
void JacobianDoubleN(TJacobianPoint& P, int32_t count, TCurveCtx& Ctx);

// P := P + (X2, Y2) for a finite affine point (X2, Y2) in [0, N). With H = 0
// modulo N, Z and (for opposite points) R go into Ctx.ZProd; a Z that the
// formula makes 0 modulo N sets Ctx.ZProd to 0.
void JacobianAddAffine(TJacobianPoint& P, PBigInt X2, PBigInt Y2, TCurveCtx& Ctx);

// (X, Y, Z) := [k](X, Y, 1) in Jacobian coordinates on y^2 = x^3 + A*x + b;
// Z = 0 on return means the point at infinity (then X = Y = 1). The inputs
// X, Y, A may be negative or centred. The caller inverts Z itself.
// Raises (12, 3, 1) for k < 0, (12, 3, 2) when Z is not 1 on entry,
// (12, 3, 3) / (12, 3, 4) when ZProd shares a factor with N at the end
// (sliding window / signed binary method), and the table errors: each of
// these means a factor of N. A result it returns is [k](X, Y) modulo every
// prime of N (see the top of this file), with Z = 0 or a unit.
void CurveMul(PBigInt X, PBigInt Y, PBigInt Z, PBigInt k, PBigInt A, PBigInt N);

}  // namespace kz
