// The probable-prime test of the workers (strong base 2 and a Lucas test with
// Q = 1) and the perfect-square test.
#include "arith/probable_prime.h"

#include <array>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/isqrt.h"
#include "arith/limbs.h"
#include "arith/limbs_mod1.h"
#include "arith/thresholds.h"

namespace kz {

namespace {

constexpr std::array<uint8_t, 15> SmallOddPrimes = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53};

// Bit r of QuadResidues[i] is set when r is a square modulo SmallOddPrimes[i].
constexpr std::array<uint64_t, 15> MakeQuadResidues() {
  std::array<uint64_t, 15> T{};
  for (size_t i = 0; i < SmallOddPrimes.size(); ++i) {
    const uint64_t p = SmallOddPrimes[i];
    for (uint64_t x = 0; x < p; ++x) T[i] |= uint64_t(1) << (x * x % p);
  }
  return T;
}
constexpr std::array<uint64_t, 15> QuadResidues = MakeQuadResidues();

// Squares modulo 256.
constexpr std::array<uint64_t, 4> MakeSquaresMod256() {
  std::array<uint64_t, 4> T{};
  for (uint64_t x = 0; x < 256; ++x) {
    const uint64_t s = x * x % 256;
    T[s / 64] |= uint64_t(1) << (s % 64);
  }
  return T;
}
constexpr std::array<uint64_t, 4> SquaresMod256 = MakeSquaresMod256();

static_assert([] {
  uint64_t M = 1;
  for (uint8_t p : SmallOddPrimes) M *= p;
  return M == SmallOddPrimorial;
}());

// a := a - w mod n for a in [0, n) and a word w below n.
void SubWordMod(PBigInt a, uint64_t w, PBigInt n) {
  BigIntSubWord(a, w);
  if (a->Sign != 0) BigIntAdd(a, n);
}
// a := a - b mod n for residues in [0, n).
void SubMod(PBigInt a, PBigInt b, PBigInt n) {
  BigIntSub(a, b);
  if (a->Sign != 0) BigIntAdd(a, n);
}

// a := 2^d mod n by doublings, for a large n whose modulus is cached.
void PowTwoLadder(PBigInt a, PBigInt d, PBigInt n) {
  BigIntSetWord(a, 2);
  for (int32_t i = BigIntBitLength(d) - 2; i >= 0; --i) {
    BigIntSqrMod(a, a, n);
    if (BigIntTestBit(d, static_cast<uint32_t>(i))) {
      BigIntShl1(a);
      if (BigIntCompare(a, n) >= 0) BigIntSub(a, n);
    }
  }
}

}  // namespace

// For a prime n the squares 2^d, 2^(2d), ..., 2^(n-1) = 1 end in 1, and the
// only square roots of 1 modulo a prime are 1 and -1: the chain is all 1 or
// holds -1 just before its first 1. A chain that does neither shows n
// composite.
bool BigIntStrongBaseTwo(PBigInt n) {
  TBigIntTempGuard Guard;
  PBigInt d, a, nm1;
  BigIntTempGet3(d, a, nm1);
  BigIntAssign(nm1, n);
  BigIntDec(nm1);
  BigIntAssign(d, nm1);
  int32_t s = BigIntRemoveTwos(d);
  if (n->Count >= BarrettMinLimbs) {
    PowTwoLadder(a, d, n);
  } else {
    BigIntSetWord(a, 2);
    BigIntPowMod(a, d, n, PowModChoose);
  }
  if (BigIntCompareWord(a, 1) == 0 || BigIntEqual(a, nm1)) return true;
  if (s <= 1) return false;
  for (;;) {
    BigIntSqrMod(a, a, n);
    if (BigIntEqual(a, nm1)) return true;
    --s;
    if (s == 1 || BigIntCompareWord(a, 1) == 0) return false;
  }
}

bool SquareModSmallPrimes(uint64_t r) {
  for (size_t i = 0; i < SmallOddPrimes.size(); ++i)
    if ((QuadResidues[i] >> (r % SmallOddPrimes[i]) & 1) == 0) return false;
  return true;
}

namespace {

// The code of IsProbablePrime. SharedFactor: the code -1 came from a D (or
// Q) that shares a factor with n while n > D, a factor strictly between 1
// and n.
int64_t ProbablePrimeCode(PBigInt n, bool& SharedFactor) {
  SharedFactor = false;
  if (BigIntCompareWord(n, 1) == 0) return PrpNoParameter;
  if (!BigIntStrongBaseTwo(n)) return PrpCompositeBase2;

  // The Lucas discriminant: the first odd D from 5 with (n/D) = -1 whose
  // parameter Q = (1 - D*)/4 is prime to n. A D or Q that shares a factor
  // with a larger n shows it composite.
  int64_t D = PrpFirstLucasD;
  bool SquareTested = false;
  for (;; D += 2) {
    if (D > 0x7FFFFFFF) return PrpNoParameter;
    const uint64_t ud = static_cast<uint64_t>(D);
    const int32_t j = WordJacobi(BigIntModWord(n, ud), ud);
    if (j == 0) {
      SharedFactor = BigIntCompareWord(n, ud) > 0;
      return PrpNoParameter;
    }
    if (j == -1) {
      const uint64_t E = D % 4 == 1 ? ud - 1 : ud + 1;
      if (WordGcd(BigIntModWord(n, E), E) == 1) break;
    } else if (D > 100 && !SquareTested) {
      SquareTested = true;
      if (BigIntIsSquare(n)) return PrpSquare;
    }
  }

  TBigIntTempGuard Guard;
  PBigInt x, k, v;
  BigIntTempGet3(x, k, v);
  const int64_t DStar = D % 4 == 1 ? D : -D;
  BigIntSetInt(x, (1 - DStar) / 4);
  BigIntMod(x, n);
  if (!BigIntModInverse(x, n)) {
    SharedFactor = BigIntCompareWord(n, static_cast<uint64_t>(D)) > 0;  // |Q| < D
    return PrpNoParameter;
  }
  SubWordMod(x, 2, n);
  BigIntAssign(k, n);
  BigIntInc(k);
  BigIntShr1(k);
  LucasVModN(v, x, k, n);
  return v->Count == 0 ? PrpProbablePrime : DStar;
}

}  // namespace

int64_t IsProbablePrime(PBigInt n, bool* Composite) {
  TBarrettHold Barrett(n);
  bool SharedFactor = false;
  const int64_t Code = ProbablePrimeCode(n, SharedFactor);
  if (Composite != nullptr) *Composite = Code == PrpNoParameter ? SharedFactor : Code != PrpProbablePrime;
  return Code;
}

void LucasVModN(PBigInt V, PBigInt x, PBigInt k, PBigInt n) {
  TBigIntTempGuard Guard;
  PBigInt W, t;
  BigIntTempGet2(W, t);
  BigIntAssign(W, x);
  BigIntSqr(V, x);
  BigIntMod(V, n);
  SubWordMod(V, 2, n);
  // (W, V) = (V_m, V_(m+1)) for the prefix m of k's bits.
  for (int32_t i = BigIntBitLength(k) - 2; i >= 0; --i) {
    if (BigIntTestBit(k, static_cast<uint32_t>(i))) {
      BigIntMulMod(W, W, V, n);
      SubMod(W, x, n);
      BigIntSqrMod(V, V, n);
      SubWordMod(V, 2, n);
    } else {
      BigIntMulMod(V, V, W, n);
      SubMod(V, x, n);
      BigIntSqrMod(W, W, n);
      SubWordMod(W, 2, n);
    }
  }
  BigIntMul(t, x, W);
  BigIntMod(t, n);
  BigIntShl1(V);
  BigIntSub(V, t);
  BigIntMod(V, n);
}

bool BigIntIsSquare(PBigInt n) {
  if (n->Count == 0) return true;
  if (n->Sign != 0) return false;
  const uint64_t Low = n->Limbs[0] & 255;
  if ((SquaresMod256[Low / 64] >> (Low % 64) & 1) == 0) return false;
  if (!SquareModSmallPrimes(LimbsMod1(n->Limbs, n->Count, SmallOddPrimorial))) return false;
  TBigIntTempGuard Guard;
  PBigInt s, r;
  BigIntTempGet2(s, r);
  BigIntSqrtRem(s, r, n);
  return r->Count == 0;
}

}  // namespace kz
