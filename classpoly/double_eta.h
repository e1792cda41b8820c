// Class polynomials of the double eta quotients
//   (eta(tau/p1) eta(tau/p2) / (eta(tau) eta(tau/N)))^s,  N = p1 p2,
// the two-prime codes 35, 39, 42, 45, 52 and 54. Their class polynomials
// have integer coefficients: for odd h the whole polynomial is built over Z,
// for even h the factor of genus 0 modulo N by the genus decomposition
// (genus_poly.h), whose Walsh-Hadamard sums are here either real or purely
// imaginary. The values are taken at the representatives of a double eta
// system; an entry that repeats an earlier class takes the conjugate of that
// class's value.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"
#include "classpoly/class_invariant.h"
#include "classpoly/kz64_bigfloats.h"
#include "classpoly/kz64_quadforms.h"
#include "classpoly/zpoly.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

// z := the invariant of Params (Level N, Prime1, Prime2, Power s) at
// tau = (-B + i x)/(2A); S1..S7 are scratch records (distinct from z).
void DoubleEtaValue(PBigComplex z, PBigFloat x, const TClassInvariantParams& Params, int64_t A,
                    int64_t B, PBigComplex S1, PBigComplex S2, PBigComplex S3, PBigComplex S4,
                    PBigComplex S5, PBigComplex S6, PBigComplex S7);

// V[j] (records in place) := the value of system entry j: the conjugate of
// V[k] when its class index k lies before it, real for a self-paired entry.
// With Report set, Progress per entry and SubStage -1 at the end.
void DoubleEtaValues(PBigComplex* V, const TDoubleEtaSystem& System, bool Report);

// Bits for the polynomial over Z: the largest coefficient size at the
// starting precision of h plus 0.27 of it (at least 256), scaled by
// PrecisionPercent above 100.
int32_t DoubleEtaPrecision(const TDoubleEtaSystem& System, int32_t h);

// P := the class polynomial over Z, monic of degree h. Leaves
// BigFloatPrecision at the precision used.
void DoubleEtaClassPolyZ(PZPoly P, const TDoubleEtaSystem& System);

// GenusComplexCoefs[0..f-1] (n + 1 existing records each) := the products of
// X - V[j] over the entries of each genus.
void DoubleEtaGenusPolys(const TDoubleEtaSystem& System, int32_t h, int32_t f, bool Report);

// Bits for the genus route: the largest size of the scaled real or
// imaginary Walsh-Hadamard sums plus 0.57 of it (at least 256), scaled by
// PrecisionPercent above 100. Needs the arrays of GenusComplexCoefs.
int32_t DoubleEtaGenusPrecision(const TFormList& List, const TDoubleEtaSystem& System, int32_t h,
                                int32_t f);

// P := the monic factor of genus 0 modulo N, of degree h/f.
void DoubleEtaGenusPolyModN(PZPoly P, const TFormList& List, const TDoubleEtaSystem& System,
                            PBigInt N, PBigInt SqrtAux, const TPrimeDiscRoots& JobRec);

// Whether the Walsh-Hadamard sum of subfield k is real (else it is purely
// imaginary): the principal and the transformed genus agree on k.
bool DoubleEtaRealCombination(const TDoubleEtaSystem& System, int32_t k);

}  // namespace kz
