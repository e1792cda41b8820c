// Complex arithmetic on multi-precision floats.
#include "classpoly/bigcomplex.h"

#include "classpoly/bigfloat_elementary.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

inline bool ComplexIsZero(PBigComplex z) { return z->Re->Count == 0 && z->Im->Count == 0; }

inline void ComplexSetOne(PBigComplex z) {
  BigFloatSetOne(z->Re);
  BigFloatSetZero(z->Im);
}

}  // namespace

// Both parts are added before the results are combined, so the imaginary add always runs; the
// result is true when either part's BigFloatAdd returned true.
bool BigComplexAdd(PBigComplex a, PBigComplex b) {
  // For a = b each part is doubled by BigFloatAdd itself.
  const bool r = BigFloatAdd(a->Re, b->Re);
  const bool i = BigFloatAdd(a->Im, b->Im);
  return r || i;
}

bool BigComplexSub(PBigComplex a, PBigComplex b) {
  const bool r = BigFloatSub(a->Re, b->Re);
  const bool i = BigFloatSub(a->Im, b->Im);
  return r || i;
}

void BigComplexAdd3(PBigComplex dest, PBigComplex a, PBigComplex b) {
  BigFloatAdd3(dest->Re, a->Re, b->Re);
  BigFloatAdd3(dest->Im, a->Im, b->Im);
}

// Uses three real multiplications instead of four. When a equals b, bi is the same object as ai
// and would be overwritten before it is read, so that case goes to squaring. Example: for
// (1+2i)(3+4i), t1 = 8, ai = 3*7 = 21, ar = 3, then ai = 21-3-8 = 10 and ar = 3-8 = -5, giving
// -5+10i.
void BigComplexMulInPlace(PBigComplex a, PBigComplex b) {
  if (a == b) {
    BigComplexSqrInPlace(a);
    return;
  }
  TBigFloatTempGuard KeepTemps;
  PBigFloat t1, t2;
  BigFloatTempGet2(t1, t2);
  PBigFloat ar = a->Re, ai = a->Im, br = b->Re, bi = b->Im;
  BigFloatMul(t1, ai, bi);
  BigFloatAdd(ai, ar);
  BigFloatAdd3(t2, br, bi);
  BigFloatMulInPlace(ai, t2);  // (ar + ai)(br + bi)
  BigFloatMulInPlace(ar, br);
  BigFloatSub(ai, ar);
  BigFloatSub(ar, t1);  // ar br - ai bi
  BigFloatSub(ai, t1);  // ar bi + ai br
}

void BigComplexMul(PBigComplex dest, PBigComplex a, PBigComplex b) {
  if (dest == a) {
    BigComplexMulInPlace(dest, b);
    return;
  }
  if (dest == b) {
    BigComplexMulInPlace(dest, a);
    return;
  }
  if (a == b) {
    BigComplexSqr(dest, a);
    return;
  }
  // Past the alias checks, dest is distinct from a and b, so both its parts can hold the sums
  // (ar+ai) and (br+bi) before their product is formed.
  TBigFloatTempGuard KeepTemps;
  PBigFloat t;
  BigFloatTempGet(t);
  BigFloatMul(t, a->Im, b->Im);
  BigFloatAdd3(dest->Im, a->Re, a->Im);
  BigFloatAdd3(dest->Re, b->Re, b->Im);
  BigFloatMulInPlace(dest->Im, dest->Re);
  BigFloatMul(dest->Re, a->Re, b->Re);
  BigFloatSub(dest->Im, dest->Re);
  BigFloatSub(dest->Im, t);
  BigFloatSub(dest->Re, t);
}

// Computes re^2 - im^2 as (re+im)(re-im). Both factors are taken before Im is changed. Example:
// for 1+2i, t1 = 3 and t2 = -1, Im = 2*2*1 = 4 and Re = -3, giving -3+4i.
void BigComplexSqrInPlace(PBigComplex a) {
  TBigFloatTempGuard KeepTemps;
  PBigFloat t1, t2;
  BigFloatTempGet2(t1, t2);
  BigFloatAdd3(t1, a->Re, a->Im);
  BigFloatSub3(t2, a->Re, a->Im);
  BigFloatScale2(a->Im, 1);
  BigFloatMulInPlace(a->Im, a->Re);  // 2 re im
  BigFloatMul(a->Re, t1, t2);        // re^2 - im^2
}

// Requires dest to be distinct from a, because a is read again after dest->Re is written.
void BigComplexSqr(PBigComplex dest, PBigComplex a) {
  if (dest == a) {
    BigComplexSqrInPlace(dest);
    return;
  }
  BigFloatAdd3(dest->Re, a->Re, a->Im);
  BigFloatSub3(dest->Im, a->Re, a->Im);
  BigFloatMulInPlace(dest->Re, dest->Im);
  BigFloatMul(dest->Im, a->Re, a->Im);
  BigFloatScale2(dest->Im, 1);
}

void BigComplexNorm(PBigFloat dest, PBigComplex a) {
  TBigFloatTempGuard KeepTemps;
  PBigFloat t;
  BigFloatTempGet(t);
  BigFloatSqr(t, a->Re);
  BigFloatSqr(dest, a->Im);
  BigFloatAdd(dest, t);
}

// Forms the conjugate divided by the norm, using two real divisions; a zero value raises an error
// instead.
void BigComplexInvert(PBigComplex a) {
  if (ComplexIsZero(a)) RaiseError(ModBigFloats, 101, 1);
  TBigFloatTempGuard KeepTemps;
  PBigFloat n;
  BigFloatTempGet(n);
  BigComplexNorm(n, a);
  BigFloatNegate(a->Im);
  BigFloatDiv(a->Re, n);
  BigFloatDiv(a->Im, n);
}

void BigComplexReciprocal(PBigComplex dest, PBigComplex b) {
  if (ComplexIsZero(b)) RaiseError(ModBigFloats, 102, 1);
  if (dest == b) {
    BigComplexInvert(dest);
    return;
  }
  // (Re b, -Im b) / |b|^2 with one real division.
  BigComplexNorm(dest->Re, b);
  BigFloatReciprocal(dest->Im, dest->Re);
  BigFloatAssign(dest->Re, dest->Im);
  BigFloatNegate(dest->Im);
  BigFloatMulInPlace(dest->Re, b->Re);
  BigFloatMulInPlace(dest->Im, b->Im);
}

void BigComplexDiv(PBigComplex a, PBigComplex b) {
  if (ComplexIsZero(b)) RaiseError(ModBigFloats, 100, 1);
  // b is known to be nonzero here, so a/a is set to 1 without dividing.
  if (a == b) {
    ComplexSetOne(a);
    return;
  }
  TBigComplexTempGuard KeepTemps;
  PBigComplex t;
  BigComplexTempGet(t);
  BigComplexReciprocal(t, b);
  BigComplexMulInPlace(a, t);
}

void BigComplexMulPow2(PBigComplex a, int32_t k) {
  if (k < 0) RaiseError(ModBigFloats, 103, 1);
  if (k == 0) return;
  BigFloatScale2(a->Re, k);
  BigFloatScale2(a->Im, k);
}

// Square-and-multiply from the low bit. Example: for n = 5 (binary 101), a starts as t; then t
// becomes t^2 (bit clear) and t^4 (bit set), so a becomes t^5. When n is 0 the result is 1, even
// for a zero base.
void BigComplexPowInt(PBigComplex a, int64_t n) {
  if (n == 0) {
    ComplexSetOne(a);
    return;
  }
  if (ComplexIsZero(a)) return;
  TBigComplexTempGuard KeepTemps;
  PBigComplex t;
  BigComplexTempGet(t);
  BigFloatAssign(t->Re, a->Re);
  BigFloatAssign(t->Im, a->Im);
  // The magnitude as an unsigned word, so that the most negative n works.
  uint64_t e = static_cast<uint64_t>(n);
  if (n < 0) {
    e = 0 - e;
    BigComplexInvert(t);
  }
  if ((e & 1) != 0) {
    BigFloatAssign(a->Re, t->Re);
    BigFloatAssign(a->Im, t->Im);
  } else {
    ComplexSetOne(a);
  }
  for (;;) {
    e >>= 1;
    if (e == 0) break;
    BigComplexSqrInPlace(t);
    if ((e & 1) != 0) BigComplexMulInPlace(a, t);
  }
}

// Re is copied into E before BigFloatSinCosWide overwrites it, so the result is e^Re times (cos Im
// + i sin Im).
void BigComplexExp(PBigComplex a) {
  TBigFloatTempGuard KeepTemps;
  PBigFloat E;
  BigFloatTempGet(E);
  BigFloatAssign(E, a->Re);
  BigFloatExp(E);
  BigFloatSinCosWide(a->Im, a->Re, a->Im);
  BigFloatMulInPlace(a->Re, E);
  BigFloatMulInPlace(a->Im, E);
}

}  // namespace kz
