// Divisibility by a word, the Euclidean reduction to a bound and the exact
// remainder by an odd word.
#include "orderworker/word_divisibility.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

// Each limb step subtracts the running carry c from the limb s, multiplies by Inverse to get the
// word l with l*d ≡ s - c mod 2^64, and carries the high word of l*d plus the borrow into the next
// limb.
uint64_t LimbsModExact1Odd(const uint64_t* p, int32_t n, uint64_t d, uint64_t Carry, uint64_t Inverse) {
  uint64_t c = Carry;
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t s = p[i];
    const uint64_t Borrow = s < c ? 1 : 0;
    const uint64_t l = (s - c) * Inverse;
    c = static_cast<uint64_t>((static_cast<unsigned __int128>(l) * d) >> 64) + Borrow;
  }
  return c;
}

bool BigIntDivisibleByWord(PBigInt a, uint64_t d, uint64_t& Cache) {
  if (d == 0) RaiseError(ModBigInt, 6, 1);
  if (a->Count == 0 || d == 1) return true;
  // An odd d uses Cache as the inverse of d itself.
  if ((d & 1) != 0) {
    if (Cache == 0) Cache = WordInverse2Adic(d);
    return LimbsModExact1Odd(a->Limbs, a->Count, d, 0, Cache) == 0;
  }
  // An even d cannot divide an odd a.
  if ((a->Limbs[0] & 1) != 0) return false;
  // The ctz of 0 is undefined, so a zero low limb counts as 64 twos; d has at most 63, so such an
  // a always passes the power-of-two check.
  const int32_t za = a->Limbs[0] == 0 ? 64 : __builtin_ctzll(a->Limbs[0]);
  const int32_t zd = __builtin_ctzll(d);
  const uint64_t Odd = d >> zd;
  // Cache is filled before the early returns so a later exact division can still use it. Example:
  // d = 12 gives zd = 2 and Odd = 3.
  if (Cache == 0) Cache = WordInverse2Adic(Odd);
  if (za < zd) return false;
  if (Odd == 1) return true;
  return LimbsModExact1Odd(a->Limbs, a->Count, Odd, 0, Cache) == 0;
}

void BigIntEuclidToBound(PBigInt a, PBigInt b, PBigInt Bound) {
  TBigIntTempGuard Guard;
  PBigInt NewA, t, u;
  BigIntTempGet3(NewA, t, u);
  int64_t M[4];
  bool Lehmer = true;
  while (BigIntCompareAbs(a, Bound) > 0 && a->Count != 0) {
    // M comes from the leading words; the step is taken only while the new a stays above Bound.
    if (Lehmer && BigIntLehmerStep(M, b, a)) {
      // new a = M3*a + M1*b; new b = M0*b + M2*a.
      BigIntMulInt3(NewA, a, M[3]);
      BigIntMulInt3(t, b, M[1]);
      BigIntAdd(NewA, t);
      if (BigIntCompareAbs(NewA, Bound) <= 0) {
        // Neither a nor b has changed, so the loop retries with plain remainder steps, which stop
        // at the same a as the plain loop.
        Lehmer = false;  // the bound falls inside this step
        continue;
      }
      BigIntMulInt3(u, b, M[0]);
      BigIntMulInt3(t, a, M[2]);
      BigIntAdd3(b, u, t);
      BigIntSwap(a, NewA);
      continue;
    }
    // The plain step leaves the new remainder in a and the previous one in b.
    BigIntMod(b, a);
    BigIntSwap(a, b);
  }
}

}  // namespace kz
