// Six-way and eight-way Toom-Cook products and squares (balanced split, points
// in pairs +x / -x with x = 2^e or 2^-e, no point at infinity).
//
// Notation: an operand of N limbs has q + 1 pieces a0..aq of k limbs, the top
// one of hn limbs. The product P(x) = A(x) B(x) has coefficients c0..c2q of
// about 2k limbs each. For a pair (x, -x) the odd part O and the even part E
// of P, both shifted right so that their lowest unknown coefficient has
// weight 1, are packed as r = O + E * B^k (3k + 1 limbs). With
// d_j = c(2j+1) + c(2j+2) B^k every packed value is the same integer
// combination of the d_j, once P0 = c0 is taken out of E, so one linear solve
// over 3k + 1 limbs gives all d_j; each d_j then lands at offset (2j+1) k.
#include "arith/limbs_toom68.h"

#include "arith/limbs.h"
#include "arith/limbs_mul.h"

namespace kz {

namespace {

// d^-1 mod 2^64 for odd d (Newton iteration, each step doubles the bits).
constexpr uint64_t InverseOdd(uint64_t d) {
  uint64_t x = d;  // correct to 3 bits for odd d
  for (int i = 0; i < 5; ++i) x *= 2 - d * x;
  return x;
}

template <uint64_t D>
struct Odd {
  static_assert(D & 1, "odd divisor");
  static constexpr uint64_t Inv = InverseOdd(D);
  static_assert(D * Inv == 1, "inverse");
};

// p := p / D exactly (two's complement over n limbs).
template <uint64_t D>
inline void DivExact(PQWord p, int32_t n) {
  LimbsDivExact1(p, n, D, Odd<D>::Inv);
}

// p := floor(p / 2^s) / D exactly, the shift logical.
template <uint64_t D>
inline void DivExactShift(PQWord p, int32_t n, uint32_t s) {
  LimbsDivExact1Shift(p, p, n, s, D, Odd<D>::Inv);
}

// After a logical right shift by s of a negative two's-complement value and
// an exact odd division, the top s bits are wrong and the next one is the
// sign: restore them.
inline void FixSign(uint64_t& top, uint32_t s) {
  const uint64_t probe = ~uint64_t(0) << (63 - s);  // top s + 1 bits
  const uint64_t fix = ~uint64_t(0) << (64 - s);    // top s bits
  if (top & probe) top |= fix;
}

// x := (a + b) / 2 where the true sum is known to be non-negative and below
// 2^(64n - 1) while a or b may be negative in two's complement.
inline void HalfSum(PQWord x, const uint64_t* a, const uint64_t* b, int32_t n) {
  LimbsRsh1AddN(x, a, b, n);
  x[n - 1] &= ~uint64_t(0) >> 1;
}

// x := (a - b) / 2 under the same conditions on the true difference.
inline void HalfDiff(PQWord x, const uint64_t* a, const uint64_t* b, int32_t n) {
  LimbsRsh1SubN(x, a, b, n);
  x[n - 1] &= ~uint64_t(0) >> 1;
}

// r[k..3k] -= P0 * 2^j (P0 of 2k limbs, 0 <= j <= 63), modulo B^(3k+1).
void SubP0Mul(PQWord r, const uint64_t* P0, int32_t k, uint32_t j) {
  if (j == 0) {
    LimbsSub(r + k, P0, 2 * k + 1, 2 * k);
  } else {
    const uint64_t bw = LimbsSubMul1(r + k, P0, 2 * k, uint64_t(1) << j);
    r[3 * k] -= bw;
  }
}

// r[k..3k] -= floor(P0 / 2^j), 1 <= j <= 63: the lowest limb of P0 shifted
// right, then 2^(64-j) times P0[1..2k).
void SubP0Shr(PQWord r, const uint64_t* P0, int32_t k, uint32_t j) {
  LimbsSub1(r + k, 2 * k + 1, P0[0] >> j);
  const uint64_t bw = LimbsSubMul1(r + k, P0 + 1, 2 * k - 1, uint64_t(1) << (64 - j));
  LimbsSub1(r + 3 * k - 1, 2, bw);
}

// Takes c0 out of the packed value recip of a reciprocal point (2^jm c0 at
// k) and out of plain, that of the matching point 2^e (floor(c0 / 2^js) at
// k), then forms their sum and difference over 3k + 1 limbs: with sumOut,
// out := recip + plain and recip := recip - plain; else out := recip - plain
// and plain := plain + recip.
void PairSumDiff(PQWord out, PQWord recip, PQWord plain, const uint64_t* P0, int32_t k, uint32_t jm,
                 uint32_t js, bool sumOut) {
  const int32_t n3 = 3 * k + 1;
  SubP0Mul(recip, P0, k, jm);
  SubP0Shr(plain, P0, k, js);
  if (sumOut) {
    LimbsAddN3(out, recip, plain, n3);
    LimbsSubN(recip, plain, n3);
  } else {
    LimbsSubN3(out, recip, plain, n3);
    LimbsAddN(plain, recip, n3);
  }
}

// Adds a solved packed value r (3k + 1 limbs) at dst + off, where
// dst[off + k] is the top limb of the packed value below it (or free space
// when hasLow is false), dst[off + 2k..off + 3k] holds the packed value above
// and the sum stops below dst + off + 5k + 1.
void AddPacked(PQWord dst, int32_t off, const uint64_t* r, int32_t k, bool hasLow) {
  PQWord d = dst + off;
  uint64_t cy = LimbsAddN(d, r, k);
  const uint64_t low = hasLow ? d[k] : 0;
  LimbsCopy(d + k, r + k, k);
  cy = LimbsAdd1(d + k, k, low + cy);
  cy = LimbsAddNC(d + 2 * k, r + 2 * k, k, cy);
  LimbsAdd1(d + 3 * k, 2 * k + 1, r[3 * k] + cy);
}

// Adds the top packed value r at dst + off; the product ends at
// dst + off + k + t and dst[off + k] is the top limb of the value below.
void AddPackedTop(PQWord dst, int32_t off, const uint64_t* r, int32_t k, int32_t t) {
  PQWord d = dst + off;
  const uint64_t cy = LimbsAddN(d, r, k);
  const uint64_t low = d[k];
  LimbsCopy(d + k, r + k, t);
  LimbsAdd1(d + k, t, low + cy);
}

// Square sub-products and sub-squares by the size thresholds; Eight selects
// whether the eight-way split is available (it is not below the six-way one).
template <bool Eight>
void MulPiece(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n) {
  if (n < MulToom6hThreshold)
    LimbsMulUpToToom44(dst, a, b, ws, n);
  else if (!Eight || n < MulToom8hThreshold)
    LimbsMulToom6h(dst, a, b, ws, n);
  else
    LimbsMulToom8h(dst, a, b, ws, n);
}

template <bool Eight>
void SqrPiece(PQWord dst, const uint64_t* a, PQWord ws, int32_t n) {
  if (n < SqrToom6Threshold)
    LimbsSqrUpToToom4(dst, a, ws, n);
  else if (!Eight || n < SqrToom8Threshold)
    LimbsSqrToom6(dst, a, ws, n);
  else
    LimbsSqrToom8(dst, a, ws, n);
}

// E and O are formed in xp and tp (k + 1 limbs); then xm := |E - O| and
// xp := E + O. Returns E < O, or E <= O when zeroNegative.
int32_t FinishEval(PQWord xp, PQWord xm, PQWord tp, int32_t k, bool zeroNegative) {
  const int32_t c = LimbsCmp(xp, tp, k + 1);
  const int32_t neg = zeroNegative ? (c <= 0) : (c < 0);
  if (c < 0)
    LimbsSubN3(xm, tp, xp, k + 1);
  else
    LimbsSubN3(xm, xp, tp, k + 1);
  LimbsAddN(xp, tp, k + 1);
  return neg;
}

// x[0..k] := piece * 2^s (k-limb piece, 1 <= s <= 63).
void SetShifted(PQWord x, const uint64_t* piece, int32_t k, uint32_t s) {
  x[k] = s == 1 ? LimbsShl1(x, piece, k) : LimbsShl(x, piece, k, s);
}

// x[0..k] += piece * 2^s over pn limbs of the piece (pn <= k), s = 0 allowed.
void AddShifted(PQWord x, const uint64_t* piece, int32_t k, int32_t pn, uint32_t s) {
  const uint64_t cy = s == 0 ? LimbsAddN(x, piece, pn) : LimbsAddLshN(x, x, piece, pn, s);
  LimbsAdd1(x + pn, k + 1 - pn, cy);
}

// x (k + 1 limbs) := sum of a[first + 2i] * 2^(shift0 + i * step) over the
// pieces first, first + 2, ... <= q; the top piece (index q) has hn limbs.
// step may be negative; all shifts lie in 0..21, and the first full piece has
// a non-zero shift (true of every point used), so it starts the sum as a
// plain shifted copy.
void ShiftedSum(PQWord x, const uint64_t* a, int32_t q, int32_t k, int32_t hn, int32_t first,
                int32_t shift0, int32_t step) {
  SetShifted(x, a + int64_t(first) * k, k, uint32_t(shift0));
  for (int32_t i = first + 2, s = shift0 + step; i <= q; i += 2, s += step)
    AddShifted(x, a + int64_t(i) * k, k, i == q ? hn : k, uint32_t(s));
}

}  // namespace

int32_t LimbsToomEvalPm1(PQWord xp, PQWord xm, int32_t q, const uint64_t* a, int32_t k,
                         int32_t hn, PQWord tp) {
  // E = a0 + a2 + a4 (+ a6), O = a1 + a3 + a5 (+ a7), the top piece last.
  xp[k] = LimbsAddN3(xp, a, a + 2 * k, k);
  for (int32_t i = 4; i < q; i += 2) xp[k] += LimbsAddN(xp, a + int64_t(i) * k, k);
  tp[k] = LimbsAddN3(tp, a + k, a + 3 * k, k);
  for (int32_t i = 5; i < q; i += 2) tp[k] += LimbsAddN(tp, a + int64_t(i) * k, k);
  tp[k] += LimbsAdd(tp, tp, k, a + int64_t(q) * k, hn);
  return FinishEval(xp, xm, tp, k, false);
}

int32_t LimbsToomEvalPm2(PQWord xp, PQWord xm, int32_t q, const uint64_t* a, int32_t k,
                         int32_t hn, PQWord tp) {
  // E = a0 + 4 (a2 + 4 (a4 (+ 4 a6))) by Horner from the top even piece.
  LimbsCopy(xp, a + int64_t(q - 1) * k, k);
  xp[k] = 0;
  for (int32_t i = q - 3; i >= 0; i -= 2) {
    const uint64_t cy = LimbsAddLsh2N(xp, a + int64_t(i) * k, xp, k);
    xp[k] = 4 * xp[k] + cy;
  }
  // O = 2 (a1 + 4 (a3 + 4 (a5 (+ 4 a7)))): the top piece over its hn limbs
  // first, the next piece's upper limbs taking the carry, doubled at the end.
  const uint64_t* next = a + int64_t(q - 2) * k;
  uint64_t cy = LimbsAddLsh2N(tp, next, a + int64_t(q) * k, hn);
  tp[k] = LimbsCopyAdd1(tp + hn, next + hn, k - hn, cy);
  for (int32_t i = q - 4; i >= 1; i -= 2) {
    cy = LimbsAddLsh2N(tp, a + int64_t(i) * k, tp, k);
    tp[k] = 4 * tp[k] + cy;
  }
  LimbsShl1InPlace(tp, k + 1);
  return FinishEval(xp, xm, tp, k, true);
}

int32_t LimbsToomEvalPm2Exp(PQWord xp, PQWord xm, int32_t q, const uint64_t* a, int32_t k,
                            int32_t hn, PQWord tp, uint32_t e) {
  // E = sum a(2i) 2^(2ie), O = sum a(2i+1) 2^((2i+1)e).
  ShiftedSum(xp, a, q, k, hn, 2, int32_t(2 * e), int32_t(2 * e));
  AddShifted(xp, a, k, k, 0);
  ShiftedSum(tp, a, q, k, hn, 1, int32_t(e), int32_t(2 * e));
  return FinishEval(xp, xm, tp, k, false);
}

int32_t LimbsToomEvalPm2Rexp(PQWord xp, PQWord xm, int32_t q, const uint64_t* a, int32_t k,
                             int32_t hn, PQWord tp, uint32_t e) {
  // Scaled by 2^(qe): E = sum a(2i) 2^((q-2i)e), O = sum a(2i+1) 2^((q-2i-1)e).
  ShiftedSum(xp, a, q, k, hn, 0, int32_t(q * e), -int32_t(2 * e));
  ShiftedSum(tp, a, q, k, hn, 1, int32_t((q - 1) * e), -int32_t(2 * e));
  return FinishEval(xp, xm, tp, k, false);
}

void LimbsToomCouple(PQWord rp, PQWord np, int32_t m, int32_t nsign, int32_t off, uint32_t ps,
                     uint32_t ns) {
  if (nsign)
    LimbsRsh1SubN(np, rp, np, m);  // E = (P(x) - |P(-x)|) / 2
  else
    LimbsRsh1AddN(np, rp, np, m);  // E = (P(x) + P(-x)) / 2
  LimbsSubN(rp, np, m);            // O = P(x) - E
  if (ps > 0) LimbsShr(rp, rp, m, ps);
  if (ns > 0) LimbsShr(np, np, m, ns);
  const uint64_t cy = LimbsAddN(rp + off, np, m - off);
  LimbsCopyAdd1(rp + m, np + m - off, off, cy);
}

void LimbsToomInterpolate12(PQWord dst, PQWord r1, PQWord r3, PQWord r5, PQWord wsi, int32_t k,
                            int32_t t) {
  const int32_t n3 = 3 * k + 1;
  PQWord r4 = dst + 3 * k;
  PQWord r2 = dst + 7 * k;
  const uint64_t* P0 = dst;

  // Take c0 out of the even parts, then form the sums and differences of
  // the reciprocal pairs (4 with 1/4, 2 with 1/2).
  PairSumDiff(wsi, r4, r1, P0, k, 20, 4, true);
  PairSumDiff(r1, r5, r2, P0, k, 10, 2, false);
  SubP0Mul(r3, P0, k, 0);

  LimbsSubMul1(r4, r1, n3, 257);
  DivExactShift<2835>(r4, n3, 2);
  FixSign(r4[3 * k], 2);
  LimbsAddMul1(r1, r4, n3, 60);
  DivExact<255>(r1, n3);
  LimbsSubMul1(r2, r3, n3, 32);
  LimbsSubMul1(wsi, r2, n3, 100);
  LimbsSubMul1(wsi, r3, n3, 512);
  DivExact<42525>(wsi, n3);
  LimbsSubMul1(r2, wsi, n3, 225);
  DivExactShift<9>(r2, n3, 2);
  LimbsSubN(r3, r2, n3);
  HalfDiff(r4, r2, r4, n3);
  LimbsSubN(r2, r4, n3);
  HalfSum(r1, r1, wsi, n3);
  LimbsSubN(r3, wsi, n3);
  LimbsSubN(wsi, r1, n3);

  // d0 = r1 at k, d1 = r4 at 3k (in place), d2 = r3 at 5k, d3 = r2 at 7k (in
  // place), d4 = wsi at 9k.
  AddPacked(dst, k, r1, k, false);
  AddPacked(dst, 5 * k, r3, k, true);
  AddPackedTop(dst, 9 * k, wsi, k, t);
}

void LimbsToomInterpolate16(PQWord dst, PQWord r1, PQWord r3, PQWord r5, PQWord r7, PQWord wsi,
                            int32_t k, int32_t t) {
  const int32_t n3 = 3 * k + 1;
  PQWord r6 = dst + 3 * k;
  PQWord r4 = dst + 7 * k;
  PQWord r2 = dst + 11 * k;
  const uint64_t* P0 = dst;

  // Take c0 out of the even parts, then form the sums and differences of
  // the reciprocal pairs (4 with 1/4, 2 with 1/2, 8 with 1/8).
  PairSumDiff(wsi, r5, r2, P0, k, 28, 4, false);
  PairSumDiff(r5, r6, r3, P0, k, 14, 2, true);
  PairSumDiff(r3, r7, r1, P0, k, 42, 6, false);
  SubP0Mul(r4, P0, k, 0);

  LimbsSubMul1(wsi, r6, n3, 1028);
  LimbsSubMul1(r3, wsi, n3, 1300);
  LimbsSubMul1(r3, r6, n3, 1052688);
  DivExact<48070897875>(r3, n3);
  LimbsSubMul1(wsi, r3, n3, 12567555);
  DivExactShift<2835>(wsi, n3, 6);
  FixSign(wsi[3 * k], 6);
  LimbsSubMul1(r6, r3, n3, 4095);
  LimbsAddMul1(r6, wsi, n3, 240);
  DivExactShift<255>(r6, n3, 2);
  FixSign(r6[3 * k], 2);
  LimbsSubMul1(r5, r4, n3, 128);
  LimbsSubMul1(r2, r4, n3, 8192);
  LimbsSubMul1(r2, r5, n3, 400);
  LimbsSubMul1(r1, r4, n3, 524288);
  LimbsSubMul1(r1, r2, n3, 1428);
  LimbsSubMul1(r1, r5, n3, 112896);
  DivExact<46591793325>(r1, n3);
  LimbsSubMul1(r2, r1, n3, 15181425);
  DivExactShift<42525>(r2, n3, 4);
  LimbsSubMul1(r5, r1, n3, 3969);
  LimbsSubMul1(r5, r2, n3, 900);
  DivExactShift<9>(r5, n3, 4);
  LimbsSubN(r4, r1, n3);
  LimbsSubN(r4, r5, n3);
  LimbsSubN(r4, r2, n3);
  HalfSum(r6, r6, r2, n3);
  LimbsSubN(r2, r6, n3);
  HalfDiff(wsi, r5, wsi, n3);
  LimbsSubN(r5, wsi, n3);
  HalfSum(r3, r3, r1, n3);
  LimbsSubN(r1, r3, n3);

  // d0 = r3 at k, d1 = r6 at 3k, d2 = wsi at 5k, d3 = r4 at 7k, d4 = r5 at
  // 9k, d5 = r2 at 11k, d6 = r1 at 13k.
  AddPacked(dst, k, r3, k, false);
  AddPacked(dst, 5 * k, wsi, k, true);
  AddPacked(dst, 9 * k, r5, k, true);
  AddPackedTop(dst, 13 * k, r1, k, t);
}

namespace {

// One evaluation pair of the tables below.
enum class Eval : uint8_t { Pm1, Pm2, Pm2Exp, Pm2Rexp };
struct TPair {
  Eval How;
  uint8_t E;      // exponent of the point for Pm2Exp / Pm2Rexp
  uint8_t Place;  // index into the places of the packed values
  uint8_t Ps, Ns; // shifts of the odd and the even part
};

int32_t EvalAt(const TPair& p, PQWord xp, PQWord xm, int32_t q, const uint64_t* a, int32_t k,
               int32_t hn, PQWord tp) {
  switch (p.How) {
    case Eval::Pm1: return LimbsToomEvalPm1(xp, xm, q, a, k, hn, tp);
    case Eval::Pm2: return LimbsToomEvalPm2(xp, xm, q, a, k, hn, tp);
    case Eval::Pm2Exp: return LimbsToomEvalPm2Exp(xp, xm, q, a, k, hn, tp, p.E);
    case Eval::Pm2Rexp: break;
  }
  return LimbsToomEvalPm2Rexp(xp, xm, q, a, k, hn, tp, p.E);
}

// Places: 1..5 (six-way) or 1..7 (eight-way) name r1..r7.
constexpr TPair Pairs6[5] = {
    {Eval::Pm2Rexp, 1, 5, 1, 0},  // 1/2
    {Eval::Pm1, 0, 3, 0, 0},      // 1
    {Eval::Pm2Exp, 2, 1, 2, 4},   // 4
    {Eval::Pm2Rexp, 2, 4, 2, 0},  // 1/4
    {Eval::Pm2, 1, 2, 1, 2},      // 2
};
constexpr TPair Pairs8[7] = {
    {Eval::Pm2Rexp, 3, 7, 3, 0},  // 1/8
    {Eval::Pm2Rexp, 2, 5, 2, 0},  // 1/4
    {Eval::Pm2, 1, 3, 1, 2},      // 2
    {Eval::Pm2Exp, 3, 1, 3, 6},   // 8
    {Eval::Pm2Rexp, 1, 6, 1, 0},  // 1/2
    {Eval::Pm1, 0, 4, 0, 0},      // 1
    {Eval::Pm2Exp, 2, 2, 2, 4},   // 4
};

// The work places of one split: the packed values r1..r7 (index 1..7), the
// evaluated operands, the interpolation area and the sub-product scratch.
struct TLayout {
  PQWord R[8];
  PQWord AM, BM, AP, BP, Wsi, Wse;
};

// Six pieces: r5, r3, r1 at the bottom of ws, r4 and r2 inside dst.
TLayout Layout6(PQWord dst, PQWord ws, int32_t k) {
  TLayout L{};
  L.R[5] = ws;
  L.R[3] = ws + 3 * k + 1;
  L.R[1] = ws + 6 * k + 2;
  L.R[4] = dst + 3 * k;
  L.R[2] = dst + 7 * k;
  L.AM = dst + 7 * k;
  L.BM = dst + 8 * k + 1;
  L.AP = dst + 9 * k + 2;
  L.BP = L.Wsi = ws + 9 * k + 3;
  L.Wse = ws + 10 * k + 4;
  return L;
}

// Eight pieces: r7, r5, r3, r1 at the bottom of ws, r6, r4, r2 inside dst.
TLayout Layout8(PQWord dst, PQWord ws, int32_t k) {
  TLayout L{};
  L.R[7] = ws;
  L.R[5] = ws + 3 * k + 1;
  L.R[3] = ws + 6 * k + 2;
  L.R[1] = ws + 9 * k + 3;
  L.R[6] = dst + 3 * k;
  L.R[4] = dst + 7 * k;
  L.R[2] = dst + 11 * k;
  L.AM = dst + 11 * k;
  L.BM = dst + 12 * k + 1;
  L.AP = dst + 13 * k + 2;
  L.BP = L.Wsi = ws + 12 * k + 4;
  L.Wse = ws + 13 * k + 5;
  return L;
}

// The common body of the four routines: q = 5 or 7, b == nullptr squares.
// Each pair: evaluate, P(-x) into dst[0..2k+2), P(x) into its place, fold.
// The last pair's place overlaps AM and BM (not AP), which is safe since
// P(-x) is formed first. Then P0 and the interpolation.
template <int32_t Q, bool Square>
void ToomHigh(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t N) {
  constexpr bool Eight = Q == 7;
  const int32_t k = 1 + (N - 1) / (Q + 1);
  const int32_t hn = N - Q * k;
  const TLayout L = Eight ? Layout8(dst, ws, k) : Layout6(dst, ws, k);
  const TPair* pairs = Eight ? Pairs8 : Pairs6;
  constexpr int32_t nPairs = Q;
  const int32_t m = 2 * k + 1;

  for (int32_t i = 0; i < nPairs; ++i) {
    const TPair& p = pairs[i];
    PQWord place = L.R[p.Place];
    int32_t sign = EvalAt(p, L.AP, L.AM, Q, a, k, hn, dst);
    if constexpr (Square) {
      // Without B's values the area of BP is free: the sub-squares work
      // from wsi on.
      SqrPiece<Eight>(dst, L.AM, L.Wsi, k + 1);
      SqrPiece<Eight>(place, L.AP, L.Wsi, k + 1);
      sign = 0;
    } else {
      sign ^= EvalAt(p, L.BP, L.BM, Q, b, k, hn, dst);
      MulPiece<Eight>(dst, L.AM, L.BM, L.Wse, k + 1);
      MulPiece<Eight>(place, L.AP, L.BP, L.Wse, k + 1);
    }
    LimbsToomCouple(place, dst, m, sign, k, p.Ps, p.Ns);
  }

  if constexpr (Square)
    SqrPiece<Eight>(dst, a, L.Wsi, k);
  else
    MulPiece<Eight>(dst, a, b, L.Wsi, k);

  if constexpr (Eight)
    LimbsToomInterpolate16(dst, L.R[1], L.R[3], L.R[5], L.R[7], L.Wsi, k, 2 * hn);
  else
    LimbsToomInterpolate12(dst, L.R[1], L.R[3], L.R[5], L.Wsi, k, 2 * hn);
}

}  // namespace

void LimbsMulToom6h(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t N) {
  ToomHigh<5, false>(dst, a, b, ws, N);
}

void LimbsMulToom8h(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t N) {
  ToomHigh<7, false>(dst, a, b, ws, N);
}

void LimbsSqrToom6(PQWord dst, const uint64_t* a, PQWord ws, int32_t N) {
  ToomHigh<5, true>(dst, a, nullptr, ws, N);
}

void LimbsSqrToom8(PQWord dst, const uint64_t* a, PQWord ws, int32_t N) {
  ToomHigh<7, true>(dst, a, nullptr, ws, N);
}

}  // namespace kz
