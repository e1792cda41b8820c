// Class polynomials of simple eta quotients whose prime does not divide D:
// coefficients in Z[omega], taken modulo N, over the whole class group or
// for the factor of the principal genus.
#pragma once
#include "arith/kz64_types.h"
#include "classpoly/kz64_quadforms.h"
#include "classpoly/zpoly.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

// P := the class polynomial modulo N, degree h, from the eta system of the
// list.
void SimpleEtaPolyModN(PZPoly P, TFormList& List, TEtaSystem& System, PBigInt N,
                       PBigInt SqrtAux, TPrimeDiscRoots& JobRec);
// P := the factor of genus 0 modulo N, degree h/f.
void SimpleEtaGenusPolyModN(PZPoly P, TFormList& List, TEtaSystem& System, PBigInt N,
                            PBigInt SqrtAux, TPrimeDiscRoots& JobRec);

}  // namespace kz
