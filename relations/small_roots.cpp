// Roots of small polynomials modulo a prime: linear part, equal-degree
// splitting and the quadratic formula.
#include "relations/small_roots.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/jacobi_lucas.h"
#include "arith/sqrtmod.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

void NegHalfMod(PBigInt b, PBigInt c, PBigInt N) {
  BigIntAssign(b, c);
  BigIntNegate(b);
  BigIntHalfMod(b, N);
}

void PolyLinearPart(PZPoly f, PBigInt N) {
  if (f->Degree < 1) return;
  TZPolyHolder g;
  ZPolyAssign(g, f);
  ZPolyDerivative(g);
  for (int32_t i = g->Degree; i >= 0; --i) BigIntMod(g->Coefs[i], N);
  ZPolyNormalize(g);
  // Repeated factors: f / gcd(f, f').
  if (g->Degree > 0) {
    ZPolyGcdMod(g, f, N);
    if (g->Degree > 0) ZPolyDivExactMonic(f, g, N);
  }
  if (f->Degree == 1) return;
  // gcd(f, X^N - X) keeps exactly the distinct linear factors.
  ZPolyPowXMod(g, N, f, N);
  ZPolySubX(g);
  ZPolyReduceCoefs(g, N);
  ZPolyGcdMod(f, g, N);
}

// Roots of X^2 + c1 X + c0 (c0, c1 in [0, N)) by the quadratic formula.
static void SplitQuadratic(TRootList& Roots, int32_t& Index, PZPoly f, PBigInt N,
                           PBigInt SqrtAux) {
  ProgressStageInfo(2);
  ProgressChanged();
  TBigIntTempGuard guard;
  PBigInt b, t;
  BigIntTempGet2(b, t);
  NegHalfMod(b, f->Coefs[1], N);
  PBigInt r0 = Roots[Index];
  BigIntAssign(r0, b);
  BigIntSqr(t, b);
  BigIntSub(t, f->Coefs[0]);
  BigIntMod(t, N);
  switch (BigIntJacobi(t, N)) {
    case 1: {
      BigIntSqrtModP(t, N, SqrtAux);
      BigIntSub3(Roots[Index], b, t);
      BigIntAdd3(Roots[Index + 1], b, t);
      Index += 2;
      break;
    }
    case 0:
      ++Index;  // double root b
      break;
    default:
      CoefSetZero(r0);
      RaiseError(ModRelations, 2, 1);
  }
  ZPolySetOne(f);
}

void PolySplitRoots(TRootList& Roots, int32_t& Index, PZPoly f, PBigInt N, PBigInt SqrtAux,
                    PBigInt a, PBigInt e) {
  const int32_t d = f->Degree;
  if (d <= 0) return;
  if (Index < 0 || Index > RootListSize - d) RaiseError(ModRelations, 1, 2);
  if (d == 1) {
    PBigInt r = Roots[Index];
    BigIntAssign(r, f->Coefs[0]);
    BigIntNegate(r);
    ++Index;
    ZPolySetOne(f);
    return;
  }
  if (d == 2) {
    SplitQuadratic(Roots, Index, f, N, SqrtAux);
    return;
  }
  ProgressStageInfo(d);
  ProgressChanged();
  TZPolyHolder g;
  for (int32_t tries = 0;; ++tries) {
    // The attempt bound only matters for a composite N: for a prime N two
    // distinct roots r, s are separated by the first a at which r + a and
    // s + a differ in quadratic character.
    if (tries >= PolySplitTryLimit) RaiseError(ModRelations, 3, 1);
    ZPolyPowXPlusAMod(g, a, e, f, N);
    ZPolyDecMod(g, N);
    ZPolyGcdMod(g, f, N);
    BigIntInc(a);
    if (g->Degree > 0 && g->Degree < d) break;
  }
  ZPolyDivExactMonic(f, g, N);
  PolySplitRoots(Roots, Index, g, N, SqrtAux, a, e);
  if (f->Degree > 0) PolySplitRoots(Roots, Index, f, N, SqrtAux, a, e);
}

void PolyRootsModN(TRootList& Roots, PZPoly f, PBigInt N, PBigInt SqrtAux) {
  PolyLinearPart(f, N);
  if (f->Degree > RootListSize) RaiseError(ModRelations, 1, 1);
  ZPolyReduceCoefs(f, N);
  if (f->Degree < 0) return;
  TBigIntTempGuard guard;
  PBigInt a, e;
  BigIntTempGet2(a, e);
  BigIntAssign(e, N);
  BigIntDec(e);
  BigIntShr(e, 1);
  BigIntSetOne(a);
  int32_t Index = 0;
  PolySplitRoots(Roots, Index, f, N, SqrtAux, a, e);
}

}  // namespace kz
