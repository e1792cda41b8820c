// Interpolations of the Toom-33 (five points) and Toom-44 (seven points)
// products. Values that may turn negative are kept in two's complement over
// their 2k + 1 limbs; only values known to be non-negative are shifted
// right. Carries are propagated only up to the end of the product area.
#include "arith/limbs.h"
#include "arith/limbs_mul.h"

namespace kz {

void LimbsToomInterpolate5(PQWord c, PQWord P2, PQWord Pm1, int32_t k, int32_t t, bool neg, uint64_t Pinf0) {
  int32_t m = 2 * k + 1;
  PQWord P1 = c + 2 * k;
  PQWord Pinf = c + 4 * k;
  int32_t end = 4 * k + t;  // limbs of the product

  // P2 := (P2 - P(-1)) / 3
  if (neg)
    LimbsAddN(P2, Pm1, m);
  else
    LimbsSubN(P2, Pm1, m);
  LimbsDivExactBy3(P2, m);
  // Pm1 := (P1 - P(-1)) / 2
  if (neg)
    LimbsRsh1AddN(Pm1, Pm1, P1, m);
  else
    LimbsRsh1SubN(Pm1, P1, Pm1, m);
  // P1 := P1 - P0
  P1[2 * k] -= LimbsSubN(P1, c, 2 * k);
  // P2 := (P2 - P1) / 2
  LimbsRsh1SubN(P2, P2, P1, m);
  // P1 := P1 - Pm1
  LimbsSubN(P1, Pm1, m);
  // c[k..) += Pm1
  uint64_t cy = LimbsAddN(c + k, Pm1, m);
  LimbsAdd1(c + 3 * k + 1, end - (3 * k + 1), cy);
  // P2 := P2 - 2 Pinf, with Pinf's true lowest limb in place
  uint64_t kept = Pinf[0];
  Pinf[0] = Pinf0;
  uint64_t bw = LimbsSubLsh1N(P2, P2, Pinf, t);
  LimbsSub1(P2 + t, m - t, bw);
  // c[4k..) += high part of P2
  cy = LimbsAddN(c + 4 * k, P2 + k, k + 1);
  LimbsAdd1(c + 5 * k + 1, end - (5 * k + 1), cy);
  // c[2k..2k+t) -= c[4k..4k+t); the borrow goes in after the top limb of P1
  // is back in c[4k]
  bw = LimbsSubN(c + 2 * k, c + 4 * k, t);
  Pinf0 = c[4 * k];
  c[4 * k] = kept;
  LimbsSub1(c + 2 * k + t, end - (2 * k + t), bw);
  // c[k..2k) -= low part of P2; c[3k..4k) += low part of P2
  bw = LimbsSubN(c + k, P2, k);
  LimbsSub1(c + 2 * k, end - 2 * k, bw);
  cy = LimbsAddN(c + 3 * k, P2, k);
  LimbsAdd1(c + 4 * k, end - 4 * k, cy);
  LimbsAdd1(c + 4 * k, end - 4 * k, Pinf0);
}

void LimbsToomInterpolate7(PQWord r, PQWord w1, PQWord w3, PQWord w4, PQWord w5, PQWord tp, int32_t k, int32_t t,
                           uint32_t flags) {
  int32_t m = 2 * k + 1;
  PQWord w0 = r;
  PQWord w2 = r + 2 * k;
  PQWord w6 = r + 6 * k;
  int32_t end = 6 * k + t;

  LimbsAddN(w5, w4, m);
  if (flags & 1)
    LimbsRsh1AddN(w1, w1, w4, m);
  else
    LimbsRsh1SubN(w1, w4, w1, m);
  LimbsSub(w4, w0, m, 2 * k);
  LimbsSubN(w4, w1, m);
  LimbsShr(w4, w4, m, 2);
  tp[t] = LimbsShl(tp, w6, t, 4);
  LimbsSub(w4, tp, m, t + 1);
  if (flags & 2)
    LimbsRsh1AddN(w3, w3, w2, m);
  else
    LimbsRsh1SubN(w3, w2, w3, m);
  LimbsSubN(w2, w3, m);
  LimbsSubMul1(w5, w2, m, 65);
  LimbsSub(w2, w6, m, t);
  LimbsSub(w2, w0, m, 2 * k);
  LimbsAddMul1(w5, w2, m, 45);
  LimbsShr(w5, w5, m, 1);
  LimbsSubN(w4, w2, m);
  LimbsDivExactBy3(w4, m);
  LimbsSubN(w2, w4, m);
  LimbsRSubN(w1, w5, m);
  LimbsSubMul1(w5, w3, m, 8);
  LimbsDivExact1(w5, m, 9, 0x8E38E38E38E38E39ULL);
  LimbsSubN(w3, w5, m);
  // w1 / 15 may be negative; the sum with w5 is 2 c1 >= 0, so the carry out
  // of the addition is dropped before halving.
  LimbsDivExact1(w1, m, 15, 0xEEEEEEEEEEEEEEEFULL);
  LimbsAddN(w1, w5, m);
  LimbsShr(w1, w1, m, 1);
  LimbsSubN(w5, w1, m);

  // Recombination: w1 at k, w3 at 3k, w4 at 4k, w5 at 5k.
  uint64_t cy = LimbsAddN(r + k, w1, m);
  LimbsAdd1(r + 3 * k + 1, k, cy);
  cy = LimbsAddN(r + 3 * k, w3, k);
  LimbsAdd1(w3 + k, k + 1, cy + r[4 * k]);
  cy = LimbsAddN3(r + 4 * k, w3 + k, w4, k);
  LimbsAdd1(w4 + k, k + 1, cy + w3[2 * k]);
  cy = LimbsAddN3(r + 5 * k, w4 + k, w5, k);
  LimbsAdd1(w5 + k, k + 1, cy + w4[2 * k]);
  if (t > k + 1) {
    cy = LimbsAddN(r + 6 * k, w5 + k, k + 1);
    LimbsAdd1(r + 7 * k + 1, end - (7 * k + 1), cy);
  } else {
    LimbsAddN(r + 6 * k, w5 + k, t);
  }
}

}  // namespace kz
