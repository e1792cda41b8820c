// Recursive block division (Burnikel-Ziegler on bit boundaries).
#include "arith/bigint_divbz.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/limbs.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

void Normalise(PBigInt a) {
  while (a->Count > 0 && a->Limbs[a->Count - 1] == 0) a->Count--;
  a->Sign = 0;
}

// dest := floor(|a| / 2^pos) mod 2^nbits, read straight from a's limbs
// (dest distinct from a).
void ExtractBits(PBigInt dest, PBigInt a, int64_t pos, int64_t nbits) {
  const int64_t w = pos >> 6;
  const uint32_t s = (uint32_t)(pos & 63);
  if (nbits <= 0 || w >= a->Count) {
    dest->Count = 0;
    dest->Sign = 0;
    return;
  }
  const int64_t need = (nbits + 63) >> 6;
  const int64_t avail = a->Count - w;
  const int32_t k = (int32_t)(need < avail ? need : avail);
  BigIntReserve(dest, k);
  const uint64_t* src = a->Limbs + w;
  PQWord dp = dest->Limbs;
  if (s == 0) {
    LimbsCopy(dp, src, k);
  } else {
    for (int32_t i = 0; i < k; i++) {
      uint64_t x = src[i] >> s;
      if (i + 1 < avail) x |= src[i + 1] << (64 - s);
      dp[i] = x;
    }
  }
  if (k == need && (nbits & 63) != 0) dp[k - 1] &= (uint64_t(1) << (nbits & 63)) - 1;
  dest->Count = k;
  Normalise(dest);
}

// dest := dest or (src * 2^pos), both non-negative; dest distinct from src.
void OrShifted(PBigInt dest, PBigInt src, int64_t pos) {
  if (src->Count == 0) return;
  const int32_t w = (int32_t)(pos >> 6);
  const uint32_t s = (uint32_t)(pos & 63);
  const int32_t need = w + src->Count + (s != 0);
  if (dest->Count < need) {
    BigIntReserve(dest, need);
    LimbsFill(dest->Limbs + dest->Count, need - dest->Count, 0);
    dest->Count = need;
  }
  PQWord dp = dest->Limbs + w;
  const uint64_t* sp = src->Limbs;
  if (s == 0) {
    LimbsOr(dp, sp, src->Count);
  } else {
    for (int32_t i = 0; i < src->Count; i++) {
      dp[i] |= sp[i] << s;
      dp[i + 1] |= sp[i] >> (64 - s);
    }
  }
  Normalise(dest);
}

void SplitDivisor(PBigInt b1, PBigInt b2, PBigInt b, int32_t h) {
  ExtractBits(b1, b, h, h);
  ExtractBits(b2, b, 0, h);
}

// Shared body of BigIntDivRemBZ and BigIntModBZ: the dividend is cut into
// blocks of the divisor's bit length, top block first, each step a
// two-by-one division of (remainder, block) by d.
void DivRemBlocks(PBigInt q, PBigInt r, PBigInt a, PBigInt d) {
  TBigIntTempGuard guard;
  const int64_t n = BigIntBitLength(d);
  const int64_t k = (int64_t)BigIntBitLength(a) / n;
  if (q) {
    q->Count = 0;
    q->Sign = 0;
    BigIntReserve(q, a->Count - d->Count + 1);
  }
  ExtractBits(r, a, k * n, n);
  PBigInt qt, t;
  BigIntTempGet2(qt, t);
  for (int64_t i = k - 1; i >= 0; i--) {
    ExtractBits(t, a, i * n, n);
    OrShifted(t, r, n);
    BigIntDivBZ2by1(qt, r, t, d, (int32_t)n);
    if (q) OrShifted(q, qt, i * n);
  }
}

}  // namespace

void BigIntDivRemBZ(PBigInt q, PBigInt r, PBigInt a, PBigInt d) {
  if (d->Count == 0) RaiseError(ModBigInt, 1, 1);
  DivRemBlocks(q, r, a, d);
}

void BigIntModBZ(PBigInt r, PBigInt a, PBigInt d) {
  if (d->Count == 0) RaiseError(ModBigInt, 41, 1);
  DivRemBlocks(nullptr, r, a, d);
}

void BigIntDivBZ2by1(PBigInt q, PBigInt r, PBigInt a, PBigInt b, int32_t n) {
  if (b->Count < DivBZThreshold) {
    BigIntDivMod(q, r, a, b);
    return;
  }
  TBigIntTempGuard guard;
  PBigInt b1, b2, qh, t;
  BigIntTempGet2(b1, b2);
  BigIntTempGet2(qh, t);
  int32_t h;
  if ((n & 1) == 0) {
    h = n / 2;
    SplitDivisor(b1, b2, b, h);
    BigIntShr3(t, a, (uint32_t)n);  // the top two quarters of a
    ExtractBits(q, a, h, h);         // the third quarter, held in q meanwhile
    BigIntDivBZ3by2(qh, r, t, q, b, b1, b2, h);
    ExtractBits(t, a, 0, h);
    BigIntDivBZ3by2(q, r, r, t, b, b1, b2, h);
  } else {
    // An odd bit length is made even by doubling both operands: the
    // quotient stays, the remainder doubles.
    n += 1;
    h = n / 2;
    PBigInt bd;
    BigIntTempGet(bd);
    BigIntDouble(bd, b);
    SplitDivisor(b1, b2, bd, h);
    BigIntDouble(t, a);
    BigIntShr3(qh, t, (uint32_t)n);
    ExtractBits(q, t, h, h);
    BigIntTruncBits(t, h);
    BigIntDivBZ3by2(qh, r, qh, q, bd, b1, b2, h);
    BigIntDivBZ3by2(q, r, r, t, bd, b1, b2, h);
    BigIntShr1(r);
  }
  OrShifted(q, qh, h);
}

void BigIntDivBZ3by2(PBigInt q, PBigInt r, PBigInt a, PBigInt a3, PBigInt b, PBigInt b1,
                     PBigInt b2, int32_t s) {
  TBigIntTempGuard guard;
  PBigInt t;
  BigIntTempGet(t);
  BigIntShr3(t, a, (uint32_t)s);
  if (BigIntCompare(t, b1) < 0) {
    // Copying a first lets r (or q) be the same record as a.
    BigIntAssign(t, a);
    BigIntDivBZ2by1(q, r, t, b1, s);
  } else {
    // The top half of a reaches b1: the quotient is capped at 2^s - 1 and
    // r := a - (2^s - 1)*b1 (read a before q is written: q may be a).
    BigIntShl3(t, b1, (uint32_t)s);
    BigIntSub3(r, a, t);
    BigIntAdd(r, b1);
    q->Count = 0;
    q->Sign = 0;
    BigIntSetBit(q, (uint32_t)s);
    BigIntDec(q);
  }
  BigIntMul(t, q, b2);
  BigIntShl(r, (uint32_t)s);
  BigIntOr(r, a3);
  BigIntSub(r, t);
  // The estimate is never below the true quotient and at most 2 above it.
  while (r->Sign != 0) {
    BigIntDec(q);
    BigIntAdd(r, b);
  }
}

}  // namespace kz
