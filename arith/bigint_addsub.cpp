// Signed addition and subtraction, word forms, comparisons, bit routines and
// shifts of TBigInt numbers, on top of the limb primitives.
#include "arith/bigint_addsub.h"

#include "arith/bigint_storage.h"
#include "arith/limbs.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Cap on bit indices and shift counts. BigIntSetBit rejects n equal to it, but the shifts accept
// exactly 2^30 and reject only larger counts.
constexpr uint32_t MaxShift = 0x40000000u;  // 2^30

inline void SetZero(PBigInt a) {
  a->Count = 0;
  a->Sign = 0;
}

// Drops zero top limbs; zero gets Sign 0.
inline void Trim(PBigInt a) {
  int32_t n = a->Count;
  while (n > 0 && a->Limbs[n - 1] == 0) n--;
  a->Count = n;
  // Keeps the rule that zero always has Sign 0, which BigIntEqual and BigIntCompare rely on.
  if (n == 0) a->Sign = 0;
}

// Appends a carry limb 1 (growing by 4 limbs when full).
inline void PushTop(PBigInt a, uint64_t limb) {
  if (a->Count == a->Capacity) BigIntGrow(a);
  a->Limbs[a->Count++] = limb;
}

// |a| := |a| - |b| for |a| > |b|.
void SubAbsSmaller(PBigInt a, PBigInt b) {
  // Existing leading limbs of a absorb any borrow; Trim then drops the high limbs that cancelled.
  LimbsSub(a->Limbs, b->Limbs, a->Count, b->Count);
  Trim(a);
}

// a := a + b (sub = false) or a - b (sub = true), b may be a.
void AddSigned(PBigInt a, PBigInt b, bool sub) {
  if (b->Count == 0) return;
  // bsign is the sign b effectively contributes. Subtracting flips it, so a - b is handled as a +
  // (-b).
  int32_t bsign = sub ? (b->Sign ^ 1) : b->Sign;
  if (a->Count == 0) {
    BigIntAssign(a, b);
    a->Sign = bsign;
    return;
  }
  // Equal signs add magnitudes and keep a's sign. This also covers b == a in an addition, which
  // doubles a.
  if (a->Sign == bsign) {
    BigIntAddAbs(a, b);
    return;
  }
  // Opposite signs: the larger magnitude wins. For example, a = 5 and b = -8 give c < 0, so |a|
  // becomes 8 - 5 = 3 with b's sign, giving -3.
  int32_t c = BigIntCompareAbs(a, b);
  if (c == 0) {
    SetZero(a);
  } else if (c > 0) {
    SubAbsSmaller(a, b);
  } else {
    BigIntSubAbsFrom(a, b);
    a->Sign = bsign;
  }
}

// |a| := |a| + w.
void AddAbsWord(PBigInt a, uint64_t w) {
  if (a->Count == 0) {
    if (w == 0) return;
    if (a->Capacity == 0) BigIntGrow(a);
    a->Limbs[0] = w;
    a->Count = 1;
    return;
  }
  if (LimbsAdd1(a->Limbs, a->Count, w)) PushTop(a, 1);
}

// |a| := |a| - w, or w - |a| with the sign flipped when |a| < w; a != 0.
void SubAbsWord(PBigInt a, uint64_t w) {
  // A borrow out means |a| < w. The single limb then holds |a| - w wrapped modulo 2^64.
  if (LimbsSub1(a->Limbs, a->Count, w)) {
    // only possible with one limb
    a->Limbs[0] = 0 - a->Limbs[0];
    a->Sign ^= 1;
    return;
  }
  Trim(a);
}

}  // namespace

#define KZ_ROW8(F, j) F(j), F(j + 1), F(j + 2), F(j + 3), F(j + 4), F(j + 5), F(j + 6), F(j + 7)
#define KZ_ROW64(F) \
  KZ_ROW8(F, 0), KZ_ROW8(F, 8), KZ_ROW8(F, 16), KZ_ROW8(F, 24), KZ_ROW8(F, 32), KZ_ROW8(F, 40), KZ_ROW8(F, 48), KZ_ROW8(F, 56)
// Index j keeps bits 0..j. j = 0 gives 1 and j = 63 gives all ones.
#define KZ_MASK(j) (~0ULL >> (63 - (j)))
#define KZ_VALUE(j) (1ULL << (j))
const uint64_t BitMasks[64] = {KZ_ROW64(KZ_MASK)};
const uint64_t BitValues[64] = {KZ_ROW64(KZ_VALUE)};
#undef KZ_VALUE
#undef KZ_MASK
#undef KZ_ROW64
#undef KZ_ROW8

void BigIntAddAbs(PBigInt a, PBigInt b) {
  int32_t na = a->Count, nb = b->Count;
  int32_t common = nb;
  // When b is longer, a first takes b's extra high limbs. The add then runs over a's original na
  // limbs, and the carry ripples through the copied part.
  if (nb > na) {
    // One limb beyond nb leaves room for a final carry without another grow.
    if (a->Capacity < nb) BigIntReserve(a, nb + 1);
    LimbsCopy(a->Limbs + na, b->Limbs + na, nb - na);
    a->Count = nb;
    common = na;
  }
  uint64_t cy = LimbsAddN(a->Limbs, b->Limbs, common);
  // A carry that survives past the top limb becomes a new limb 1.
  if (cy && LimbsAdd1(a->Limbs + common, a->Count - common, cy)) PushTop(a, 1);
}

void BigIntSubAbsFrom(PBigInt a, PBigInt b) {
  int32_t na = a->Count, nb = b->Count;
  if (nb > na) {
    BigIntReserve(a, nb);
    LimbsCopy(a->Limbs + na, b->Limbs + na, nb - na);
    uint64_t bw = LimbsRSubN(a->Limbs, b->Limbs, na);
    // The borrow from the low na limbs is taken out of the copied high limbs. |b| > |a| guarantees
    // no borrow escapes.
    LimbsSub1(a->Limbs + na, nb - na, bw);
    a->Count = nb;
  } else {
    LimbsRSubN(a->Limbs, b->Limbs, na);
  }
  Trim(a);
}

void BigIntAdd(PBigInt a, PBigInt b) { AddSigned(a, b, false); }

void BigIntSub(PBigInt a, PBigInt b) {
  // Handled here so AddSigned never has to subtract a record from itself.
  if (a == b) {
    SetZero(a);
    return;
  }
  AddSigned(a, b, true);
}

void BigIntAdd3(PBigInt dest, PBigInt a, PBigInt b) {
  if (dest == a) {
    BigIntAdd(dest, b);
  } else if (dest == b) {
    BigIntAdd(dest, a);
  } else if (a->Count >= b->Count) {
    // The longer operand is copied with one spare limb, so the later carry seldom forces a grow.
    BigIntAssignReserve(dest, a, 1);
    BigIntAdd(dest, b);
  } else {
    BigIntAssignReserve(dest, b, 1);
    BigIntAdd(dest, a);
  }
}

void BigIntSub3(PBigInt dest, PBigInt a, PBigInt b) {
  if (dest == a) {
    BigIntSub(dest, b);
  } else if (dest == b) {
    // dest holds b, so this computes b - a; the negation turns it into a - b.
    BigIntSub(dest, a);
    BigIntNegate(dest);
  } else if (a->Count >= b->Count) {
    BigIntAssignReserve(dest, a, 1);
    BigIntSub(dest, b);
  } else {
    BigIntAssignReserve(dest, b, 1);
    BigIntSub(dest, a);
    BigIntNegate(dest);
  }
}

void BigIntAddWord(PBigInt a, uint64_t w) {
  // Sign 0 covers both zero and positive values, whose magnitude grows by w. For negative a the
  // magnitude shrinks, and the sign may flip.
  if (a->Sign == 0)
    AddAbsWord(a, w);
  else
    SubAbsWord(a, w);
}

void BigIntSubWord(PBigInt a, uint64_t w) {
  if (a->Sign != 0) {
    AddAbsWord(a, w);
  } else if (a->Count == 0) {
    if (w == 0) return;
    AddAbsWord(a, w);
    a->Sign = 1;
  } else {
    SubAbsWord(a, w);
  }
}

void BigIntInc(PBigInt a) { BigIntAddWord(a, 1); }
void BigIntDec(PBigInt a) { BigIntSubWord(a, 1); }

int32_t BigIntCompareAbs(PBigInt a, PBigInt b) {
  if (a->Count != b->Count) return a->Count > b->Count ? 1 : -1;
  return LimbsCmp(a->Limbs, b->Limbs, a->Count);
}

int32_t BigIntCompare(PBigInt a, PBigInt b) {
  if (a->Sign != b->Sign) return a->Sign ? -1 : 1;
  int32_t c = BigIntCompareAbs(a, b);
  return a->Sign ? -c : c;
}

int32_t BigIntCompareWord(PBigInt a, uint64_t w) {
  // Every negative value is below any unsigned word, and more than one limb exceeds any word.
  if (a->Sign) return -1;
  if (a->Count > 1) return 1;
  if (a->Count == 1) return a->Limbs[0] > w ? 1 : (a->Limbs[0] < w ? -1 : 0);
  return w == 0 ? 0 : -1;
}

bool BigIntEqual(PBigInt a, PBigInt b) {
  // Two zeros compare equal whatever Sign fields they carry, so Sign is checked only for non-zero
  // values.
  return a->Count == b->Count && (a->Count == 0 || (a->Sign == b->Sign && LimbsCmp(a->Limbs, b->Limbs, a->Count) == 0));
}

bool BigIntEqualAbs(PBigInt a, PBigInt b) {
  return a->Count == b->Count && LimbsCmp(a->Limbs, b->Limbs, a->Count) == 0;
}

int32_t BigIntBitLength(PBigInt a) {
  if (a->Count == 0) return 0;
  // The top limb is non-zero after trimming, so clz is defined. For example, two limbs with top
  // limb 5 give 64 + 3 = 67.
  return 64 * (a->Count - 1) + (64 - __builtin_clzll(a->Limbs[a->Count - 1]));
}

bool BigIntTestBit(PBigInt a, uint32_t n) {
  uint32_t w = n / 64;
  if (w >= (uint32_t)a->Count) return false;
  return (a->Limbs[w] >> (n % 64)) & 1;
}

void BigIntSetBit(PBigInt a, uint32_t n) {
  if (n >= MaxShift) RaiseError(ModBigInt, 2, 1);
  // k is the number of limbs needed to hold bit n; the gap limbs are zeroed. Sign is untouched, so
  // zero becomes +2^n.
  int32_t k = (int32_t)(n / 64) + 1;
  if (k > a->Count) {
    BigIntReserve(a, k);
    LimbsFill(a->Limbs + a->Count, k - a->Count, 0);
    a->Count = k;
  }
  a->Limbs[k - 1] |= BitValues[n % 64];
}

void BigIntTruncBits(PBigInt a, int32_t n) {
  if (n <= 0) {
    SetZero(a);
    return;
  }
  // Ceiling of n/64, computed in 64 bits so that n near INT32_MAX cannot overflow.
  int32_t k = (int32_t)(((int64_t)n + 63) / 64);
  // Fewer than k limbs means |a| < 2^(64(k-1)) < 2^n, so nothing is cut.
  if (a->Count < k) return;
  // For example, n = 70 gives k = 2 and mask index 69 % 64 = 5, which keeps 6 bits of limb 1: 64 +
  // 6 = 70 bits.
  a->Limbs[k - 1] &= BitMasks[(n - 1) % 64];
  a->Count = k;
  Trim(a);
}

void BigIntLowBits(PBigInt dest, PBigInt a, int32_t n) {
  if (n <= 0) {
    SetZero(dest);
    return;
  }
  int32_t k = (int32_t)(((int64_t)n + 63) / 64);
  if (a->Count < k) {
    BigIntAssign(dest, a);
    return;
  }
  if (dest != a) {
    BigIntReserve(dest, k);
    LimbsCopy(dest->Limbs, a->Limbs, k);
  }
  dest->Limbs[k - 1] &= BitMasks[(n - 1) % 64];
  dest->Count = k;
  dest->Sign = a->Sign;
  Trim(dest);
}

void BigIntOr(PBigInt a, PBigInt b) {
  int32_t na = a->Count, nb = b->Count;
  // An OR cannot clear the top limb of the longer operand, so no trim is needed.
  if (na < nb) {
    BigIntReserve(a, nb);
    LimbsOr(a->Limbs, b->Limbs, na);
    LimbsCopy(a->Limbs + na, b->Limbs + na, nb - na);
    a->Count = nb;
  } else {
    LimbsOr(a->Limbs, b->Limbs, nb);
  }
}

void BigIntXor(PBigInt a, PBigInt b) {
  int32_t na = a->Count, nb = b->Count;
  if (na < nb) {
    BigIntReserve(a, nb);
    LimbsXor(a->Limbs, b->Limbs, na);
    LimbsCopy(a->Limbs + na, b->Limbs + na, nb - na);
    a->Count = nb;
  } else {
    LimbsXor(a->Limbs, b->Limbs, nb);
    // Only equal lengths can cancel top limbs, possibly to zero, which then needs Sign 0.
    if (na == nb) Trim(a);
  }
}

void BigIntShl(PBigInt a, uint32_t n) {
  if (n > MaxShift) RaiseError(ModBigInt, 32, 1);
  int32_t na = a->Count;
  if (na == 0) return;
  int32_t w = (int32_t)(n / 64);
  uint32_t s = n % 64;
  uint64_t out = 0;
  if (s == 1)
    out = LimbsShl1InPlace(a->Limbs, na);
  else if (s > 1)
    out = LimbsShl(a->Limbs, a->Limbs, na, s);
  // The bit shift happens in place first. For example, n = 130 gives w = 2 and s = 2, and the
  // result has na + 2 limbs plus one more if bits were pushed out.
  int32_t count = na + w + (out ? 1 : 0);
  BigIntReserve(a, count);
  if (w > 0) {
    // Moving the limbs up, then zero-filling the low w limbs, inserts the whole-limb part of the
    // shift.
    LimbsCopyDown(a->Limbs + w, a->Limbs, na);
    LimbsFill(a->Limbs, w, 0);
  }
  if (out) a->Limbs[na + w] = out;
  a->Count = count;
}

void BigIntShl1(PBigInt a) {
  if (a->Count == 0) return;
  if (LimbsShl1InPlace(a->Limbs, a->Count)) PushTop(a, 1);
}

void BigIntShl3(PBigInt dest, PBigInt a, uint32_t n) {
  if (n > MaxShift) RaiseError(ModBigInt, 33, 1);
  int32_t na = a->Count;
  if (na == 0) {
    SetZero(dest);
    return;
  }
  if (dest == a) {
    BigIntShl(dest, n);
    return;
  }
  int32_t w = (int32_t)(n / 64);
  uint32_t s = n % 64;
  // The spare limb lets out be stored unconditionally below; Count then drops it when it is 0.
  BigIntReserve(dest, na + w + 1);
  uint64_t out = 0;
  if (s == 0)
    LimbsCopyDown(dest->Limbs + w, a->Limbs, na);
  else if (s == 1)
    out = LimbsShl1(dest->Limbs + w, a->Limbs, na);
  else
    out = LimbsShl(dest->Limbs + w, a->Limbs, na, s);
  LimbsFill(dest->Limbs, w, 0);
  dest->Limbs[na + w] = out;
  dest->Count = na + w + (out ? 1 : 0);
  dest->Sign = a->Sign;
}

void BigIntDouble(PBigInt dest, PBigInt a) {
  int32_t na = a->Count;
  if (na == 0) {
    SetZero(dest);
    return;
  }
  if (dest == a) {
    BigIntShl1(dest);
    return;
  }
  // A set top bit is the only way doubling can need one more limb.
  bool top = (a->Limbs[na - 1] >> 63) != 0;
  BigIntReserve(dest, top ? na + 1 : na);
  uint64_t out = LimbsShl1(dest->Limbs, a->Limbs, na);
  if (top) dest->Limbs[na] = out;
  dest->Count = na + (top ? 1 : 0);
  dest->Sign = a->Sign;
}

void BigIntShr(PBigInt a, uint32_t n) {
  if (n > MaxShift) RaiseError(ModBigInt, 34, 1);
  if (a->Count == 0) return;
  int32_t w = (int32_t)(n / 64);
  uint32_t s = n % 64;
  // Whole limbs are dropped first, then the remaining s bits. For example, n = 70 on 3 limbs drops
  // 1 limb and shifts the other 2 right by 6.
  if (w > 0) {
    if (a->Count <= w) {
      SetZero(a);
      return;
    }
    LimbsCopy(a->Limbs, a->Limbs + w, a->Count - w);
    a->Count -= w;
  }
  if (s > 0) {
    LimbsShr(a->Limbs, a->Limbs, a->Count, s);
    Trim(a);
  }
}

void BigIntHalfMod(PBigInt a, PBigInt N) {
  // Odd a plus odd N is even, so the shift is exact and gives a/2 modulo N.
  if (a->Count != 0 && (a->Limbs[0] & 1) != 0) BigIntAdd(a, N);
  BigIntShr1(a);
}

bool BigIntShr1(PBigInt a) {
  if (a->Count == 0) return false;
  bool low = a->Limbs[0] & 1;
  LimbsShr(a->Limbs, a->Limbs, a->Count, 1);
  Trim(a);
  return low;
}

void BigIntShr3(PBigInt dest, PBigInt a, uint32_t n) {
  if (n > MaxShift) RaiseError(ModBigInt, 35, 1);
  if (dest == a) {
    BigIntShr(dest, n);
    return;
  }
  int32_t w = (int32_t)(n / 64);
  uint32_t s = n % 64;
  // All limbs that hold bits lie below position n, so the quotient is 0.
  if (w >= a->Count) {
    SetZero(dest);
    return;
  }
  int32_t count = a->Count - w;
  BigIntReserve(dest, count);
  if (s == 0)
    LimbsCopy(dest->Limbs, a->Limbs + w, count);
  else
    LimbsShr(dest->Limbs, a->Limbs + w, count, s);
  dest->Count = count;
  dest->Sign = a->Sign;
  Trim(dest);
}

bool BigIntHalf(PBigInt dest, PBigInt a) {
  if (dest == a) return BigIntShr1(dest);
  if (a->Count == 0) {
    SetZero(dest);
    return false;
  }
  bool low = a->Limbs[0] & 1;
  BigIntReserve(dest, a->Count);
  LimbsShr(dest->Limbs, a->Limbs, a->Count, 1);
  dest->Count = a->Count;
  dest->Sign = a->Sign;
  Trim(dest);
  return low;
}

int32_t BigIntRemoveTwos(PBigInt a) {
  // The trailing zero count also serves as the shift count that makes |a| odd.
  int32_t t = LimbsScan1(a->Limbs, a->Count);
  if (t > 0) BigIntShr(a, (uint32_t)t);
  return t;
}

}  // namespace kz
