// Modular relations of the simple eta quotients of the levels 11 to 109:
// the relation evaluated at x leaves a polynomial of degree k in J whose
// roots modulo N are the candidates.
#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_storage.h"
#include "curveworker/shared/shared_block.h"
#include "relations/eta_relations.h"
#include "relations/small_roots.h"

namespace kz {

void JRootsSimpleEta(TRootList& Roots, PBigInt N, PBigInt SqrtAux, const TJRelation& R) {
  const int32_t k = R.DegreeJ;
  ProgressStageInfo(k);
  ProgressChanged();
  TBigIntTempGuard guard;
  PBigInt v[JRelationMaxPolys];
  BigIntTempGetN(v, k);
  PBigInt xr;
  BigIntTempGet(xr);
  PBigInt x = Roots[0];
  BigIntAssign(xr, x);
  BigIntMod(xr, N);
  TZPolyHolder f;
  for (int32_t i = 0; i < k; ++i) {
    JRelationLoadPoly(f, R, i);
    ZPolyEvalMod(v[i], xr, N, f);
  }
  // Phi(x, J) = -x J^k + sum v_i J^i.
  ZPolySetXPow(f, k);
  BigIntAssign(f->Coefs[k], x);
  BigIntNegate(f->Coefs[k]);
  for (int32_t i = 0; i < k; ++i) BigIntAssign(f->Coefs[i], v[i]);
  ZPolyMakeMonic(f, N);  // x = 0 mod N leaves the constant A_0(0): no root
  // x has served; an entry left holding it would be taken for a j-invariant.
  CoefSetZero(x);
  PolyRootsModN(Roots, f, N, SqrtAux);
}

#define KZ_SIMPLE_ETA(p)                                              \
  void JRootsSimpleEta##p(TRootList& Roots, PBigInt N, PBigInt SqrtAux) { \
    JRootsSimpleEta(Roots, N, SqrtAux, *JRelationSimple(p));          \
  }
KZ_SIMPLE_ETA(11)
KZ_SIMPLE_ETA(17)
KZ_SIMPLE_ETA(19)
KZ_SIMPLE_ETA(29)
KZ_SIMPLE_ETA(31)
KZ_SIMPLE_ETA(37)
KZ_SIMPLE_ETA(41)
KZ_SIMPLE_ETA(43)
KZ_SIMPLE_ETA(61)
KZ_SIMPLE_ETA(73)
KZ_SIMPLE_ETA(97)
KZ_SIMPLE_ETA(109)
#undef KZ_SIMPLE_ETA

}  // namespace kz
