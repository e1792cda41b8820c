// The class polynomial of an even class number modulo N by its genus
// decomposition: the factor of the principal genus, of degree h/f, from the
// real quadratic subfields of the genus field.
#pragma once
#include "arith/kz64_types.h"
#include "classpoly/kz64_quadforms.h"
#include "classpoly/zpoly.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

// P := the monic factor of genus 0, of degree h/f, of the class polynomial of
// the list's invariant modulo N. The list carries its genus data and
// subfields; JobRec supplies the square roots of the prime discriminants the
// job file gives.
void GenusClassPolyModN(PZPoly P, TFormList& List, PBigInt N, PBigInt SqrtAux,
                        TPrimeDiscRoots& JobRec);

}  // namespace kz
