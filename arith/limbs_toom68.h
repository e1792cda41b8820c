// Six-way and eight-way Toom-Cook products and squares of equal-length limb
// vectors, for the largest operands (the dispatchers in limbs_mul.h call them
// from 418 / 466 limbs for products and 446 / 546 limbs for squares).
//
// The evaluation points come in pairs +x and -x with x a power of two or its
// reciprocal; the balanced split needs no point at infinity. For an operand of
// N limbs cut into q + 1 pieces of k limbs (the top one of hn limbs):
//   six pieces:   k = 1 + (N - 1) / 6, hn = N - 5k
//   eight pieces: k = 1 + (N - 1) / 8, hn = N - 7k
// The two values of a pair, P(x) and P(-x), are folded by LimbsToomCouple into
// one packed value of 3k + 1 limbs, r = O + E * B^k, O and E being the odd and
// the even part of P shifted right by a few bits; the interpolations solve for
// all packed values at once and add them into the product area.
//
// Nothing here allocates, checks its arguments or raises. dst (2N limbs) is
// also working space while a routine runs, and must not overlap the inputs;
// ws is the scratch area (the dispatchers pass LimbScratch or a heap block of
// 2N + 530 limbs for products, 2N + 610 for squares).
#pragma once
#include "arith/kz64_types.h"

namespace kz {

// dst[0..2N) := a * b by a six-way split; N >= 37 (the dispatch uses 418..465).
void LimbsMulToom6h(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t N);
// dst[0..2N) := a * b by an eight-way split; N >= 65 (the dispatch uses 466 up).
void LimbsMulToom8h(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t N);
// dst[0..2N) := a^2 by a six-way split; N >= 37 (the dispatch uses 446..545).
void LimbsSqrToom6(PQWord dst, const uint64_t* a, PQWord ws, int32_t N);
// dst[0..2N) := a^2 by an eight-way split; N >= 65 (the dispatch uses 546 up).
void LimbsSqrToom8(PQWord dst, const uint64_t* a, PQWord ws, int32_t N);

// Evaluation of a (q + 1 pieces, q = 5 or 7, pieces of k limbs, the top one of
// hn limbs, 1 <= hn <= k) at a pair of points; xp and xm get k + 1 limbs each,
// tp is a work area of k + 1 limbs. Each returns 1 when the value at the
// negative point is negative (LimbsToomEvalPm2: when it is <= 0), else 0.
// xp := A(1), xm := |A(-1)|.
int32_t LimbsToomEvalPm1(PQWord xp, PQWord xm, int32_t q, const uint64_t* a, int32_t k,
                         int32_t hn, PQWord tp);
// xp := A(2), xm := |A(-2)|.
int32_t LimbsToomEvalPm2(PQWord xp, PQWord xm, int32_t q, const uint64_t* a, int32_t k,
                         int32_t hn, PQWord tp);
// xp := A(2^e), xm := |A(-2^e)|; 1 <= e, q * e <= 21.
int32_t LimbsToomEvalPm2Exp(PQWord xp, PQWord xm, int32_t q, const uint64_t* a, int32_t k,
                            int32_t hn, PQWord tp, uint32_t e);
// xp := 2^(qe) A(2^-e), xm := |2^(qe) A(-2^-e)|; 1 <= e, q * e <= 21.
int32_t LimbsToomEvalPm2Rexp(PQWord xp, PQWord xm, int32_t q, const uint64_t* a, int32_t k,
                             int32_t hn, PQWord tp, uint32_t e);

// Folds P(x) (in rp) and |P(-x)| (in np, negative when nsign is non-zero),
// m limbs each, into rp: O := (P(x) - P(-x)) / 2 >> ps, E := (P(x) + P(-x)) / 2
// >> ns (floor shifts), rp[0..m + off) := O + E * B^off. np is destroyed;
// 0 <= ps, ns <= 63; 1 <= off < m.
void LimbsToomCouple(PQWord rp, PQWord np, int32_t m, int32_t nsign, int32_t off, uint32_t ps,
                     uint32_t ns);

// Completes the six-way product in dst. On entry dst[0..2k) = P0, the packed
// values of the pairs 1/4 and 2 are at dst + 3k and dst + 7k, those of 4, 1
// and 1/2 in r1, r3, r5; wsi is a work area; all packed values 3k + 1 limbs.
// t = 2 hn is the length of the top part of the product (dst has 10k + t limbs).
void LimbsToomInterpolate12(PQWord dst, PQWord r1, PQWord r3, PQWord r5, PQWord wsi, int32_t k,
                            int32_t t);
// Completes the eight-way product in dst. On entry dst[0..2k) = P0, the
// packed values of the pairs 1/2, 1 and 4 are at dst + 3k, dst + 7k, dst + 11k,
// those of 8, 2, 1/4 and 1/8 in r1, r3, r5, r7; wsi is a work area of 3k + 1
// limbs; t = 2 hn (dst has 14k + t limbs).
void LimbsToomInterpolate16(PQWord dst, PQWord r1, PQWord r3, PQWord r5, PQWord r7, PQWord wsi,
                            int32_t k, int32_t t);

}  // namespace kz
