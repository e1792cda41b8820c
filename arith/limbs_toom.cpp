// Toom-22 (subtractive Karatsuba), Toom-33 and Toom-44 products and their
// squaring twins, with the evaluations of a four-piece operand at +-1, +-2.
// Points: Toom-22 0, -1, inf; Toom-33 0, 1, -1, 2, inf; Toom-44 0, 1, -1,
// 2, -2, 1/2, inf. Values at negative points are kept as magnitudes with a
// sign flag. Each routine uses the front of ws and hands the rest to its
// sub-products.
#include "arith/limbs.h"
#include "arith/limbs_mul.h"

namespace kz {

// ---------------------------------------------------------------------------
// Toom-22

namespace {

// dst[0..k) := |x0 - x1| where x0 = x[0..k), x1 = x[k..k+s), s = k or k - 1;
// returns true when x0 < x1.
bool AbsDiffHalves(PQWord dst, const uint64_t* x, int32_t k, int32_t s) {
  const uint64_t* x0 = x;
  const uint64_t* x1 = x + k;
  if (s == k) {
    if (LimbsCmp(x0, x1, k) < 0) {
      LimbsSubN3(dst, x1, x0, k);
      return true;
    }
    LimbsSubN3(dst, x0, x1, k);
    return false;
  }
  if (x0[s] == 0 && LimbsCmp(x0, x1, s) < 0) {
    LimbsSubN3(dst, x1, x0, s);
    dst[s] = 0;
    return true;
  }
  uint64_t bw = LimbsSubN3(dst, x0, x1, s);
  dst[s] = x0[s] - bw;
  return false;
}

// The common recombination of Toom-22: dst holds P0 in [0, 2k) and Pinf in
// [2k, 2k + 2s); adds P0 + Pinf -/+ Pm1 at k.
void Toom22Combine(PQWord dst, const uint64_t* pm1, int32_t k, int32_t s, bool add) {
  int32_t top = 2 * s;  // limbs from dst + 2k to the end
  uint64_t c1 = LimbsAddN(dst + 2 * k, dst + k, k);              // H := P0hi + Pinflo
  uint64_t c2 = c1 + LimbsAddN3(dst + k, dst + 2 * k, dst, k);   // P0lo + H
  c1 += LimbsAdd(dst + 2 * k, dst + 2 * k, k, dst + 3 * k, top - k);  // H + Pinfhi
  int64_t cc = (int64_t)c1;
  if (add)
    cc += (int64_t)LimbsAddN(dst + k, pm1, 2 * k);
  else
    cc -= (int64_t)LimbsSubN(dst + k, pm1, 2 * k);
  LimbsAdd1(dst + 2 * k, top, c2);
  if (cc < 0)
    LimbsSub1(dst + 3 * k, top - k, 1);
  else
    LimbsAdd1(dst + 3 * k, top - k, (uint64_t)cc);
}

}  // namespace

void LimbsMulToom22(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n) {
  int32_t k = n - n / 2;
  int32_t s = n - k;
  bool neg = AbsDiffHalves(dst, a, k, s);
  neg ^= AbsDiffHalves(dst + k, b, k, s);
  PQWord pm1 = ws;
  PQWord sub = ws + 2 * k;
  LimbsMulUpToToom22(pm1, dst, dst + k, sub, k);
  LimbsMulUpToToom22(dst + 2 * k, a + k, b + k, sub, s);
  LimbsMulUpToToom22(dst, a, b, sub, k);
  Toom22Combine(dst, pm1, k, s, neg);
}

void LimbsSqrToom2(PQWord dst, const uint64_t* a, PQWord ws, int32_t n) {
  int32_t k = n - n / 2;
  int32_t s = n - k;
  AbsDiffHalves(dst, a, k, s);
  PQWord pm1 = ws;
  PQWord sub = ws + 2 * k;
  LimbsSqrUpToToom2(pm1, dst, sub, k);
  LimbsSqrUpToToom2(dst + 2 * k, a + k, sub, s);
  LimbsSqrUpToToom2(dst, a, sub, k);
  Toom22Combine(dst, pm1, k, s, false);
}

// ---------------------------------------------------------------------------
// Toom-33

namespace {

// For x = x0 + x1 B^k + x2 B^2k (x2 of s limbs): g := x0 + x2 into gp[0..k)
// with its carry returned; sm1 := |g - x1| into sm1[0..k] (top limb
// included); returns true in *neg when g < x1.
uint64_t Toom33EvalPm1(PQWord gp, PQWord sm1, const uint64_t* x, int32_t k, int32_t s, bool* neg) {
  const uint64_t* x0 = x;
  const uint64_t* x1 = x + k;
  const uint64_t* x2 = x + 2 * k;
  uint64_t e = LimbsAdd(gp, x0, k, x2, s);
  if (e == 0 && LimbsCmp(gp, x1, k) < 0) {
    LimbsSubN3(sm1, x1, gp, k);
    sm1[k] = 0;
    *neg = true;
  } else {
    sm1[k] = e - LimbsSubN3(sm1, gp, x1, k);
    *neg = false;
  }
  return e;
}

// p[0..k] (holding x(1) = x0 + x1 + x2) := x(2) = x0 + 2 x1 + 4 x2, as
// 2 (x(1) + x2) - x0.
void Toom33EvalP2FromP1(PQWord p, const uint64_t* x, int32_t k, int32_t s) {
  const uint64_t* x0 = x;
  const uint64_t* x2 = x + 2 * k;
  uint64_t cy = LimbsAddN(p, x2, s);
  LimbsAdd1(p + s, k + 1 - s, cy);
  LimbsShl1InPlace(p, k + 1);
  p[k] -= LimbsSubN(p, x0, k);
}

// Product of two evaluated values of k + 1 limbs into r[0..2k+1]: a k-limb
// product (with r[2k] := 0) when both top limbs are zero.
void MulEvaluated33(PQWord r, const uint64_t* x, const uint64_t* y, PQWord ws, int32_t k) {
  if (x[k] == 0 && y[k] == 0) {
    LimbsMulUpToToom33(r, x, y, ws, k);
    r[2 * k] = 0;
  } else {
    LimbsMulUpToToom33(r, x, y, ws, k + 1);
  }
}

}  // namespace

void LimbsMulToom33(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n) {
  int32_t k = (n + 2) / 3;
  int32_t s = n - 2 * k;
  PQWord as1 = dst;               // [0..k]
  PQWord asm1 = dst + 2 * k;      // [2k..3k]
  PQWord bsm1 = dst + 3 * k + 1;  // [3k+1..4k+1]
  PQWord bs1 = dst + 4 * k + 2;   // [4k+2..5k+2]
  PQWord pm1 = ws;                // 2k + 1 limbs
  PQWord p2 = ws + 2 * k + 1;     // 2k + 1 limbs
  PQWord sub = ws + 4 * k + 3;

  bool nega, negb;
  uint64_t e = Toom33EvalPm1(as1, asm1, a, k, s, &nega);
  as1[k] = e + LimbsAddN(as1, a + k, k);
  e = Toom33EvalPm1(bs1, bsm1, b, k, s, &negb);
  bs1[k] = e + LimbsAddN(bs1, b + k, k);
  bool neg = nega ^ negb;

  MulEvaluated33(pm1, asm1, bsm1, sub, k);
  MulEvaluated33(dst + 2 * k, as1, bs1, sub, k);  // P1 in [2k..4k]

  Toom33EvalP2FromP1(as1, a, k, s);
  Toom33EvalP2FromP1(bs1, b, k, s);
  LimbsMulUpToToom33(p2, as1, bs1, sub, k + 1);

  LimbsMulUpToToom33(dst, a, b, sub, k);  // P0
  uint64_t p1top = dst[4 * k];
  LimbsMulUpToToom33(dst + 4 * k, a + 2 * k, b + 2 * k, sub, s);  // Pinf
  uint64_t pinf0 = dst[4 * k];
  dst[4 * k] = p1top;
  LimbsToomInterpolate5(dst, p2, pm1, k, 2 * s, neg, pinf0);
}

void LimbsSqrToom3(PQWord dst, const uint64_t* a, PQWord ws, int32_t n) {
  int32_t k = (n + 2) / 3;
  int32_t s = n - 2 * k;
  const uint64_t* a0 = a;
  const uint64_t* a1 = a + k;
  const uint64_t* a2 = a + 2 * k;
  PQWord g = ws;                   // [0..k)
  PQWord asm1 = ws + 2 * k + 2;    // [2k+2..3k+2]
  PQWord as1 = ws + 4 * k + 4;     // [4k+4..5k+4]
  PQWord as2 = dst + k + 1;        // [k+1..2k+1]
  PQWord pm1 = ws;
  PQWord p2 = ws + 2 * k + 1;
  PQWord sub = ws + 5 * k + 5;

  bool unused;
  uint64_t c = Toom33EvalPm1(g, asm1, a, k, s, &unused);
  as1[k] = c + LimbsAddN3(as1, g, a1, k);

  // as2 := a0 + 2 (a1 + 2 a2)
  uint64_t cy = LimbsAddLsh1N(as2, a1, a2, s);
  if (s < k) cy = LimbsCopyAdd1(as2 + s, a1 + s, k - s, cy);
  uint64_t cy2 = LimbsAddLsh1N(as2, a0, as2, k);
  as2[k] = 2 * cy + cy2;

  LimbsSqrUpToToom3(pm1, asm1, sub, k + 1);
  LimbsSqrUpToToom3(p2, as2, sub, k + 1);

  LimbsSqrUpToToom3(dst + 4 * k, a2, sub, s);  // Pinf
  uint64_t pinf0 = dst[4 * k];
  uint64_t kept = dst[4 * k + 1];
  LimbsSqrUpToToom3(dst + 2 * k, as1, sub, k + 1);  // P1 in [2k..4k+1]
  dst[4 * k + 1] = kept;

  LimbsSqrUpToToom3(dst, a0, sub, k);  // P0
  LimbsToomInterpolate5(dst, p2, pm1, k, 2 * s, false, pinf0);
}

// ---------------------------------------------------------------------------
// Toom-44

int32_t LimbsToomEvalDgr3Pm1(PQWord xp, PQWord xm, const uint64_t* a, int32_t k, int32_t hn, PQWord tp) {
  xp[k] = LimbsAddN3(xp, a, a + 2 * k, k);
  tp[k] = LimbsAdd(tp, a + k, k, a + 3 * k, hn);
  int32_t neg = LimbsCmp(xp, tp, k + 1) < 0 ? 1 : 0;
  if (neg)
    LimbsSubN3(xm, tp, xp, k + 1);
  else
    LimbsSubN3(xm, xp, tp, k + 1);
  LimbsAddN(xp, tp, k + 1);
  return neg;
}

int32_t LimbsToomEvalDgr3Pm2(PQWord xp, PQWord xm, const uint64_t* a, int32_t k, int32_t hn, PQWord tp) {
  // xp := a0 + 4 a2; tp := 2 (a1 + 4 a3)
  xp[k] = LimbsAddLsh2N(xp, a, a + 2 * k, k);
  uint64_t cy = LimbsAddLsh2N(tp, a + k, a + 3 * k, hn);
  if (hn < k) cy = LimbsCopyAdd1(tp + hn, a + k + hn, k - hn, cy);
  tp[k] = cy;
  LimbsShl1InPlace(tp, k + 1);
  int32_t neg = LimbsCmp(xp, tp, k + 1) < 0 ? 1 : 0;
  if (neg)
    LimbsSubN3(xm, tp, xp, k + 1);
  else
    LimbsSubN3(xm, xp, tp, k + 1);
  LimbsAddN(xp, tp, k + 1);
  return neg;
}

namespace {

// xp[0..k] := 8 x0 + 4 x1 + 2 x2 + x3 (x3 of hn limbs).
void Toom44EvalHalf(PQWord xp, const uint64_t* x, int32_t k, int32_t hn) {
  uint64_t cy = LimbsAddLsh1N(xp, x + k, x, k);
  cy = 2 * cy + LimbsAddLsh1N(xp, x + 2 * k, xp, k);
  if (hn == k) {
    cy = 2 * cy + LimbsAddLsh1N(xp, x + 3 * k, xp, k);
  } else {
    uint64_t low = LimbsAddLsh1N(xp, x + 3 * k, xp, hn);
    uint64_t out = LimbsShl1InPlace(xp + hn, k - hn);
    cy = 2 * cy + out + LimbsAdd1(xp + hn, k - hn, low);
  }
  xp[k] = cy;
}

}  // namespace

void LimbsMulToom44(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n) {
  int32_t k = (n + 3) / 4;
  int32_t s = n - 3 * k;
  PQWord apx = dst;               // [0..k]
  PQWord amx = dst + k + 1;       // [k+1..2k+1]
  PQWord bmx = dst + 2 * k + 2;   // [2k+2..3k+2]
  PQWord bpx = dst + 4 * k + 2;   // [4k+2..5k+2]
  PQWord p2 = ws;                 // [0..2k]
  PQWord pm2 = ws + 2 * k + 1;    // [2k+1..4k+1]
  PQWord ph = ws + 4 * k + 2;     // [4k+2..6k+2]
  PQWord pm1 = ws + 6 * k + 3;    // [6k+3..8k+3]
  PQWord tp = ws + 8 * k + 5;

  uint32_t flags = (uint32_t)(LimbsToomEvalDgr3Pm2(apx, amx, a, k, s, tp) ^ LimbsToomEvalDgr3Pm2(bpx, bmx, b, k, s, tp));
  LimbsMulUpToToom44(p2, apx, bpx, tp, k + 1);
  LimbsMulUpToToom44(pm2, amx, bmx, tp, k + 1);

  Toom44EvalHalf(apx, a, k, s);
  Toom44EvalHalf(bpx, b, k, s);
  LimbsMulUpToToom44(ph, apx, bpx, tp, k + 1);

  flags |= (uint32_t)(LimbsToomEvalDgr3Pm1(apx, amx, a, k, s, tp) ^ LimbsToomEvalDgr3Pm1(bpx, bmx, b, k, s, tp)) << 1;
  LimbsMulUpToToom44(pm1, amx, bmx, tp, k + 1);
  LimbsMulUpToToom44(dst + 2 * k, apx, bpx, tp, k + 1);  // P1

  LimbsMulUpToToom44(dst, a, b, tp, k);                              // P0
  LimbsMulUpToToom44(dst + 6 * k, a + 3 * k, b + 3 * k, tp, s);      // Pinf
  LimbsToomInterpolate7(dst, pm2, pm1, p2, ph, tp, k, 2 * s, flags);
}

void LimbsSqrToom4(PQWord dst, const uint64_t* a, PQWord ws, int32_t n) {
  int32_t k = (n + 3) / 4;
  int32_t s = n - 3 * k;
  PQWord apx = dst;               // [0..k]
  PQWord amx = dst + 4 * k + 2;   // [4k+2..5k+2]
  PQWord p2 = ws;
  PQWord pm2 = ws + 2 * k + 1;
  PQWord ph = ws + 4 * k + 2;
  PQWord pm1 = ws + 6 * k + 3;
  PQWord tp = ws + 8 * k + 5;

  LimbsToomEvalDgr3Pm2(apx, amx, a, k, s, tp);
  LimbsSqrUpToToom4(p2, apx, tp, k + 1);
  LimbsSqrUpToToom4(pm2, amx, tp, k + 1);

  Toom44EvalHalf(apx, a, k, s);
  LimbsSqrUpToToom4(ph, apx, tp, k + 1);

  LimbsToomEvalDgr3Pm1(apx, amx, a, k, s, tp);
  LimbsSqrUpToToom4(dst + 2 * k, apx, tp, k + 1);  // P1 (apx is below it)
  LimbsSqrUpToToom4(pm1, amx, tp, k + 1);

  LimbsSqrUpToToom4(dst, a, tp, k);                          // P0
  LimbsSqrUpToToom4(dst + 6 * k, a + 3 * k, tp, s);          // Pinf
  LimbsToomInterpolate7(dst, pm2, pm1, p2, ph, tp, k, 2 * s, 0);
}

}  // namespace kz
