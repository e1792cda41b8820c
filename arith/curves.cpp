// Elliptic-curve arithmetic modulo N: affine formulas, odd-multiple tables,
// modified Jacobian doubling and mixed addition, scalar multiplication.
#include "arith/curves.h"

#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

inline bool IsZero(PBigInt a) { return a->Count == 0; }

inline bool IsOne(PBigInt a) {
  return a->Count == 1 && a->Sign == 0 && a->Limbs[0] == 1;
}

// dest := a - b mod N for a, b in [0, N) (any aliasing).
inline void SubMod(PBigInt dest, PBigInt a, PBigInt b, PBigInt N) {
  BigIntSub3(dest, a, b);
  if (dest->Sign != 0) BigIntAdd(dest, N);
}

// dest := a + b mod N for a, b in [0, N) (any aliasing).
inline void AddMod(PBigInt dest, PBigInt a, PBigInt b, PBigInt N) {
  BigIntAdd3(dest, a, b);
  if (BigIntCompare(dest, N) >= 0) BigIntSub(dest, N);
}

// a := a mod N in the context's residue form for a product a of two values
// in [0, N); the result is in [0, N).
inline void CtxReduce(PBigInt a, const TCurveCtx& Ctx) {
  if (Ctx.MInv == 0) {
    BigIntMod(a, Ctx.N);
    return;
  }
  BigIntMontReduce(a, Ctx.N, Ctx.MInv);
  if (BigIntCompare(a, Ctx.N) >= 0) BigIntSub(a, Ctx.N);
}

// dest := a * b and a^2 modulo N in the context's residue form, for a, b in
// [0, N).
inline void CtxMul(PBigInt dest, PBigInt a, PBigInt b, const TCurveCtx& Ctx) {
  BigIntMul(dest, a, b);
  CtxReduce(dest, Ctx);
}

inline void CtxSqr(PBigInt dest, PBigInt a, const TCurveCtx& Ctx) {
  BigIntSqr(dest, a);
  CtxReduce(dest, Ctx);
}

// The residue 1 in the context's form.
inline void CtxSetOne(PBigInt a, const TCurveCtx& Ctx) {
  if (Ctx.One != nullptr) {
    BigIntAssign(a, Ctx.One);
  } else {
    BigIntSetOne(a);
  }
}

inline bool CtxIsOne(PBigInt a, const TCurveCtx& Ctx) {
  return Ctx.One != nullptr ? BigIntEqual(a, Ctx.One) : IsOne(a);
}

// a := a^-1 modulo N in the context's form; false when a is not invertible.
inline bool CtxInvert(PBigInt a, const TCurveCtx& Ctx) {
  if (!BigIntModInverse(a, Ctx.N)) return false;
  // (xR)^-1 = x^-1 R^-1; one Montgomery product with R^3 gives x^-1 R.
  if (Ctx.MInv != 0) CtxMul(a, a, Ctx.R3, Ctx);
  return true;
}

// Z of a point that the doubling or addition formula produced. The formulas
// multiply Z by 2Y or by H, and the point at infinity is only ever made by
// the explicit branches (Y = 0 or H = 0 modulo N), so a Z that comes out 0
// modulo N here is a product of zero divisors: modulo some prime of N the
// point was lost earlier. ZProd := 0 makes CurveMul refuse the result.
inline void CheckFormulaZ(const TJacobianPoint& P, TCurveCtx& Ctx) {
  if (IsZero(P.Z)) BigIntSetInt(Ctx.ZProd, 0);
}

inline void SetInfinity(TJacobianPoint& P) {
  BigIntSetOne(P.X);
  BigIntSetOne(P.Y);
  BigIntSetInt(P.Z, 0);
  BigIntSetInt(P.W, 0);
}

// P := (x2, y2, 1, A).
inline void SetAffine(TJacobianPoint& P, PBigInt x2, PBigInt y2, TCurveCtx& Ctx) {
  BigIntAssign(P.X, x2);
  BigIntAssign(P.Y, y2);
  CtxSetOne(P.Z, Ctx);
  BigIntAssign(P.W, Ctx.A);
}

// Bits pos .. pos+w-1 of |k| as a number (w <= 10).
uint32_t ScalarBits(PBigInt k, int32_t pos, int32_t w) {
  uint32_t v = 0;
  for (int32_t i = w - 1; i >= 0; --i)
    v = (v << 1) | (BigIntTestBit(k, (uint32_t)(pos + i)) ? 1u : 0u);
  return v;
}

// (RX, RY) := the third point on the line of slope L through (X1, Y1) and
// a point of abscissa X2, negated: X' = L^2 - X1 - X2, Y' = (X1 - X') L - Y1.
// Every operand is read before RX, RY are written.
void ApplySlope(PBigInt RX, PBigInt RY, PBigInt L, PBigInt X1, PBigInt Y1, PBigInt X2,
                TCurveCtx& Ctx) {
  PBigInt N = Ctx.N;
  PBigInt X3 = Ctx.T2, Y3 = Ctx.T3;
  CtxSqr(X3, L, Ctx);
  BigIntSub(X3, X1);
  BigIntSub(X3, X2);
  BigIntMod(X3, N);
  SubMod(Y3, X1, X3, N);
  CtxMul(Y3, Y3, L, Ctx);
  SubMod(Y3, Y3, Y1, N);
  BigIntSwap(RX, X3);
  BigIntSwap(RY, Y3);
}

// (X, Y) := 2(X, Y) with Inv = (2Y)^-1 given: slope (3X^2 + a) Inv.
void DoubleWithInv(PBigInt X, PBigInt Y, PBigInt Inv, TCurveCtx& Ctx) {
  PBigInt L = Ctx.T1;
  CtxSqr(L, X, Ctx);
  BigIntMulWord(L, 3);
  BigIntAdd(L, Ctx.A);
  BigIntMod(L, Ctx.N);
  CtxMul(L, L, Inv, Ctx);
  ApplySlope(X, Y, L, X, Y, X, Ctx);
}

// (RX, RY) := (X1, Y1) + (X2, Y2) with Inv = (X1 - X2)^-1 given: slope
// (Y1 - Y2) Inv. RX, RY may be any of the operands.
void AddWithInv(PBigInt RX, PBigInt RY, PBigInt X1, PBigInt Y1, PBigInt X2, PBigInt Y2,
                PBigInt Inv, TCurveCtx& Ctx) {
  PBigInt L = Ctx.T1;
  SubMod(L, Y1, Y2, Ctx.N);
  CtxMul(L, L, Inv, Ctx);
  ApplySlope(RX, RY, L, X1, Y1, X2, Ctx);
}

}  // namespace

bool CurveIsNonSingular(PBigInt a, PBigInt b, PBigInt N) {
  TBigIntTempGuard guard;
  PBigInt t, u;
  BigIntTempGet2(t, u);
  BigIntDouble(t, a);
  BigIntSqrMod(t, t, N);
  BigIntMul(t, t, a);   // 4a^3
  BigIntSqr(u, b);
  BigIntMulWord(u, 27);  // 27b^2
  BigIntAdd(t, u);
  BigIntMod(t, N);
  // A common factor with N makes the curve singular modulo that factor.
  return BigIntCoprime(t, N);
}

void CurveCheckNonSingular(PBigInt a, PBigInt b, PBigInt N) {
  if (!CurveIsNonSingular(a, b, N)) RaiseError(ModCurves, 1, 1);
}

void AffineDoubleInv(TAffinePoint& P, PBigInt Inv, TCurveCtx& Ctx) {
  DoubleWithInv(P.X, P.Y, Inv, Ctx);
}

void AffineAddInv(TAffinePoint& R, const TAffinePoint& P1, const TAffinePoint& P2,
                  PBigInt Inv, TCurveCtx& Ctx) {
  AddWithInv(R.X, R.Y, P1.X, P1.Y, P2.X, P2.Y, Inv, Ctx);
  R.Finite = true;
}

bool AffineDouble(PBigInt X, PBigInt Y, TCurveCtx& Ctx) {
  BigIntMod(X, Ctx.N);
  BigIntMod(Y, Ctx.N);
  TBigIntTempGuard guard;
  PBigInt inv;
  BigIntTempGet(inv);
  BigIntDouble(inv, Y);
  BigIntMod(inv, Ctx.N);
  if (IsZero(inv)) return false;
  if (!CtxInvert(inv, Ctx)) RaiseError(ModCurves, 16, 2);
  DoubleWithInv(X, Y, inv, Ctx);
  return true;
}

bool AffineAdd(PBigInt X1, PBigInt Y1, PBigInt X2, PBigInt Y2, TCurveCtx& Ctx) {
  for (PBigInt v : {X1, Y1, X2, Y2}) BigIntMod(v, Ctx.N);
  TBigIntTempGuard guard;
  PBigInt inv, dy;
  BigIntTempGet2(inv, dy);
  BigIntSub3(inv, X1, X2);
  BigIntMod(inv, Ctx.N);
  if (IsZero(inv)) {
    BigIntSub3(dy, Y1, Y2);
    BigIntMod(dy, Ctx.N);
    if (!IsZero(dy)) {
      // Opposite points modulo every prime of N only when Y1 - Y2 is a
      // unit; otherwise they are equal modulo a factor of N.
      if (!BigIntCoprime(dy, Ctx.N)) RaiseError(ModCurves, 16, 4);
      return false;
    }
    // Equal points: a doubling; AffineDouble reports 2Y = 0 as infinity.
    return AffineDouble(X1, Y1, Ctx);
  }
  if (!CtxInvert(inv, Ctx)) RaiseError(ModCurves, 16, 3);
  AddWithInv(X1, Y1, X1, Y1, X2, Y2, inv, Ctx);
  return true;
}

void OddMultiples(PBigInt* Xs, PBigInt* Ys, bool* Finite, int32_t n, PBigInt X,
                  PBigInt Y, TCurveCtx& Ctx) {
  if (n < 1) return;
  BigIntAssign(Xs[0], X);
  BigIntAssign(Ys[0], Y);
  Finite[0] = true;
  if (!AffineDouble(X, Y, Ctx)) RaiseError(ModCurves, 16, 1);
  for (int32_t i = 1; i < n; ++i) {
    if (Finite[i - 1]) {
      BigIntAssign(Xs[i], Xs[i - 1]);
      BigIntAssign(Ys[i], Ys[i - 1]);
      Finite[i] = AffineAdd(Xs[i], Ys[i], X, Y, Ctx);
      if (!Finite[i]) {
        BigIntSetOne(Xs[i]);
        BigIntSetOne(Ys[i]);
      }
    } else {
      BigIntAssign(Xs[i], X);
      BigIntAssign(Ys[i], Y);
      Finite[i] = true;
    }
  }
}

void OddMultiplesBatch(PBigInt* Xs, PBigInt* Ys, bool* Finite, int32_t n, PBigInt X,
                       PBigInt Y, TCurveCtx& Ctx) {
  PBigInt N = Ctx.N;
  if (n < 1) return;
  BigIntAssign(Xs[0], X);
  BigIntAssign(Ys[0], Y);
  Finite[0] = true;
  if (n == 1) return;
  if (IsZero(Y)) {  // order 2: every odd multiple is P
    for (int32_t i = 1; i < n; ++i) {
      BigIntAssign(Xs[i], X);
      BigIntAssign(Ys[i], Y);
      Finite[i] = true;
    }
    return;
  }

  TBigIntTempGuard guard;
  // inv[0..cnt-1]: the addition denominators of a round, inv[cnt]: 2y(D).
  // Rounds add at most n/2 entries, so n/2 + 1 records are enough.
  const int32_t invSize = n / 2 + 1;
  std::vector<PBigInt> invRecs(invSize);
  PBigInt* inv = invRecs.data();
  BigIntTempGetN(inv, invSize);
  PBigInt dx, dy, dinv;
  BigIntTempGet3(dx, dy, dinv);

  // D := P; dinv := (2 y(D))^-1.
  BigIntAssign(dx, X);
  BigIntAssign(dy, Y);
  BigIntDouble(dinv, dy);
  BigIntMod(dinv, N);
  if (!CtxInvert(dinv, Ctx)) RaiseError(ModCurves, 15, 1);

  int32_t c = 1;  // entries done
  while (c < n) {
    // D := 2D. A D with y = 0 has order 2: 2D is infinity, so the multiples
    // of P repeat with period c.
    if (IsZero(dy)) {
      for (int32_t j = c; j < n; ++j) {
        BigIntAssign(Xs[j], Xs[j % c]);
        BigIntAssign(Ys[j], Ys[j % c]);
        Finite[j] = Finite[j % c];
      }
      return;
    }
    DoubleWithInv(dx, dy, dinv, Ctx);

    // This round fills entries c .. c+cnt-1 as entry i + D.
    const int32_t cnt = (n - c < c) ? n - c : c;
    for (int32_t i = 0; i < cnt; ++i) {
      if (!Finite[i] || BigIntEqual(Xs[i], dx)) {
        BigIntSetOne(inv[i]);
      } else {
        SubMod(inv[i], Xs[i], dx, N);
      }
    }
    if (IsZero(dy)) {
      BigIntSetOne(inv[cnt]);
    } else {
      BigIntDouble(inv[cnt], dy);
      BigIntMod(inv[cnt], N);
    }
    if (!BigIntModInverseBatch(inv, cnt, N)) RaiseError(ModCurves, 15, 2);
    if (Ctx.MInv != 0) {
      for (int32_t i = 0; i <= cnt; ++i) CtxMul(inv[i], inv[i], Ctx.R3, Ctx);
    }

    for (int32_t i = 0; i < cnt; ++i) {
      const int32_t e = c + i;
      if (!Finite[i]) {
        BigIntAssign(Xs[e], dx);
        BigIntAssign(Ys[e], dy);
        Finite[e] = true;
      } else if (BigIntEqual(Xs[i], dx)) {
        if (BigIntEqual(Ys[i], dy) && !IsZero(dy)) {
          BigIntAssign(Xs[e], dx);
          BigIntAssign(Ys[e], dy);
          DoubleWithInv(Xs[e], Ys[e], inv[cnt], Ctx);
          Finite[e] = true;
        } else {
          // Opposite points: for y(D) = 0 modulo N they are equal points of
          // order 2 modulo every prime, else only when Ys[i] - y(D) is a
          // unit (inv[i], which this entry does not use, is free).
          if (!IsZero(dy)) {
            SubMod(inv[i], Ys[i], dy, N);
            if (!BigIntCoprime(inv[i], N)) RaiseError(ModCurves, 15, 3);
          }
          BigIntSetOne(Xs[e]);
          BigIntSetOne(Ys[e]);
          Finite[e] = false;
        }
      } else {
        AddWithInv(Xs[e], Ys[e], Xs[i], Ys[i], dx, dy, inv[i], Ctx);
        Finite[e] = true;
      }
    }
    BigIntSwap(dinv, inv[cnt]);
    c += cnt;
  }
}

int32_t CurveWindowSize(int32_t bits, int32_t max) {
  if (bits < 1 || max < 1 || max > MaxWindowWidth) RaiseError(ModCurves, 20, 1);
  // The fixed crossovers of the point arithmetic; width 1 runs the signed
  // binary ladder of CurveMul.
  static constexpr int32_t Limits[MaxWindowWidth - 1] = {16, 32, 69, 196, 538, 1433, 3714, 9399, 23290};
  return WindowWidthFromLimits(Limits, bits, max);
}

void JacobianDoubleN(TJacobianPoint& P, int32_t count, TCurveCtx& Ctx) {
  PBigInt N = Ctx.N;
  PBigInt T1 = Ctx.T1, T2 = Ctx.T2, T3 = Ctx.T3;
  for (int32_t r = 0; r < count && !IsZero(P.Z); ++r) {
    if (IsZero(P.Y)) {
      CtxMul(Ctx.ZProd, Ctx.ZProd, P.Z, Ctx);
      SetInfinity(P);
      return;
    }
    CtxSqr(T1, P.Y, Ctx);        // Y^2
    CtxMul(T2, P.X, T1, Ctx);
    BigIntShl(T2, 2);
    BigIntMod(T2, N);            // S = 4XY^2
    CtxSqr(T1, T1, Ctx);
    BigIntShl(T1, 3);
    BigIntMod(T1, N);            // U = 8Y^4
    CtxMul(P.Z, P.Z, P.Y, Ctx);
    AddMod(P.Z, P.Z, P.Z, N);    // Z' = 2YZ
    CheckFormulaZ(P, Ctx);
    CtxSqr(T3, P.X, Ctx);
    BigIntMulWord(T3, 3);
    BigIntAdd(T3, P.W);
    BigIntMod(T3, N);            // M = 3X^2 + W
    CtxSqr(P.X, T3, Ctx);
    BigIntSub(P.X, T2);
    BigIntSub(P.X, T2);
    BigIntMod(P.X, N);           // X' = M^2 - 2S
    if (!IsZero(P.W)) {
      CtxMul(P.W, P.W, T1, Ctx);
      AddMod(P.W, P.W, P.W, N);  // W' = 2UW
    }
    SubMod(P.Y, T2, P.X, N);
    CtxMul(P.Y, P.Y, T3, Ctx);
    SubMod(P.Y, P.Y, T1, N);     // Y' = M(S - X') - U
  }
}

void JacobianAddAffine(TJacobianPoint& P, PBigInt X2, PBigInt Y2, TCurveCtx& Ctx) {
  PBigInt N = Ctx.N;
  if (IsZero(P.Z)) {
    SetAffine(P, X2, Y2, Ctx);
    return;
  }
  TBigIntTempGuard guard;
  PBigInt H, R, U2, S2;
  BigIntTempGet2(H, R);
  BigIntTempGet2(U2, S2);
  if (CtxIsOne(P.Z, Ctx)) {
    BigIntAssign(U2, X2);
    BigIntAssign(S2, Y2);
  } else {
    CtxSqr(H, P.Z, Ctx);
    CtxMul(U2, X2, H, Ctx);       // x2 Z1^2
    CtxMul(S2, H, P.Z, Ctx);
    CtxMul(S2, S2, Y2, Ctx);      // y2 Z1^3
  }
  SubMod(H, P.X, U2, N);
  SubMod(R, P.Y, S2, N);

  if (IsZero(H)) {
    CtxMul(Ctx.ZProd, Ctx.ZProd, P.Z, Ctx);
    if (!IsZero(R)) {
      // P = -(x2, y2) modulo every prime of N only when R is a unit: an R
      // that is 0 modulo a factor of N means equal points there.
      CtxMul(Ctx.ZProd, Ctx.ZProd, R, Ctx);
      SetInfinity(P);
    } else {
      SetAffine(P, X2, Y2, Ctx);
      JacobianDoubleN(P, 1, Ctx);
    }
    return;
  }

  PBigInt T1 = Ctx.T1, T2 = Ctx.T2, T3 = Ctx.T3;
  CtxSqr(T1, H, Ctx);               // H^2
  AddMod(T2, P.X, U2, N);
  CtxMul(T2, T2, T1, Ctx);          // H^2 (X1 + U2)
  CtxMul(T1, T1, H, Ctx);           // H^3
  AddMod(T3, P.Y, S2, N);
  CtxMul(T1, T1, T3, Ctx);          // H^3 (Y1 + S2)
  CtxMul(P.Z, P.Z, H, Ctx);         // Z3 = Z1 H
  CheckFormulaZ(P, Ctx);
  CtxSqr(T3, R, Ctx);
  SubMod(P.X, T3, T2, N);           // X3 = R^2 - H^2 (X1 + U2)
  SubMod(T2, T2, P.X, N);
  SubMod(T2, T2, P.X, N);
  CtxMul(T2, T2, R, Ctx);
  SubMod(P.Y, T2, T1, N);
  if (P.Y->Count > 0 && (P.Y->Limbs[0] & 1)) BigIntAdd(P.Y, N);
  BigIntShr1(P.Y);                  // Y3 = (R (H^2 (X1+U2) - 2 X3) - H^3 (Y1+S2)) / 2
  if (!IsZero(Ctx.A)) {
    CtxSqr(T1, P.Z, Ctx);
    CtxSqr(T1, T1, Ctx);
    CtxMul(P.W, T1, Ctx.A, Ctx);    // W3 = A Z3^4
  }
}

namespace {

// The scalars whose product needs no arithmetic: 0 and 1, and any k for a
// point of order 2 (Y = 0). True when (X, Y, Z) is already the result.
bool CurveMulTrivial(PBigInt X, PBigInt Y, PBigInt Z, PBigInt k) {
  if (IsZero(k)) {
    BigIntSetOne(X);
    BigIntSetOne(Y);
    BigIntSetInt(Z, 0);
    return true;
  }
  if (IsOne(k)) return true;
  if (IsZero(Y)) {  // order 2
    if (!BigIntTestBit(k, 0)) {
      BigIntSetOne(X);
      BigIntSetOne(Y);
      BigIntSetInt(Z, 0);
    }
    return true;
  }
  return false;
}

// The context of one product: work records, a mod N, and for an odd N of
// CurveMontgomeryMinLimbs or more the Montgomery form (x -> x R mod N for
// the base point (PX, PY) and a; One = R mod N, R3 = R^3 mod N).
void CurveMulStart(TCurveCtx& Ctx, PBigInt CA, PBigInt PX, PBigInt PY, PBigInt A, PBigInt N) {
  BigIntTempGet3(Ctx.T1, Ctx.T2, Ctx.T3);
  BigIntTempGet(Ctx.ZProd);
  BigIntAssign(CA, A);
  BigIntMod(CA, N);
  Ctx.A = CA;
  Ctx.N = N;
  if (N->Count >= CurveMontgomeryMinLimbs && (N->Limbs[0] & 1) != 0) {
    const uint32_t rBits = 64u * (uint32_t)N->Count;
    BigIntTempGet2(Ctx.One, Ctx.R3);
    Ctx.MInv = 0 - WordInverse2Adic(N->Limbs[0]);
    for (PBigInt v : {PX, PY, CA}) {
      BigIntShl(v, rBits);
      BigIntMod(v, N);
    }
    BigIntSetOne(Ctx.One);
    BigIntShl(Ctx.One, rBits);
    BigIntMod(Ctx.One, N);
    BigIntSetOne(Ctx.R3);
    BigIntShl(Ctx.R3, 3 * rBits);
    BigIntMod(Ctx.R3, N);
  }
  CtxSetOne(Ctx.ZProd, Ctx);
}

// Q := k P by the signed binary ladder: the digits of k are the bits of 3k
// where h = k xor 3k is set, +1 when 3k has the bit, -1 otherwise.
void CurveMulSignedBinary(TJacobianPoint& Q, PBigInt k, PBigInt PX, PBigInt PY, TCurveCtx& Ctx) {
  TBigIntTempGuard guard;
  PBigInt k3, h, NegY;
  BigIntTempGet3(k3, h, NegY);
  BigIntMulInt3(k3, k, 3);
  BigIntAssign(h, k);
  BigIntXor(h, k3);
  BigIntSub3(NegY, Ctx.N, PY);
  SetAffine(Q, PX, PY, Ctx);  // Q := P
  for (int32_t i = BigIntBitLength(k3) - 2; i >= 1; --i) {
    JacobianDoubleN(Q, 1, Ctx);
    if (BigIntTestBit(h, (uint32_t)i)) {
      if (BigIntTestBit(k3, (uint32_t)i)) {
        JacobianAddAffine(Q, PX, PY, Ctx);
      } else {
        JacobianAddAffine(Q, PX, NegY, Ctx);
      }
    }
  }
}

// Q := k P by a sliding window of width w over the odd multiples P, 3P, ...,
// (2^w - 1)P of the base point.
void CurveMulWindow(TJacobianPoint& Q, PBigInt k, int32_t w, PBigInt PX, PBigInt PY, TCurveCtx& Ctx) {
  TBigIntTempGuard guard;
  const int32_t m = 1 << (w - 1);
  PBigInt Xs[MaxWindowEntries], Ys[MaxWindowEntries];
  bool Fin[MaxWindowEntries];
  BigIntTempGetN(Xs, m);
  BigIntTempGetN(Ys, m);
  {
    PBigInt TX, TY;
    BigIntTempGet2(TX, TY);
    BigIntAssign(TX, PX);
    BigIntAssign(TY, PY);
    if (w == 2) {
      OddMultiples(Xs, Ys, Fin, m, TX, TY, Ctx);
    } else {
      OddMultiplesBatch(Xs, Ys, Fin, m, TX, TY, Ctx);
    }
  }

  // The top window, shifted down to its lowest set bit.
  int32_t pos = BigIntBitLength(k) - w;
  uint32_t v = ScalarBits(k, pos, w);
  while ((v & 1) == 0) {
    v >>= 1;
    ++pos;
  }
  if (Fin[(v - 1) / 2]) {
    SetAffine(Q, Xs[(v - 1) / 2], Ys[(v - 1) / 2], Ctx);
  } else {
    SetInfinity(Q);
  }
  // Each further window: the zero bits before it, then its odd value.
  while (pos > 0) {
    int32_t s = 0;
    while (pos > 0 && !BigIntTestBit(k, (uint32_t)(pos - 1))) {
      ++s;
      --pos;
    }
    if (pos == 0) {
      JacobianDoubleN(Q, s, Ctx);
      break;
    }
    if (pos < w) {
      w = pos;
      v = ScalarBits(k, 0, w);
      pos = 0;
    } else {
      pos -= w;
      v = ScalarBits(k, pos, w);
    }
    s += w;
    while ((v & 1) == 0) {
      v >>= 1;
      --s;
      ++pos;
    }
    JacobianDoubleN(Q, s, Ctx);
    if (Fin[(v - 1) / 2]) JacobianAddAffine(Q, Xs[(v - 1) / 2], Ys[(v - 1) / 2], Ctx);
  }
}

}  // namespace

void CurveMul(PBigInt X, PBigInt Y, PBigInt Z, PBigInt k, PBigInt A, PBigInt N) {
  if (k->Sign != 0) RaiseError(ModCurves, 3, 1);
  if (!IsOne(Z)) RaiseError(ModCurves, 3, 2);

  // Inputs may be centred or negative; the comparisons below need [0, N).
  BigIntMod(X, N);
  BigIntMod(Y, N);
  if (CurveMulTrivial(X, Y, Z, k)) return;

  TBigIntTempGuard guard;
  const int32_t w = CurveWindowSize(BigIntBitLength(k), MaxWindowWidth);
  const bool binary = (w == 1);

  TCurveCtx Ctx;
  PBigInt CA, W, PX, PY;
  BigIntTempGet(CA);
  BigIntTempGet3(W, PX, PY);
  // The accumulator lives in the caller's records; the base point is a copy.
  BigIntAssign(PX, X);
  BigIntAssign(PY, Y);
  CurveMulStart(Ctx, CA, PX, PY, A, N);
  CtxSetOne(Z, Ctx);
  TJacobianPoint Q{X, Y, Z, W};
  BigIntAssign(W, CA);

  if (binary)
    CurveMulSignedBinary(Q, k, PX, PY, Ctx);
  else
    CurveMulWindow(Q, k, w, PX, PY, Ctx);

  if (!IsZero(Z)) CtxMul(Ctx.ZProd, Ctx.ZProd, Z, Ctx);
  // R is a unit modulo the odd N, so the form does not change the test.
  if (!BigIntCoprime(Ctx.ZProd, N)) RaiseError(ModCurves, 3, binary ? 4 : 3);
  if (IsZero(Z)) {
    BigIntSetOne(X);
    BigIntSetOne(Y);
  } else if (Ctx.MInv != 0) {
    for (PBigInt v : {X, Y, Z}) CtxReduce(v, Ctx);
  }
}

}  // namespace kz
