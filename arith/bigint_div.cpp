// Division and remainders of TBigInt values: the public truncated and
// floored operations, the word divisions and the schoolbook long division.
#include "arith/bigint_div.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_divbz.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/limbs.h"
#include "arith/limbs_mod1.h"
#include "arith/word_div.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

inline uint32_t LeadingZeros(uint64_t x) { return (uint32_t)__builtin_clzll(x); }

inline void SetZero(PBigInt a) {
  a->Count = 0;
  a->Sign = 0;
}

inline void DropZeroTop(PBigInt a) {
  while (a->Count > 0 && a->Limbs[a->Count - 1] == 0) a->Count--;
  if (a->Count == 0) a->Sign = 0;
}

// dst[0..n) := src * 2^s truncated, returning the bits shifted out; 0 <= s < 64.
// dst >= src may overlap.
uint64_t ShiftUp(PQWord dst, const uint64_t* src, int32_t n, uint32_t s) {
  if (s == 0) {
    if (dst != src) LimbsCopyDown(dst, src, n);
    return 0;
  }
  if (s == 1) {
    // Top-down one-bit shift, safe for dst >= src.
    uint64_t out = src[n - 1] >> 63;
    for (int32_t i = n - 1; i > 0; i--) dst[i] = (src[i] << 1) | (src[i - 1] >> 63);
    dst[0] = src[0] << 1;
    return out;
  }
  return LimbsShl(dst, src, n, s) ;
}

// Long division of np[0..nn) by the normalised dp[0..dn), dn >= 2, nn >= dn,
// v = WordInvert3By2 of the top two divisor limbs. Writes the quotient limbs
// below the top one to qp[0..nn-dn) (qp may be null) and returns the top
// quotient limb (0 or 1); the remainder is left in np[0..dn).
uint64_t DivSchoolLimbs(PQWord qp, PQWord np, int32_t nn, const uint64_t* dp, int32_t dn,
                        uint64_t v) {
  const uint64_t d1 = dp[dn - 1], d0 = dp[dn - 2];
  uint64_t qh = 0;
  if (np[nn - 1] >= d1 && LimbsCmp(np + nn - dn, dp, dn) >= 0) {
    LimbsSubN(np + nn - dn, dp, dn);
    qh = 1;
  }
  uint64_t n1 = np[nn - 1];
  for (int32_t j = nn - dn - 1; j >= 0; j--) {
    // Partial remainder: w[0..dn) with n1 as its limb dn; w[1..dn] < d.
    PQWord w = np + j;
    uint64_t q;
    if (n1 == d1 && w[dn - 1] == d0) {
      q = ~uint64_t(0);
      LimbsSubMul1(w, dp, dn, q);
      n1 = w[dn - 1];
    } else {
      uint64_t r0;
      q = WordDiv3By2(n1, r0, n1, w[dn - 1], w[dn - 2], d1, d0, v);
      uint64_t cy = dn > 2 ? LimbsSubMul1(w, dp, dn - 2, q) : 0;
      uint64_t cy1 = r0 < cy;
      r0 -= cy;
      cy = n1 < cy1;
      n1 -= cy1;
      w[dn - 2] = r0;
      if (cy) {
        n1 += d1 + LimbsAddN(w, dp, dn - 1);
        q--;
      }
    }
    if (qp) qp[j] = q;
  }
  np[dn - 1] = n1;
  return qh;
}

// Schoolbook division of r (|r| >= |d|) by the normalised d of >= 2 limbs:
// q := r div d (when q is given), r := r mod d, both non-negative.
void DivRemSchool(PBigInt q, PBigInt r, PBigInt d) {
  const int32_t rn = r->Count, dn = d->Count;
  const uint64_t v = WordInvert3By2(d->Limbs[dn - 1], d->Limbs[dn - 2]);
  if (q) {
    const int32_t qn = rn - dn;
    BigIntReserve(q, qn + 1);
    q->Limbs[qn] = DivSchoolLimbs(q->Limbs, r->Limbs, rn, d->Limbs, dn, v);
    q->Count = qn + 1;
    q->Sign = 0;
    DropZeroTop(q);
  } else {
    DivSchoolLimbs(nullptr, r->Limbs, rn, d->Limbs, dn, v);
  }
  r->Count = dn;
  r->Sign = 0;
  DropZeroTop(r);
}

// Magnitude division for |a| > |d| and d of two or more limbs: q := |a| div
// |d| (optional), r := |a| mod |d|, both non-negative. r may be a
// (then a's value is replaced); q, d are distinct from a and r. Picks the
// recursive block division for a long divisor and quotient, else the
// schoolbook division on operands normalised by a left shift.
void DivMagnitudes(PBigInt q, PBigInt r, PBigInt a, PBigInt d) {
  TBigIntTempGuard guard;
  const int32_t an = a->Count, dn = d->Count;
  if (dn >= DivBZThreshold && (int64_t)an - dn >= DivBZThreshold) {
    // The block division reads its operands as non-negative numbers; views
    // of the two magnitudes share their limbs.
    TBigInt av = *a, dv = *d;
    av.Sign = 0;
    dv.Sign = 0;
    if (r == a) {
      PBigInt t;
      BigIntTempGet(t);
      BigIntDivRemBZ(q, t, &av, &dv);
      BigIntSwap(a, t);
    } else {
      BigIntDivRemBZ(q, r, &av, &dv);
    }
    return;
  }
  const uint32_t s = LeadingZeros(d->Limbs[dn - 1]);
  PBigInt dd = d;
  if (s > 0) {
    BigIntTempGet(dd);
    BigIntReserve(dd, dn);
    ShiftUp(dd->Limbs, d->Limbs, dn, s);
    dd->Count = dn;
    dd->Sign = 0;
  }
  BigIntReserve(r, an + 1);
  uint64_t out = ShiftUp(r->Limbs, a->Limbs, an, s);
  r->Limbs[an] = out;
  r->Count = an + (out != 0);
  r->Sign = 0;
  DivRemSchool(q, r, dd);
  if (s > 0 && r->Count > 0) {
    LimbsShr(r->Limbs, r->Limbs, r->Count, s);
    DropZeroTop(r);
  }
}

// a := a + m for the floored results: a non-zero a whose sign differs from m's.
inline void FloorFix(PBigInt a, PBigInt m) {
  if (a->Count != 0 && a->Sign != m->Sign) BigIntAdd(a, m);
}

}  // namespace

uint64_t QuotientEstimate(const uint64_t* top, uint64_t d0, uint64_t d1) {
  const uint64_t u2 = top[0], u1 = top[-1], u0 = top[-2];
  uint64_t qh, rh;
  if (u2 == d1) {
    qh = ~uint64_t(0);
    rh = u1 + d1;
    if (rh < u1) return qh;
  } else {
    asm("divq %4" : "=a"(qh), "=d"(rh) : "0"(u1), "1"(u2), "rm"(d1) : "cc");
  }
  while ((u128)qh * d0 > (((u128)rh << 64) | u0)) {
    qh--;
    uint64_t nr = rh + d1;
    if (nr < rh) break;
    rh = nr;
  }
  return qh;
}

void BigIntDivRemSchool(PBigInt q, PBigInt r, PBigInt d) { DivRemSchool(q, r, d); }

void BigIntModSchool(PBigInt r, PBigInt d) { DivRemSchool(nullptr, r, d); }

void BigIntModNorm(PBigInt r, PBigInt d) {
  int32_t c = BigIntCompareAbs(r, d);
  if (c == 0) {
    SetZero(r);
  } else if (c > 0) {
    if (d->Count == 1) {
      uint64_t w = LimbsMod1(r->Limbs, r->Count, d->Limbs[0]);
      BigIntSetWord(r, w);
    } else {
      DivRemSchool(nullptr, r, d);
    }
  }
}

void BigIntDivMod(PBigInt q, PBigInt r, PBigInt a, PBigInt d) {
  if (d->Count == 0) RaiseError(ModBigInt, 26, 1);
  const int32_t sa = a->Sign, sd = d->Sign;
  if (a->Count == 0) {
    SetZero(q);
    SetZero(r);
    return;
  }
  const int32_t c = BigIntCompareAbs(a, d);
  if (c == 0) {
    BigIntSetOne(q);
    q->Sign = sa ^ sd;
    SetZero(r);
    return;
  }
  if (c < 0) {
    SetZero(q);
    BigIntAssign(r, a);
    return;
  }
  if (d->Count == 1) {
    BigIntAssign(q, a);
    uint64_t w = LimbsDivRem1(q->Limbs, q->Count, d->Limbs[0]);
    if (q->Limbs[q->Count - 1] == 0) q->Count--;
    q->Sign = q->Count > 0 ? (sa ^ sd) : 0;
    BigIntSetWord(r, w);
    if (w != 0) r->Sign = sa;
    return;
  }
  DivMagnitudes(q, r, a, d);
  if (r->Count > 0) r->Sign = sa;
  if (q->Count > 0) q->Sign = sa ^ sd;
}

bool BigIntDivIsExact(PBigInt a, PBigInt b) {
  if (b->Count == 0) RaiseError(ModBigInt, 4, 1);
  if (a->Count == 0) return true;
  const int32_t sa = a->Sign, sb = b->Sign;
  const int32_t c = BigIntCompareAbs(a, b);
  if (c == 0) {
    BigIntSetOne(a);
    a->Sign = sa ^ sb;
    return true;
  }
  if (c < 0) {
    SetZero(a);
    return false;
  }
  if (b->Count == 1) {
    uint64_t w = LimbsDivRem1(a->Limbs, a->Count, b->Limbs[0]);
    if (a->Limbs[a->Count - 1] == 0) a->Count--;
    a->Sign = a->Count > 0 ? (sa ^ sb) : 0;
    return w == 0;
  }
  TBigIntTempGuard guard;
  PBigInt q, r;
  BigIntTempGet2(q, r);
  DivMagnitudes(q, r, a, b);
  BigIntSwap(a, q);
  if (a->Count > 0) a->Sign = sa ^ sb;
  return r->Count == 0;
}

void BigIntMod(PBigInt a, PBigInt m) {
  if (m->Count == 0) RaiseError(ModBigInt, 17, 1);
  const int32_t c = BigIntCompareAbs(a, m);
  if (c == 0) {
    SetZero(a);
    return;
  }
  if (c < 0) {
    FloorFix(a, m);
    return;
  }
  const int32_t sa = a->Sign;
  if (m->Count == 1) {
    uint64_t w = LimbsMod1(a->Limbs, a->Count, m->Limbs[0]);
    BigIntSetWord(a, w);
    if (w != 0) a->Sign = sa;
    FloorFix(a, m);
    return;
  }
  // Reduction by the modulus of the Barrett cache: one reciprocal for the
  // whole job instead of a division.
  if (BarrettCacheHolds(m)) {
    BigIntBarrettReduce(a, BarrettModulus, BarrettMu);
    return;
  }
  DivMagnitudes(nullptr, a, a, m);
  if (a->Count > 0) a->Sign = sa;
  FloorFix(a, m);
}

int64_t BigIntDivModInt(PBigInt a, int64_t d) {
  if (d == 0) RaiseError(ModBigInt, 7, 1);
  if (a->Count == 0) return 0;
  const uint64_t ud = d < 0 ? (uint64_t)0 - (uint64_t)d : (uint64_t)d;
  const uint64_t w = LimbsDivRem1(a->Limbs, a->Count, ud);
  // |remainder| < |d| <= 2^63, so the negated remainder fits a signed word.
  const int64_t rem = a->Sign ? -(int64_t)w : (int64_t)w;
  if (a->Limbs[a->Count - 1] == 0) a->Count--;
  if (a->Count == 0) {
    a->Sign = 0;
  } else if (d < 0) {
    a->Sign ^= 1;
  }
  return rem;
}

void BigIntDivWord(PBigInt a, uint64_t d) {
  if (d == 0) RaiseError(ModBigInt, 8, 1);
  if (a->Count > 1) {
    LimbsDivRem1(a->Limbs, a->Count, d);
    if (a->Limbs[a->Count - 1] == 0) a->Count--;
  } else if (a->Count == 1) {
    a->Limbs[0] /= d;
    if (a->Limbs[0] == 0) SetZero(a);
  }
}

bool BigIntDivWordIsExact(PBigInt a, uint64_t d) {
  if (d == 0) return false;
  if (a->Count == 0) return true;
  const uint64_t w = LimbsDivRem1(a->Limbs, a->Count, d);
  if (a->Limbs[a->Count - 1] == 0) a->Count--;
  if (a->Count == 0) a->Sign = 0;
  return w == 0;
}

void BigIntDivExactWord(PBigInt a, uint64_t d, uint64_t dinv) {
  if (d == 0) RaiseError(ModBigInt, 5, 1);
  if (a->Count == 0 || d == 1) return;
  if ((d & 1) == 0) {
    const uint32_t z = (uint32_t)__builtin_ctzll(d);
    BigIntShr(a, z);
    d >>= z;
    if (d == 1) return;
  }
  if (dinv == 0) dinv = WordInverse2Adic(d);
  if (a->Count == 0) RaiseError(ModBigInt, 5, 2);
  LimbsDivExact1(a->Limbs, a->Count, d, dinv);
  if (a->Limbs[a->Count - 1] == 0) a->Count--;
  if (a->Count == 0) RaiseError(ModBigInt, 5, 2);
}

uint64_t BigIntModWord(PBigInt a, uint64_t w) {
  if (w == 0) RaiseError(ModBigInt, 18, 1);
  if (a->Count == 0) return 0;
  const uint64_t r = LimbsMod1(a->Limbs, a->Count, w);
  return (a->Sign && r > 0) ? w - r : r;
}

int32_t BigIntMod3(PBigInt a) {
  const uint64_t r = LimbsMod3(a->Limbs, a->Count);
  return (int32_t)((a->Sign && r > 0) ? 3 - r : r);
}

}  // namespace kz
