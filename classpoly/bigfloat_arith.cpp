// Float addition, comparison, multiplication, division and square root: the
// exponents are aligned or combined here, the integer routines do the work
// on the mantissas, and BigFloatRound brings each result to P bits.
#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/isqrt.h"
#include "arith/limbs.h"
#include "classpoly/kz64_bigfloats.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

inline PBigInt M(PBigFloat x) { return BigFloatMant(x); }

// top(x): 2^(top-1) <= |x| < 2^top for a non-zero x.
inline int64_t Top(PBigFloat x) {
  return static_cast<int64_t>(x->Exponent) + BigIntBitLength(M(x));
}

// dest := a + b or a - b exactly, at the smaller of the two exponents; not
// rounded. dest may be a but not b; a and b are distinct non-zero values.
void ExactSum(PBigFloat dest, PBigFloat a, PBigFloat b, bool Subtract) {
  PBigInt D = M(dest);
  if (a->Exponent >= b->Exponent) {
    BigIntShl3(D, M(a), static_cast<uint32_t>(a->Exponent - b->Exponent));
    dest->Exponent = b->Exponent;
    if (Subtract)
      BigIntSub(D, M(b));
    else
      BigIntAdd(D, M(b));
    return;
  }
  const uint32_t Shift = static_cast<uint32_t>(b->Exponent - a->Exponent);
  const int32_t e = a->Exponent;
  if (dest != a) {
    BigIntShl3(D, M(b), Shift);
    if (Subtract)
      BigIntSub3(D, M(a), D);
    else
      BigIntAdd(D, M(a));
  } else {
    // b must not change: its shifted copy goes into an integer temporary.
    TBigIntTempGuard Guard;
    PBigInt t;
    BigIntTempGet(t);
    BigIntShl3(t, M(b), Shift);
    if (Subtract)
      BigIntSub(D, t);
    else
      BigIntAdd(D, t);
  }
  dest->Exponent = e;
}

// dest := a + b (or a - b) for distinct records, none of them zero.
void Sum3(PBigFloat dest, PBigFloat a, PBigFloat b, bool Subtract) {
  const int64_t P = BigFloatPrecision;
  const int64_t d = Top(a) - Top(b);
  if (d > P) {
    BigFloatAssign(dest, a);
  } else if (d < -P) {
    BigFloatAssign(dest, b);
    if (Subtract) BigFloatNegate(dest);
  } else {
    ExactSum(dest, a, b, Subtract);
    BigFloatRound(dest);
  }
}

}  // namespace

// ---- Additive operations ----

bool BigFloatAdd(PBigFloat a, PBigFloat b) {
  if (a == b) {
    if (a->Count == 0) return false;
    a->Exponent += 1;
    return true;
  }
  if (b->Count == 0) return false;
  if (a->Count == 0) {
    BigFloatAssign(a, b);
    return true;
  }
  const int64_t P = BigFloatPrecision;
  const int64_t d = Top(a) - Top(b);
  if (d > P) return false;
  if (d < -P) {
    BigFloatAssign(a, b);
    return true;
  }
  ExactSum(a, a, b, false);
  BigFloatRound(a);
  return true;
}

bool BigFloatSub(PBigFloat a, PBigFloat b) {
  if (a == b) {
    const bool WasNonZero = a->Count != 0;
    BigFloatSetZero(a);
    return WasNonZero;
  }
  BigFloatNegate(a);
  const bool r = BigFloatAdd(a, b);
  BigFloatNegate(a);
  return r;
}

namespace {

// a := a + w or a - w through an exact pooled float holding w.
bool AddSignedWord(PBigFloat a, uint64_t w, bool Negative) {
  TBigFloatTempGuard Guard;
  PBigFloat t;
  BigFloatTempGet(t);
  BigIntSetWord(M(t), w);
  t->Exponent = 0;
  if (Negative) BigFloatNegate(t);
  return BigFloatAdd(a, t);
}

}  // namespace

bool BigFloatAddWord(PBigFloat a, uint64_t w) { return AddSignedWord(a, w, false); }

bool BigFloatSubWord(PBigFloat a, uint64_t w) { return AddSignedWord(a, w, true); }

bool BigFloatInc(PBigFloat a) {
  if (a->Count == 0) {
    BigFloatSetOne(a);
    return true;
  }
  const int64_t P = BigFloatPrecision;
  const int64_t t = Top(a) - 1;  // position of the leading bit
  if (t < -P) {
    BigFloatSetOne(a);
    return true;
  }
  if (t > P) return false;
  PBigInt m = M(a);
  if (a->Exponent > 0) {
    BigIntShl(m, static_cast<uint32_t>(a->Exponent));
    a->Exponent = 0;
    BigIntInc(m);
  } else if (a->Exponent == 0) {
    BigIntInc(m);
  } else {
    TBigIntTempGuard Guard;
    PBigInt One;
    BigIntTempGet(One);
    BigIntSetBit(One, static_cast<uint32_t>(-static_cast<int64_t>(a->Exponent)));
    BigIntAdd(m, One);
  }
  BigFloatRound(a);
  return true;
}

bool BigFloatDec(PBigFloat a) {
  BigFloatNegate(a);
  const bool r = BigFloatInc(a);
  BigFloatNegate(a);
  return r;
}

void BigFloatAdd3(PBigFloat dest, PBigFloat a, PBigFloat b) {
  if (dest == a) {
    BigFloatAdd(dest, b);
  } else if (dest == b) {
    BigFloatAdd(dest, a);
  } else if (a == b) {
    BigFloatAssign(dest, a);
    if (dest->Count != 0) dest->Exponent += 1;
  } else if (b->Count == 0) {
    BigFloatAssign(dest, a);
  } else if (a->Count == 0) {
    BigFloatAssign(dest, b);
  } else {
    Sum3(dest, a, b, false);
  }
}

void BigFloatSub3(PBigFloat dest, PBigFloat a, PBigFloat b) {
  if (dest == a) {
    BigFloatSub(dest, b);
  } else if (dest == b) {
    BigFloatSub(dest, a);
    BigFloatNegate(dest);
  } else if (a == b) {
    BigFloatSetZero(dest);
  } else if (b->Count == 0) {
    BigFloatAssign(dest, a);
  } else if (a->Count == 0) {
    BigFloatAssign(dest, b);
    BigFloatNegate(dest);
  } else {
    Sum3(dest, a, b, true);
  }
}

// ---- Comparison ----

int32_t BigFloatCompareAbs(PBigFloat a, PBigFloat b) {
  if (a == b) return 0;
  const int32_t La = BigIntBitLength(M(a));
  const int32_t Lb = BigIntBitLength(M(b));
  if (La % 64 != 0) RaiseError(ModBigFloats, 1, 1);
  if (Lb % 64 != 0) RaiseError(ModBigFloats, 1, 2);
  if (a->Count == 0) return b->Count == 0 ? 0 : -1;
  if (b->Count == 0) return 1;
  const int64_t Ta = Top(a), Tb = Top(b);
  if (Ta != Tb) return Ta > Tb ? 1 : -1;
  // Equal tops: both mantissas start at their top limb's highest bit.
  const int32_t n = a->Count < b->Count ? a->Count : b->Count;
  const int32_t c = LimbsCmp(a->Limbs + (a->Count - n), b->Limbs + (b->Count - n), n);
  if (c != 0) return c;
  const auto AnyLow = [](PBigFloat x, int32_t Below) {
    for (int32_t i = 0; i < Below; ++i)
      if (x->Limbs[i] != 0) return true;
    return false;
  };
  if (a->Count > n) return AnyLow(a, a->Count - n) ? 1 : 0;
  if (b->Count > n) return AnyLow(b, b->Count - n) ? -1 : 0;
  return 0;
}

int32_t BigFloatCompare(PBigFloat a, PBigFloat b) {
  if (a == b) return 0;
  if (a->Sign != b->Sign) return a->Sign == 0 ? 1 : -1;
  const int32_t r = BigFloatCompareAbs(a, b);
  return a->Sign == 1 ? -r : r;
}

// ---- Products ----

void BigFloatMulInPlace(PBigFloat a, PBigFloat b) {
  const int32_t e = a->Exponent + b->Exponent;
  BigIntMulInPlace(M(a), M(b));
  a->Exponent = e;
  BigFloatRound(a);
}

void BigFloatMul(PBigFloat dest, PBigFloat a, PBigFloat b) {
  const int32_t e = a->Exponent + b->Exponent;
  BigIntMul(M(dest), M(a), M(b));
  dest->Exponent = e;
  BigFloatRound(dest);
}

void BigFloatSqrInPlace(PBigFloat a) {
  a->Exponent *= 2;
  BigIntSqrInPlace(M(a));
  BigFloatRound(a);
}

void BigFloatSqr(PBigFloat dest, PBigFloat a) {
  const int32_t e = 2 * a->Exponent;
  BigIntSqr(M(dest), M(a));
  dest->Exponent = e;
  BigFloatRound(dest);
}

// ---- Quotients ----

namespace {

// Widens a's mantissa so that a quotient by a divisor of DivisorBits bits
// has at least P + 1 bits; returns the shift (0 when none was needed).
int32_t WidenForQuotient(PBigFloat a, int32_t DivisorBits) {
  const int64_t s = static_cast<int64_t>(DivisorBits) + BigFloatPrecision + 1 -
                    64 * static_cast<int64_t>(a->Count);
  if (s <= 0) return 0;
  BigIntShl(M(a), static_cast<uint32_t>(s));
  return static_cast<int32_t>(s);
}

}  // namespace

void BigFloatDiv(PBigFloat a, PBigFloat b) {
  if (b->Count == 0) RaiseError(ModBigFloats, 2, 1);
  if (a == b) {
    BigFloatSetOne(a);
    return;
  }
  if (a->Count == 0) return;
  const int32_t s = WidenForQuotient(a, BigIntBitLength(M(b)));
  a->Exponent -= b->Exponent + s;
  BigIntDivIsExact(M(a), M(b));
  BigFloatRound(a);
}

void BigFloatDivInt(PBigFloat a, int64_t d) {
  if (d == 0) RaiseError(ModBigFloats, 5, 1);
  if (a->Count == 0) return;
  a->Exponent -= WidenForQuotient(a, WordBitLength(static_cast<uint64_t>(d)));
  BigIntDivModInt(M(a), d);
  BigFloatRound(a);
}

void BigFloatDivWord(PBigFloat a, uint64_t d) {
  if (d == 0) RaiseError(ModBigFloats, 6, 1);
  if (a->Count == 0) return;
  a->Exponent -= WidenForQuotient(a, WordBitLength(d));
  BigIntDivWord(M(a), d);
  BigFloatRound(a);
}

void BigFloatInvert(PBigFloat a) {
  if (a->Count == 0) RaiseError(ModBigFloats, 7, 1);
  TBigFloatTempGuard Guard;
  PBigFloat t;
  BigFloatTempGet(t);
  BigFloatSetOne(t);
  BigFloatSwap(t, a);
  BigFloatDiv(a, t);
}

void BigFloatReciprocal(PBigFloat dest, PBigFloat b) {
  if (dest == b) {
    BigFloatInvert(dest);
    return;
  }
  if (b->Count == 0) RaiseError(ModBigFloats, 8, 1);
  BigFloatSetOne(dest);
  BigFloatDiv(dest, b);
}

// ---- Square root ----

void BigFloatSqrt(PBigFloat a) {
  if (a->Sign != 0 && a->Count != 0) RaiseError(ModBigFloats, 11, 1);
  if (a->Count == 0) return;
  PBigInt m = M(a);
  const int64_t L = BigIntBitLength(m);
  const int64_t T = 2 * static_cast<int64_t>(BigFloatPrecision);
  // Bring the mantissa to 2P + 1 or 2P + 2 bits over an even exponent. The
  // signed shift s is applied as Exponent -= s, mantissa * 2^s.
  int64_t s = T - L;
  const bool SameParity = ((s ^ static_cast<int64_t>(a->Exponent)) & 1) == 0;
  s += SameParity ? 2 : 1;
  a->Exponent = static_cast<int32_t>(a->Exponent - s);
  if (s > 0)
    BigIntShl(m, static_cast<uint32_t>(s));
  else if (s < 0)
    BigIntShr(m, static_cast<uint32_t>(-s));
  BigIntSqrtIsExact(m);
  a->Exponent /= 2;
  BigFloatRound(a);
}

}  // namespace kz
