// Class polynomials of double eta quotients: over the integers for an odd
// class number, the factor of the principal genus modulo N for an even one.
#pragma once
#include "arith/kz64_types.h"
#include "classpoly/kz64_quadforms.h"
#include "classpoly/zpoly.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

// P := the class polynomial over Z, monic of degree h.
void DoubleEtaClassPolyZ(PZPoly P, TDoubleEtaSystem& System);
// P := the factor of genus 0 modulo N, degree h/f.
void DoubleEtaGenusPolyModN(PZPoly P, TFormList& List, TDoubleEtaSystem& System, PBigInt N,
                            PBigInt SqrtAux, TPrimeDiscRoots& JobRec);

}  // namespace kz
