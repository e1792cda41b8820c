// Point test on a curve or its twist, curve of a j-invariant, and the fixed
// curves of class number one.
#include "arith/point_test.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/curves.h"
#include "arith/jacobi_lucas.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// a := a - N when a >= h (a in [0, N)).
inline void CentreFrom(PBigInt a, PBigInt h, PBigInt N) {
  if (BigIntCompare(a, h) >= 0) BigIntSub(a, N);
}

// a := a - N when |a| > h.
inline void CentreAbove(PBigInt a, PBigInt h, PBigInt N) {
  if (BigIntCompareAbs(a, h) > 0) BigIntSub(a, N);
}

}  // namespace

bool CurvePointTest(PBigInt x, PBigInt k1, PBigInt k2, PBigInt a, PBigInt b, PBigInt N,
                    int32_t m) {
  TBigIntTempGuard guard;
  PBigInt h, f, X, Y, Z, A1;
  BigIntTempGet3(h, f, X);
  BigIntTempGet3(Y, Z, A1);
  BigIntShr3(h, N, 1);

  // With a = 0 or b = 0, abscissa 0 gives f = 0 at once; start at 1 then.
  BigIntSetInt(x, (a->Count == 0 || b->Count == 0) ? 0 : -1);
  bool twistTried = false;

  for (int32_t tries = 0;; ++tries) {
    if (tries >= CurvePointTestMaxAbscissas) RaiseError(ModCurves, 4, 2);
    BigIntInc(x);

    // f := (x^2 + a) x + b mod N.
    BigIntSqr(f, x);
    BigIntAdd(f, a);
    BigIntMul(f, f, x);
    BigIntAdd(f, b);
    BigIntMod(f, N);
    if (f->Count == 0) continue;
    // f sharing a factor with N puts P on the singular point of E_f modulo
    // that factor.
    if (!BigIntCoprime(f, N)) RaiseError(ModCurves, 4, 3);
    if (m != 0 && BigIntJacobi(f, N) != m) continue;

    // P = (x f, f^2) on y^2 = x^3 + a f^2 x + b f^3.
    BigIntMulMod(X, x, f, N);
    BigIntSqrMod(Y, f, N);
    BigIntMulMod(A1, a, Y, N);
    CentreFrom(X, h, N);
    CentreFrom(Y, h, N);
    CentreFrom(A1, h, N);

    BigIntSetOne(Z);
    CurveMul(X, Y, Z, k1, A1, N);
    if (Z->Count == 0) continue;  // [k1]P = O says nothing: next abscissa

    if (!BigIntModInverse(Z, N)) RaiseError(ModCurves, 4, 1);
    // (X, Y) := (X Z^-2, Y Z^-3).
    BigIntMulMod(Y, Y, Z, N);
    BigIntSqrMod(Z, Z, N);
    BigIntMulMod(X, X, Z, N);
    BigIntMulMod(Y, Y, Z, N);

    BigIntSetOne(Z);
    CurveMul(X, Y, Z, k2, A1, N);
    if (Z->Count == 0) return true;

    if (twistTried) return false;
    // From now on only the other curve of the twist pair qualifies.
    twistTried = true;
    m = -BigIntJacobi(f, N);
  }
}

void CurveFromJ(PBigInt a, PBigInt b, PBigInt j, PBigInt N) {
  TBigIntTempGuard guard;
  PBigInt t, u;
  BigIntTempGet2(t, u);
  BigIntMod(j, N);

  // t := (j - 864)^2 - 746496 = j (j - 1728) mod N.
  BigIntAssign(t, j);
  BigIntSubWord(t, 864);
  BigIntSqr(t, t);
  BigIntSubWord(t, 746496);
  BigIntMod(t, N);

  // b := 2t mod N; a := -(t + b - N) = -3t mod N (possibly N itself).
  BigIntDouble(b, t);
  if (BigIntCompare(b, N) >= 0) BigIntSub(b, N);
  BigIntAdd3(a, t, b);
  BigIntSub(a, N);
  a->Sign = (a->Count == 0) ? 0 : (a->Sign ^ 1);
  if (a->Sign != 0) BigIntAdd(a, N);

  // b := 2t (j - 1728) = 2 j (1728 - j)^2 mod N.
  BigIntAssign(u, j);
  BigIntSubWord(u, 1728);
  BigIntMul(b, b, u);
  BigIntMod(b, N);

  BigIntShr3(u, N, 1);
  CentreAbove(a, u, N);
  CentreAbove(b, u, N);
  CentreAbove(j, u, N);
}

void ClassNumberOneCurve(PBigInt a, PBigInt b, int64_t AbsD) {
  struct TEntry {
    int64_t AbsD, A, B;
  };
  static const TEntry Table[] = {
      {3, 0, 1},
      {4, 1, 0},
      {7, -35, 98},
      {8, -30, 56},
      {11, -264, 1694},
      {19, -152, 722},
      {43, -3440, 77658},
      {67, -29480, 1948226},
      {163, -8697680, 9873093538LL},
  };
  for (const TEntry& e : Table) {
    if (e.AbsD == AbsD) {
      BigIntSetInt(a, e.A);
      BigIntSetInt(b, e.B);
      return;
    }
  }
  RaiseError(ModCurves, 10, 1);
}

}  // namespace kz
