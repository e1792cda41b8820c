// The size conditions of the N-1 and N+1 steps.
#include "arith/classical_bounds.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"

namespace kz {

namespace {

// a := a + e for e = -1 or +1.
void AddUnit(PBigInt a, int32_t e) {
  if (e < 0)
    BigIntDec(a);
  else
    BigIntInc(a);
}

}  // namespace

bool IsSplitOf(PBigInt N, int32_t e, PBigInt K, PBigInt Q) {
  if (K->Sign != 0 || K->Count == 0) return false;
  TBigIntTempGuard Guard;
  PBigInt p, m;
  BigIntTempGet2(p, m);
  BigIntMul(p, K, Q);
  BigIntAssign(m, N);
  AddUnit(m, e);
  return BigIntEqual(p, m);
}

bool SquareExceeds(PBigInt q, int32_t e, PBigInt N) {
  TBigIntTempGuard Guard;
  PBigInt s;
  BigIntTempGet(s);
  BigIntAssign(s, q);
  AddUnit(s, e);
  BigIntSqrInPlace(s);
  return BigIntCompare(s, N) > 0;
}

}  // namespace kz
