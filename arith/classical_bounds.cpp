// The conditions of the N-1 and N+1 steps.
#include "arith/classical_bounds.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/jacobi_lucas.h"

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

// A unit, not merely non-zero: a prime p of N that divides V_(K/2) would
// leave the order of alpha/beta modulo p a divisor of K, and the step would
// say nothing of p. Witness search and check ask the same, so a witness the
// search gives is one the check takes.
bool LucasHalfCofactorIsUnit(PBigInt N, PBigInt K, PBigInt P, PBigInt Q) {
  TBigIntTempGuard Guard;
  PBigInt k, V;
  BigIntTempGet2(k, V);
  BigIntShr3(k, K, 1);
  BigIntLucasV(V, k, P, Q, N);
  return BigIntCoprime(V, N);
}

}  // namespace kz
