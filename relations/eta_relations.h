// j-invariant candidates from a root x modulo N of the class polynomial of an
// eta quotient whose j is tied to x by a modular relation of degree 2 to 10
// in j (error module 20). The relations are those of relation_table.h.
#pragma once
#include "arith/kz64_types.h"
#include "curveworker/shared/root_list.h"
#include "relations/relation_table.h"

namespace kz {

// Simple eta quotient of level p (relation R, degree k in J): x is read
// from Roots[0]; writes StageInfo k and Changed 1, evaluates the relation at
// x and writes all roots of Phi_p(x, J) modulo N into Roots from index 0 (as
// PolyRootsModN leaves them). When there is none, Roots[0] is set to 0, so
// the list is empty. Raises what PolyRootsModN raises.
void JRootsSimpleEta(TRootList& Roots, PBigInt N, PBigInt SqrtAux, const TJRelation& R);

void JRootsSimpleEta11(TRootList& Roots, PBigInt N, PBigInt SqrtAux);
void JRootsSimpleEta17(TRootList& Roots, PBigInt N, PBigInt SqrtAux);
void JRootsSimpleEta19(TRootList& Roots, PBigInt N, PBigInt SqrtAux);
void JRootsSimpleEta29(TRootList& Roots, PBigInt N, PBigInt SqrtAux);
void JRootsSimpleEta31(TRootList& Roots, PBigInt N, PBigInt SqrtAux);
void JRootsSimpleEta37(TRootList& Roots, PBigInt N, PBigInt SqrtAux);
void JRootsSimpleEta41(TRootList& Roots, PBigInt N, PBigInt SqrtAux);
void JRootsSimpleEta43(TRootList& Roots, PBigInt N, PBigInt SqrtAux);
void JRootsSimpleEta61(TRootList& Roots, PBigInt N, PBigInt SqrtAux);
void JRootsSimpleEta73(TRootList& Roots, PBigInt N, PBigInt SqrtAux);
void JRootsSimpleEta97(TRootList& Roots, PBigInt N, PBigInt SqrtAux);
void JRootsSimpleEta109(TRootList& Roots, PBigInt N, PBigInt SqrtAux);

// Double eta quotient (relation R, X^m J^2 + Q(X) J + P(X)): First holds x
// on entry; writes StageInfo 2 and Changed 1, then First := b - r and
// Second := b + r, the two roots of J^2 + (Q(x)/x^m) J + P(x)/x^m modulo N,
// with b in (-N/2, N/2) and r in [0, N). x^m without an inverse modulo N
// raises (20, ErrorNumber, 1) with nothing written; a discriminant that is
// not a square raises (21, 7, 2) with both entries holding b.
void JRootsDoubleEta(PBigInt First, PBigInt Second, PBigInt N, PBigInt SqrtAux,
                     const TJRelation& R, int32_t ErrorNumber);

void JRootsDoubleEta3_3(PBigInt First, PBigInt Second, PBigInt N, PBigInt SqrtAux);   // 54
void JRootsDoubleEta3_5(PBigInt First, PBigInt Second, PBigInt N, PBigInt SqrtAux);   // 45
void JRootsDoubleEta3_7(PBigInt First, PBigInt Second, PBigInt N, PBigInt SqrtAux);   // 42
void JRootsDoubleEta2_13(PBigInt First, PBigInt Second, PBigInt N, PBigInt SqrtAux);  // 52
void JRootsDoubleEta5_7(PBigInt First, PBigInt Second, PBigInt N, PBigInt SqrtAux);   // 35
void JRootsDoubleEta3_13(PBigInt First, PBigInt Second, PBigInt N, PBigInt SqrtAux);  // 39

}  // namespace kz
