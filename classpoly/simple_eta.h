// Class polynomials of simple eta quotients (eta(tau/p)/eta(tau))^s whose
// prime p does not divide the squarefree kernel d: their coefficients lie in
// the ring of integers Z[omega] of Q(sqrt(D)), with omega = (1 + sqrt(D))/2
// for odd |D| and omega = sqrt(D)/2 for |D| = 4d.
//
// The values are taken at the representatives of an eta system, which meet
// the level conditions of the invariant already. For odd h the whole
// polynomial is built: its complex coefficients are split into coordinates on
// (1, omega), rounded, and mapped modulo N with omega replaced by its image
// modulo N. For even h the factor of genus 0 is built by the genus
// decomposition (genus_poly.h) applied to the complex genus factors.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"
#include "classpoly/class_invariant.h"
#include "classpoly/kz64_bigfloats.h"
#include "classpoly/kz64_quadforms.h"
#include "classpoly/zpoly.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

// z := (eta(tau/p)/eta(tau))^s at tau = (-B + i x)/(2A), with p = Prime1 and
// s = Power of Params; S1..S7 are scratch records (distinct from z).
void SimpleEtaValue(PBigComplex z, PBigFloat x, const TClassInvariantParams& Params, int64_t A,
                    int64_t B, PBigComplex S1, PBigComplex S2, PBigComplex S3, PBigComplex S4,
                    PBigComplex S5, PBigComplex S6, PBigComplex S7);

// w := omega modulo N in [0, N): from the product of the job's prime-
// discriminant roots (a square root of D) when there are any, else from a
// square root of -AbsD modulo N (errors of the square root pass through).
void OmegaModN(PBigInt w, PBigInt N, PBigInt SqrtAux, int64_t AbsD, const TPrimeDiscRoots& JobRec);

// V[j] (records in place) := the value of system entry j, j < Total; an
// entry whose class index k lies before it gets c/conj(V[k]) with
// c = p^(s div 2) (p when s div 2 <= 1). x is sqrt(|D|). With Report set,
// Progress per entry and SubStage -1 at the end.
void SimpleEtaValues(PBigComplex* V, const TEtaSystem& System, PBigFloat x, bool Report);

// Bits for the whole polynomial: the largest size of its coordinates on
// (1, omega) at the starting precision of h, plus a fifth of it (at least
// 128), scaled by PrecisionPercent above 100.
int32_t SimpleEtaPrecision(const TEtaSystem& System, int32_t h);

// P := the class polynomial modulo N, monic of degree h.
void SimpleEtaPolyModN(PZPoly P, const TFormList& List, const TEtaSystem& System, PBigInt N,
                       PBigInt SqrtAux, const TPrimeDiscRoots& JobRec);

// GenusComplexCoefs[0..f-1] (n + 1 existing records each) := the products of
// X - V[j] over the entries of each genus.
void SimpleEtaGenusPolys(const TEtaSystem& System, PBigFloat x, int32_t h, int32_t f, bool Report);

// Bits for the genus route: the largest coordinate size of the scaled
// Walsh-Hadamard sums, plus 0.27 of it (at least 128), scaled by
// PrecisionPercent above 100. Needs the arrays of GenusComplexCoefs.
int32_t SimpleEtaGenusPrecision(const TFormList& List, const TEtaSystem& System, int32_t h,
                                int32_t f);

// P := the monic factor of genus 0 modulo N, of degree h/f.
void SimpleEtaGenusPolyModN(PZPoly P, const TFormList& List, const TEtaSystem& System, PBigInt N,
                            PBigInt SqrtAux, const TPrimeDiscRoots& JobRec);

}  // namespace kz
