// Modular relations of the double eta quotients: X^m J^2 + Q(X) J + P(X)
// at x, divided by x^m, is a monic quadratic in J solved by the formula.
#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/sqrtmod.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"
#include "relations/eta_relations.h"
#include "relations/small_roots.h"

namespace kz {

void JRootsDoubleEta(PBigInt First, PBigInt Second, PBigInt N, PBigInt SqrtAux,
                     const TJRelation& R, int32_t ErrorNumber) {
  ProgressStageInfo(2);
  ProgressChanged();
  TBigIntTempGuard guard;
  PBigInt vP, vQ, u;
  BigIntTempGet3(vP, vQ, u);
  BigIntAssign(u, First);
  BigIntMod(u, N);
  {
    TZPolyHolder f;
    JRelationLoadPoly(f, R, 0);
    ZPolyEvalMod(vP, u, N, f);
    JRelationLoadPoly(f, R, 1);
    ZPolyEvalMod(vQ, u, N, f);
  }
  BigIntPowModWord(u, static_cast<uint64_t>(R.LeadPower), N, PowModChoose);
  if (!BigIntModInverse(u, N)) RaiseError(ModRelations, ErrorNumber, 1);
  BigIntMulInPlace(vQ, u);
  BigIntMod(vQ, N);
  BigIntMulInPlace(vP, u);
  BigIntMod(vP, N);
  // J^2 + vQ J + vP: b = -vQ/2, roots b -+ sqrt(b^2 - vP).
  PBigInt b = u;
  NegHalfMod(b, vQ, N);
  BigIntAssign(First, b);
  BigIntAssign(Second, b);
  PBigInt t = vQ;
  BigIntSqr(t, b);
  BigIntSub(t, vP);
  BigIntSqrtModP(t, N, SqrtAux);
  BigIntSub3(First, b, t);
  BigIntAdd3(Second, b, t);
}

// Error numbers of the codes 54, 45, 42, 52, 35 and 39.
#define KZ_DOUBLE_ETA(name, code, err)                                               \
  void JRootsDoubleEta##name(PBigInt First, PBigInt Second, PBigInt N, PBigInt SqrtAux) { \
    JRootsDoubleEta(First, Second, N, SqrtAux, *JRelationDouble(code), err);            \
  }
KZ_DOUBLE_ETA(3_3, 54, 109)
KZ_DOUBLE_ETA(3_5, 45, 115)
KZ_DOUBLE_ETA(3_7, 42, 121)
KZ_DOUBLE_ETA(2_13, 52, 126)
KZ_DOUBLE_ETA(5_7, 35, 135)
KZ_DOUBLE_ETA(3_13, 39, 139)
#undef KZ_DOUBLE_ETA

}  // namespace kz
