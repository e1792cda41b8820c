// Curve search over the j-invariant candidates, and the curves of the
// discriminants of class number one (job -3).
#include "curveworker/curve_search.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/curves.h"
#include "arith/jacobi_lucas.h"
#include "arith/point_test.h"
#include "arith/sqrtmod.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Bound of the small searches of the -3 and -4 twists: the search raises at
// this try.
constexpr int32_t TwistSearchLimit = 100000;

inline bool IsZero(PBigInt a) { return a->Count == 0; }

inline uint64_t LowLimb(PBigInt a) { return a->Count == 0 ? 0 : a->Limbs[0]; }

// a := a mod N, then a - N when it exceeds floor(N/2).
void Centre(PBigInt a, PBigInt N) {
  TBigIntTempGuard guard;
  PBigInt h;
  BigIntTempGet(h);
  BigIntMod(a, N);
  BigIntShr3(h, N, 1);
  if (BigIntCompare(a, h) > 0) BigIntSub(a, N);
}

// 2 a^((N-1)/4) B - A = 0 (mod N).
bool QuarticCharacterMatches(PBigInt a, PBigInt A, PBigInt B, PBigInt N) {
  TBigIntTempGuard guard;
  PBigInt e, p;
  BigIntTempGet2(e, p);
  BigIntAssign(e, N);
  BigIntShr(e, 2);
  BigIntAssign(p, a);
  BigIntPowMod(p, e, N, PowModChoose);
  BigIntMul(p, p, B);
  BigIntShl1(p);
  BigIntSub(p, A);
  BigIntMod(p, N);
  return IsZero(p);
}

}  // namespace

bool FindCurve(TCurveJob& Job) {
  for (int32_t i = 0; i < RootListSize; ++i) {
    BigIntSetInt(Job.JInvariant, 0);
    BigIntSwap(Job.JInvariant, Job.Roots[i]);
    if (IsZero(Job.JInvariant)) return false;
    CurveFromJ(Job.CurveA, Job.CurveB, Job.JInvariant, Job.N);
    // j = 0 or 1728 (mod N) gives a singular curve here: not a candidate.
    if (!CurveIsNonSingular(Job.CurveA, Job.CurveB, Job.N)) continue;
    if (CurvePointTest(Job.PointX, Job.K, Job.Q, Job.CurveA, Job.CurveB, Job.N, 0))
      return true;
  }
  return false;
}

int32_t ClassNumberOneSign(TCurveJob& Job) {
  const int64_t d = (Job.AbsD % 4 == 0) ? Job.AbsD / 4 : Job.AbsD;
  PBigInt N = Job.N;
  int32_t s;
  switch (d) {
    case 2: {
      s = JacobiIntBigInt(-6, N);
      const uint64_t n16 = LowLimb(N) & 15;
      if (n16 < 8) s = -s;
      if (n16 % 4 == 3) s = -s;
      const uint64_t t = (LowLimb(Job.K) & 7) * (LowLimb(Job.Q) & 7) - (LowLimb(N) & 7) - 1;
      if ((t & 7) == 6) s = -s;
      return s;
    }
    case 7:
      s = JacobiIntBigInt(-7, N);
      if ((LowLimb(N) & 3) == 1) s = -s;
      break;
    case 11:
      s = JacobiIntBigInt(-66, N);
      break;
    case 19:
    case 43:
    case 67:
    case 163:
      s = JacobiIntBigInt(-2 * d, N);
      break;
    default:
      return 0;
  }
  // u := K Q - N - 1, minus the trace of the expected order.
  PBigInt u = Job.T;
  BigIntMul(u, Job.K, Job.Q);
  BigIntSub(u, N);
  BigIntDec(u);
  return s * JacobiBigIntInt(u, d);
}

void CurveForD3(TCurveJob& Job) {
  PBigInt N = Job.N, T = Job.T, V = Job.V;
  TBigIntTempGuard guard;
  PBigInt A, B, u, w, b, e;
  BigIntTempGet3(A, B, u);
  BigIntTempGet3(w, b, e);

  V->Sign = 0;
  // Pass to the representation 4N = A^2 + 3(3B)^2 with 3 dividing the
  // companion.
  if (BigIntMod3(V) != 0) {
    BigIntAdd3(B, T, V);  // T + V is even; one of T + V, T - V is 6 times B
    BigIntMulInt3(A, V, 3);
    if (BigIntMod3(B) == 0) {
      BigIntSub3(A, T, A);  // A := (T - 3V) / 2, B := (T + V) / 6
    } else {
      BigIntAdd(A, T);      // A := (T + 3V) / 2, B := (T - V) / 6
      BigIntSub3(B, T, V);
    }
    BigIntShr(A, 1);
    if (!IsZero(B)) BigIntDivExactWord(B, 6, 0);
  } else {
    BigIntAssign(A, T);
    BigIntAssign(B, V);
  }
  B->Sign = 0;
  if (BigIntMod3(A) == 2) BigIntNegate(A);

  const uint64_t n8 = LowLimb(N) & 7;
  if (BigIntEqualAbs(A, T)) {
    if (!BigIntEqual(A, T) || IsZero(T)) {
      BigIntSetInt(b, 16);
    } else if (n8 == 5) {
      BigIntSetInt(b, 2);
    } else if ((n8 & 3) == 3) {
      // -1/4 mod N.
      BigIntAssign(b, N);
      BigIntDec(b);
      BigIntHalfMod(b, N);
      BigIntHalfMod(b, N);
    } else {
      // N = 1 mod 8: c^3/4 for the least non-residue c >= 2.
      int32_t c = 2;
      for (int32_t tries = 1;; ++tries, ++c) {
        if (tries >= TwistSearchLimit) RaiseError(ModMain, 3, 1);
        if (JacobiIntBigInt(c, N) == -1) break;
      }
      BigIntSetInt(b, c);
      BigIntPowModWord(b, 3, N, PowModChoose);
      BigIntHalfMod(b, N);
      BigIntHalfMod(b, N);
    }
  } else {
    // u := A + 9B, w := A - 9B, u the one of absolute value |2T|.
    BigIntMulInt3(w, B, 9);
    BigIntAdd3(u, A, w);
    BigIntSub3(w, A, w);
    BigIntDouble(e, T);
    if (!BigIntEqualAbs(u, e)) BigIntSwap(u, w);
    const int32_t s = (u->Sign == T->Sign) ? 1 : -1;
    BigIntMod(u, N);
    BigIntMod(w, N);
    BigIntAssign(e, N);
    BigIntDec(e);
    BigIntDivExactWord(e, 3, 0);  // (N - 1) / 3

    int64_t bv = (LowLimb(B) % 2 == 0 && BigIntModWord(B, 3) == 0) ? 4 : 1;
    PBigInt p = A;  // A is no longer needed
    for (int32_t tries = 1;; ++tries) {
      if (tries >= TwistSearchLimit) RaiseError(ModMain, 3, 1);
      for (int32_t run = 0;; ++run) {
        if (run >= TwistSearchLimit) RaiseError(ModMain, 3, 1);
        ++bv;
        if (JacobiIntBigInt(bv, N) == s) break;
      }
      // (4b)^e w = u (mod N)?
      BigIntSetInt(p, 4 * bv);
      BigIntPowMod(p, e, N, PowModChoose);
      BigIntMulMod(p, p, w, N);
      if (BigIntEqual(p, u)) break;
    }
    BigIntSetInt(b, bv);
  }

  Centre(b, N);
  BigIntSetInt(Job.CurveA, 0);
  BigIntAssign(Job.CurveB, b);
  CurveCheckNonSingular(Job.CurveA, Job.CurveB, N);
  if (!CurvePointTest(Job.PointX, Job.K, Job.Q, Job.CurveA, Job.CurveB, N, 1))
    RaiseError(ModMain, 3, 2);
}

void CurveForD4(TCurveJob& Job) {
  PBigInt N = Job.N, T = Job.T, V = Job.V;
  TBigIntTempGuard guard;
  PBigInt A, B, a;
  BigIntTempGet3(A, B, a);

  BigIntShr(T, 1);
  V->Sign = 0;
  BigIntAssign(A, T);
  BigIntAssign(B, V);
  if (LowLimb(B) & 1) BigIntSwap(A, B);  // A odd, B even
  // A := +-A with A = 1 (mod 4).
  if (((LowLimb(A) & 3) == 3) != (A->Sign != 0)) BigIntNegate(A);
  BigIntShr(B, 1);

  const uint64_t n8 = LowLimb(N) & 7;
  if (BigIntEqual(A, T)) {
    BigIntSetInt(a, 1);
  } else if (BigIntEqualAbs(A, T)) {  // A = -T
    if (n8 == 5) {
      BigIntSetInt(a, -1);
    } else if (LowLimb(B) & 1) {
      BigIntSetInt(a, 4);
    } else if ((LowLimb(B) & 3) == 2) {
      BigIntSetInt(a, 2);
    } else {
      const int32_t r = BigIntMod3(A);
      const int32_t s = 2 * BigIntMod3(B);
      if (r == 0) {
        BigIntSetInt(a, 3);
      } else if ((r + s) % 3 == 0 || (r - s) % 3 == 0) {
        BigIntSetInt(a, 9);
      } else {
        // The least a >= 5 with a^((N-1)/4) = -1 (mod N).
        PBigInt e, p;
        BigIntTempGet2(e, p);
        BigIntAssign(e, N);
        BigIntShr(e, 2);
        int64_t av = 5;
        for (int32_t tries = 1;; ++tries, ++av) {
          if (tries >= TwistSearchLimit) RaiseError(ModMain, 4, 1);
          BigIntSetInt(p, av);
          BigIntPowMod(p, e, N, PowModChoose);
          BigIntInc(p);
          if (BigIntEqual(p, N)) break;
        }
        BigIntSetInt(a, av);
      }
    }
  } else {
    if (B->Sign == T->Sign) BigIntNegate(B);
    const uint64_t bAbs4 = LowLimb(B) & 3;
    if (LowLimb(B) & 1) {
      // B = 3 (mod 4) as a residue, also for negative B.
      if (BigIntModWord(B, 4) == 3) {
        BigIntSetInt(a, 2);
      } else {
        BigIntAssign(a, N);
        BigIntInc(a);
        BigIntShr(a, 1);  // 1/2 mod N
      }
    } else if (bAbs4 == 2) {
      SqrtIntModP(a, N, 2, Job.SqrtAux);
      if (!QuarticCharacterMatches(a, A, B, N)) BigIntModInverse(a, N);
    } else {
      const int32_t r = BigIntMod3(A);
      const int32_t s = (2 * BigIntMod3(B)) % 3;
      if (r + s == 0 || r + s == 3) {
        // 1/3 mod N.
        BigIntAssign(a, N);
        if (BigIntModWord(N, 3) == 2) {
          BigIntInc(a);
        } else {
          BigIntShl1(a);
          BigIntInc(a);
        }
        BigIntDivExactWord(a, 3, 0);
      } else if (r == s) {
        BigIntSetInt(a, 3);
      } else if (r == 0) {
        SqrtIntModP(a, N, 3, Job.SqrtAux);
        if (!QuarticCharacterMatches(a, A, B, N)) BigIntModInverse(a, N);
      } else {
        // The least a >= 5 with 2 a^((N-1)/4) B = A (mod N).
        int64_t av = 5;
        for (int32_t tries = 1;; ++tries, ++av) {
          if (tries >= TwistSearchLimit) RaiseError(ModMain, 4, 2);
          BigIntSetInt(a, av);
          if (QuarticCharacterMatches(a, A, B, N)) break;
        }
      }
    }
  }

  Centre(a, N);
  BigIntAssign(Job.CurveA, a);
  BigIntSetInt(Job.CurveB, 0);
  CurveCheckNonSingular(Job.CurveA, Job.CurveB, N);
  if (!CurvePointTest(Job.PointX, Job.K, Job.Q, Job.CurveA, Job.CurveB, N, 1))
    RaiseError(ModMain, 4, 3);
}

void RunKnownDiscJob(TCurveJob& Job) {
  ClassNumberOneCurve(Job.CurveA, Job.CurveB, Job.AbsD);
  if (Job.AbsD == 3) {
    CurveForD3(Job);
    return;
  }
  if (Job.AbsD == 4) {
    CurveForD4(Job);
    return;
  }
  CurveCheckNonSingular(Job.CurveA, Job.CurveB, Job.N);
  const int32_t m = ClassNumberOneSign(Job);
  if (!CurvePointTest(Job.PointX, Job.K, Job.Q, Job.CurveA, Job.CurveB, Job.N, m))
    RaiseError(ModMain, 5, 1);
}

}  // namespace kz
