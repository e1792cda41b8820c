// Limb-vector products and squares: schoolbook, Toom-22 (subtractive
// Karatsuba), Toom-33 and Toom-44 with their squaring twins, the two
// interpolations and the shared scratch area. Products go to dst[0..2n),
// which must not overlap the inputs; the Toom routines also use dst as work
// space while they run. Nothing here checks its arguments.
#pragma once
#include "arith/kz64_types.h"
#include "arith/thresholds.h"

namespace kz {

// Size thresholds (first n of each algorithm): MulToom22Threshold ..
// SqrToom8Threshold in arith/thresholds.h.

// The process-wide work area of the Toom routines. The dispatchers use it
// while 2n + MulScratchExtra (products) or 2n + SqrScratchExtra (squares)
// limbs fit, and a heap block of that size above. Not reentrant.
constexpr int32_t LimbScratchSize = 8192;
constexpr int32_t MulScratchExtra = 530;
constexpr int32_t SqrScratchExtra = 610;
extern uint64_t LimbScratch[LimbScratchSize];

// Work-area limbs the dispatchers need for an n-limb product or square with
// the algorithms currently in the dispatch (0 for the schoolbook sizes).
int32_t LimbsMulScratchSize(int32_t n);
int32_t LimbsSqrScratchSize(int32_t n);

// dst[0..2n) := a * b, n >= 1, a may equal b; dst[0..2n) := a^2, n >= 1.
void LimbsMulN(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n);
void LimbsSqr(PQWord dst, const uint64_t* a, int32_t n);

// Schoolbook: dst[0..an+bn) := a * b, an >= bn >= 1; dst[0..2n) := a^2,
// 1 <= n <= 35 (the square uses a local area of that size).
void LimbsMulBasecase(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t an, int32_t bn);
void LimbsSqrBasecase(PQWord dst, const uint64_t* a, int32_t n);

// Toom products and squares with the work area ws.
void LimbsMulToom22(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n);
void LimbsMulToom33(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n);
void LimbsMulToom44(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n);
void LimbsSqrToom2(PQWord dst, const uint64_t* a, PQWord ws, int32_t n);
void LimbsSqrToom3(PQWord dst, const uint64_t* a, PQWord ws, int32_t n);
void LimbsSqrToom4(PQWord dst, const uint64_t* a, PQWord ws, int32_t n);

// Sub-product choice inside the Toom routines, by the thresholds above and
// capped at the named family: schoolbook, Toom-22, Toom-33, Toom-44 (and for
// squares schoolbook, Toom-2, Toom-3, Toom-4). ws is the work area.
void LimbsMulUpToToom22(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n);
void LimbsMulUpToToom33(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n);
void LimbsMulUpToToom44(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n);
void LimbsSqrUpToToom2(PQWord dst, const uint64_t* a, PQWord ws, int32_t n);
void LimbsSqrUpToToom3(PQWord dst, const uint64_t* a, PQWord ws, int32_t n);
void LimbsSqrUpToToom4(PQWord dst, const uint64_t* a, PQWord ws, int32_t n);

// Evaluations of a four-piece operand a (pieces of k limbs, the top one of
// hn limbs) at +-1 and +-2: xp := A(1) or A(2), xm := |A(-1)| or |A(-2)|,
// k + 1 limbs each; tp is a work area of k + 1 limbs. The result is 1 when
// A(-1) < 0 (resp. A(-2) < 0), else 0.
int32_t LimbsToomEvalDgr3Pm1(PQWord xp, PQWord xm, const uint64_t* a, int32_t k, int32_t hn, PQWord tp);
int32_t LimbsToomEvalDgr3Pm2(PQWord xp, PQWord xm, const uint64_t* a, int32_t k, int32_t hn, PQWord tp);

// Completes a three-way product in c. On entry c[0..2k) = P0, c[2k..4k] = P1,
// c[4k..4k+t) = Pinf except c[4k] (top limb of P1) with Pinf's lowest limb
// in Pinf0; P2 and Pm1 have 2k + 1 limbs, Pm1 = |P(-1)| of sign neg.
void LimbsToomInterpolate5(PQWord c, PQWord P2, PQWord Pm1, int32_t k, int32_t t, bool neg, uint64_t Pinf0);
// Completes a four-way product in r. On entry r[0..2k) = P(0),
// r[2k..4k] = P(1), r[6k..6k+t) = P(inf); w1 = |P(-2)|, w3 = |P(-1)|,
// w4 = P(2), w5 = 64 P(1/2), 2k + 1 limbs each; flags bit 0: P(-2) < 0,
// bit 1: P(-1) < 0; tp holds t + 1 limbs of work space.
void LimbsToomInterpolate7(PQWord r, PQWord w1, PQWord w3, PQWord w4, PQWord w5, PQWord tp, int32_t k, int32_t t, uint32_t flags);

}  // namespace kz
