/*
 * Finds the witnesses of the classical primality steps. PocklingtonBaseSearch tries the PrimeTable
 * entries in order and keeps the first base a for which a^K − 1 is coprime to N and a^(KQ) ≡ 1 mod
 * N. LucasParameterSearch steps q upward and keeps the first q for which q and P^2 − 4q are both
 * non-residues mod N, LucasHalfCofactorIsUnit accepts, and V_((N+1)/2) is 0 mod N.
 * FindPocklingtonBase and FindLucasParameter run these searches on CurveJob's numbers. Both
 * searches take scratch records under a TBigIntTempGuard and raise a module-0 error on failure.
 */
#include "curveworker/classical_steps.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/classical_bounds.h"
#include "arith/isqrt.h"
#include "arith/jacobi_lucas.h"
#include "arith/prime_table.h"
#include "curveworker/curve_job.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Error codes (module 0) of the two searches.
constexpr int32_t ErrNoPocklingtonBase = 8;
constexpr int32_t ErrLucasParameter = 9;

// The Jacobi search for a non-residue LucasQ checks once, after this many
// candidates, whether N is a perfect square: then it could never end.
constexpr int64_t SquareCheckAfter = 64;

bool IsOne(PBigInt a) { return a->Count == 1 && a->Sign == 0 && a->Limbs[0] == 1; }

}  // namespace

// Every base, 2 included, has to pass both tests: gcd(a^K - 1, N) = 1 and
// a^(N-1) = 1 mod N.
void PocklingtonBaseSearch(PBigInt Base, PBigInt N, PBigInt K, PBigInt Q) {
  TBigIntTempGuard guard;
  PBigInt x, t;
  BigIntTempGet2(x, t);
  for (int32_t i = 1; i <= PocklingtonBaseCount; ++i) {
    int64_t a = PrimeTable[i];
    BigIntSetInt(x, a);
    // x := a^K mod N, and t := a^K − 1, whose gcd with N must be 1.
    BigIntPowMod(x, K, N, PowModChoose);
    BigIntAssign(t, x);
    BigIntDec(t);
    if (!BigIntCoprime(t, N)) continue;
    // Raising a^K to Q gives a^(KQ) mod N without a second power from a.
    BigIntPowMod(x, Q, N, PowModChoose);
    if (IsOne(x)) {
      BigIntSetInt(Base, a);
      return;
    }
  }
  RaiseError(ModMain, ErrNoPocklingtonBase, 1);
}

void LucasParameterSearch(PBigInt LucasQ, PBigInt N, PBigInt K) {
  TBigIntTempGuard guard;
  PBigInt m, P, Qb, v;
  BigIntTempGet2(m, P);
  BigIntTempGet2(Qb, v);
  int64_t q = 1;
  bool squareChecked = false;
  // q keeps its value across tries, so each try resumes at the next candidate.
  for (int32_t tries = 1;; ++tries) {
    if (tries >= LucasParameterTries) RaiseError(ModMain, ErrLucasParameter, 1);
    int64_t run = 0;
    do {
      ++q;
      // For a perfect-square N, no q gives Jacobi −1, so this loop would never end; one
      // exact-square check after 64 steps catches that.
      if (++run == SquareCheckAfter && !squareChecked) {
        squareChecked = true;
        BigIntAssign(v, N);
        if (BigIntSqrtIsExact(v)) RaiseError(ModMain, ErrLucasParameter, 3);
      }
    } while (JacobiIntBigInt(q, N) != -1);
    bool odd = (q & 1) != 0;
    // d is P^2 − 4q: q = 3 gives P = 2 and d = −8; q = 2 gives P = 1 and d = −7.
    int64_t d = odd ? 4 - 4 * q : 1 - 4 * q;
    if (JacobiIntBigInt(d, N) != -1) continue;
    BigIntSetInt(P, odd ? 2 : 1);
    BigIntSetInt(Qb, q);
    if (!LucasHalfCofactorIsUnit(N, K, P, Qb)) continue;
    BigIntAssign(m, N);
    BigIntInc(m);
    // N is odd, so the shift gives (N+1)/2 exactly.
    BigIntShr(m, 1);
    BigIntLucasV(v, m, P, Qb, N);
    if (v->Count != 0) RaiseError(ModMain, ErrLucasParameter, 2);
    BigIntSetInt(LucasQ, q);
    return;
  }
}

void FindPocklingtonBase() {
  PocklingtonBaseSearch(CurveJob.Base, CurveJob.N, CurveJob.K, CurveJob.Q);
}

void FindLucasParameter() { LucasParameterSearch(CurveJob.LucasQ, CurveJob.N, CurveJob.K); }

}  // namespace kz
