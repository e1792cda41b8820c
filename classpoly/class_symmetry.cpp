// Class polynomials symmetric under x -> c/x: the constant from the
// invariant's prime and power or from the palindrome tests, the change of
// variable Y = X + c/X by a Clenshaw recurrence, and the lift of a root of
// the half-degree polynomial back to X.
#include "classpoly/class_symmetry.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/sqrtmod.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// The constant c = p^(s/2) of a simple eta quotient of odd level whose
// prime p divides d: the codes 3, 5, 7, 9, 13, 15, 17, 19, 29, 31, 33, 37,
// 41, 43, 51, 61, 73, 87, 97, 109 and 123. Codes of level 2p, j, gamma2,
// the Weber and two-prime codes have none: 0.
int64_t EtaQuotientSymmetryConstant(ClassInvariantCode Code, int32_t& Prime) {
  const TClassInvariantParams P = ClassInvariantParams(Code);
  Prime = P.Prime1;
  if (Code <= 2 || P.Prime1 < 3 || P.Prime2 != 0 || P.Level % 2 == 0 || P.Power % 2 != 0)
    return 0;
  int64_t c = 1;
  for (int32_t i = 0; i < P.Power / 2; i++) c *= P.Prime1;
  return c;
}

// x := x mod N for x in (-N, 2N).
void IntoRange(PBigInt x, PBigInt N) {
  if (x->Sign != 0)
    BigIntAdd(x, N);
  else if (BigIntCompare(x, N) >= 0)
    BigIntSub(x, N);
}

// r := (r - c*x) mod N for r, x in [0, N) and the signed constant c
// (|c| >= 1); t scratch.
void SubMulConstMod(PBigInt r, PBigInt x, int64_t c, PBigInt N, PBigInt t) {
  const bool Add = c < 0;
  const uint64_t w = Add ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
  if (w == 1) {
    if (Add) BigIntAdd(r, x);
    else BigIntSub(r, x);
    IntoRange(r, N);
    return;
  }
  BigIntAssign(t, x);
  BigIntMulWord(t, w);
  if (Add) BigIntAdd(r, t);
  else BigIntSub(r, t);
  BigIntMod(r, N);
}

}  // namespace

int32_t ClassPolyPowerSymmetry(PZPoly H, int64_t d, PBigInt N, ClassInvariantCode Code) {
  int32_t p = 0;
  const int64_t c = EtaQuotientSymmetryConstant(Code, p);
  if (c == 0) return 0;
  if (d % p != 0) return 0;
  const int32_t h = H->Degree;
  if (h < 2 || h % 2 != 0) return 0;
  TBigIntTempGuard Guard;
  PBigInt t;
  BigIntTempGet(t);
  BigIntSetWord(t, static_cast<uint64_t>(c));
  BigIntPowModWord(t, static_cast<uint64_t>(h / 2), N, BigIntPowModMethod(N));
  BigIntSub(t, H->Coefs[0]);
  BigIntMod(t, N);
  return t->Count == 0 ? static_cast<int32_t>(c) : 0;
}

int32_t ClassPolyPalindromeSign(PZPoly H, PBigInt N) {
  const int32_t h = H->Degree;
  if (h < 2 || h % 2 != 0) return 0;
  const int32_t m = h / 2;
  PBigInt* A = H->Coefs;

  bool Palindrome = true;
  for (int32_t i = h; i > m && Palindrome; i--) Palindrome = BigIntEqual(A[i], A[h - i]);
  if (Palindrome) return 1;

  bool Alternating = true;
  for (int32_t i = h; i > m && Alternating; i--) {
    PBigInt a = A[i], b = A[h - i];
    if ((i - m) % 2 == 0)
      Alternating = BigIntEqual(a, b);
    else
      Alternating = (a->Count == 0 && b->Count == 0) ||
                    (BigIntEqualAbs(a, b) && a->Sign != b->Sign);
  }
  if (Alternating) return -1;

  TBigIntTempGuard Guard;
  PBigInt t;
  BigIntTempGet(t);
  for (int32_t i = h; i > m; i--) {
    if ((i - m) % 2 == 0)
      BigIntSub3(t, A[i], A[h - i]);
    else
      BigIntAdd3(t, A[i], A[h - i]);
    BigIntMod(t, N);
    if (t->Count != 0) return 0;
  }
  return -1;
}

int32_t ClassPolySymmetry(PZPoly H, int64_t d, PBigInt N, ClassInvariantCode Code) {
  if (Code < 0 || IsTwoPrimeInvariant(Code)) return ClassPolyPalindromeSign(H, N);
  return ClassPolyPowerSymmetry(H, d, N, Code);
}

void ClassPolyToHalfDegree(PZPoly H, int32_t c, PBigInt N) {
  const int32_t h = H->Degree;
  if (h < 2 || h % 2 != 0) RaiseError(ModZPoly, 50, 1);
  const int32_t m = h / 2;
  PBigInt* U = H->Coefs;
  // U_k, the coefficient of X^k + (c/X)^k (of 1 for k = 0), is H_(m+k).
  for (int32_t i = 0; i <= m; i++) BigIntSwap(U[i], U[m + i]);
  for (int32_t i = m + 1; i <= h; i++) CoefSetZero(U[i]);
  H->Degree = m;

  // With W_0 = 2, W_1 = Y and W_k = Y*W_(k-1) - c*W_(k-2), W_k(X + c/X) is
  // X^k + (c/X)^k. Clenshaw from the top: b_k = U_k + Y*b_(k+1) - c*b_(k+2),
  // b_(m+1) = b_(m+2) = 0, and P = U_0 + Y*b_1 - 2c*b_2. B1 holds b_(k+1),
  // B2 holds b_(k+2) and is overwritten by b_k (degree m - k); slots above
  // a b's degree stay zero.
  TZPolyHolder B1, B2;
  ZPolyReserve(B1, m);
  ZPolyReserve(B2, m);
  for (int32_t i = 0; i <= m; i++) {
    CoefSetZero(B1->Coefs[i]);
    CoefSetZero(B2->Coefs[i]);
  }
  TBigIntTempGuard Guard;
  PBigInt old, t;
  BigIntTempGet2(old, t);
  for (int32_t k = m; k >= 1; k--) {
    PBigInt* b1 = B1->Coefs;
    PBigInt* b2 = B2->Coefs;
    for (int32_t i = m - k; i >= 0; i--) {
      BigIntSwap(b2[i], old);
      BigIntAssign(b2[i], i > 0 ? b1[i - 1] : U[k]);
      if (old->Count != 0) SubMulConstMod(b2[i], old, c, N, t);
    }
    ZPolySwap(B1, B2);
  }
  // P_i = b_1[i-1] - 2c*b_2[i], plus U_0 at i = 0.
  const int64_t c2 = 2 * static_cast<int64_t>(c);
  for (int32_t i = m; i >= 0; i--) {
    if (i > 0) BigIntAssign(U[i], B1->Coefs[i - 1]);
    if (B2->Coefs[i]->Count != 0) SubMulConstMod(U[i], B2->Coefs[i], c2, N, t);
  }
}

void ClassPolyRootBySymmetry(PZPoly H, int32_t c, PBigInt N, PBigInt SqrtAux) {
  ClassPolyToHalfDegree(H, c, N);
  ZPolyFindRoot(H, N, SqrtAux);
  // No root (degree 0) or a give-up of the splitting (degree -1): nothing to
  // lift.
  if (H->Degree != 1) return;
  TBigIntTempGuard Guard;
  PBigInt s;
  BigIntTempGet(s);
  PBigInt y0 = H->Coefs[0];
  // s := a square root of y0^2 - 4c; the roots of X^2 - yX + c are (y -+ s)/2.
  BigIntSqr(s, y0);
  if (c > 0)
    BigIntSubWord(s, 4 * static_cast<uint64_t>(c));
  else
    BigIntAddWord(s, 4 * static_cast<uint64_t>(-static_cast<int64_t>(c)));
  BigIntMod(s, N);
  BigIntSqrtModP(s, N, SqrtAux);
  // v := (y0 + s)/2 modulo N, in [0, N).
  BigIntAdd(y0, s);
  if (y0->Count > 0 && (y0->Limbs[0] & 1)) {
    if (BigIntCompare(y0, N) >= 0)
      BigIntSub(y0, N);
    else
      BigIntAdd(y0, N);
  }
  BigIntShr1(y0);
}

}  // namespace kz
