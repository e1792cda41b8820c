// Pi (Chudnovsky series with a precision ramp), sqrt(2), the exponential,
// sine and cosine.
#include "classpoly/bigfloat_elementary.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"

namespace kz {

namespace {

inline PBigInt Mant(PBigFloat x) { return BigFloatMant(x); }

// Chudnovsky constants: A(k) = 13591409 + 545140134 k, and 640320^3 / 8,
// which divides every ratio of consecutive terms.
constexpr uint64_t ChudA0 = 13591409;
constexpr uint64_t ChudA1 = 545140134;
constexpr uint64_t ChudBase = 640320;
constexpr uint64_t ChudNumerator = 53360;
constexpr uint64_t ChudTermDivisor = 32817176580096000ull;
// Precision gained per term, in limbs, in the 64-bit-mantissa format the
// term count and the ramp are computed in.
constexpr long double LimbsPerTerm = 0.736100203125L;

constexpr int32_t GuardBits = 64;

// x := x * (hi * 2^64 + lo), exact, then rounded.
void MulWide(PBigFloat x, unsigned __int128 w) {
  const uint64_t hi = static_cast<uint64_t>(w >> 64);
  if (hi == 0) {
    BigIntMulWord(Mant(x), static_cast<uint64_t>(w));
  } else {
    // Two exact word products of the mantissa give the same value as one
    // product by the wide factor; the single rounding below sees all of it.
    const uint64_t lo = static_cast<uint64_t>(w);
    PBigInt t;
    TBigIntTempGuard g;
    BigIntTempGet(t);
    BigIntAssign(t, Mant(x));
    BigIntMulWord(t, lo);
    BigIntMulWord(Mant(x), hi);
    BigIntShl(Mant(x), 64);
    BigIntAdd(Mant(x), t);
  }
  BigFloatRound(x);
}

// dest := the cached constant * 2^k at the current precision; Compute
// brings the cache to the current precision when it is shorter.
void FromCache(PBigFloat dest, int32_t k, PBigFloat& Cache, void (*Compute)()) {
  const int32_t Limbs = BigFloatPrecision / 64;
  int32_t c = Cache->Count - Limbs;
  if (c < 0) {
    Compute();
    c = 0;
  }
  if (c > 0) {
    // One limb below the kept ones carries the highest dropped bit, the only
    // one the rounding consults.
    BigIntHighLimbs(Mant(dest), Mant(Cache), Limbs + 1);
    dest->Exponent = k + Cache->Exponent + 64 * (c - 1);
    BigFloatRound(dest);
  } else {
    BigIntAssign(Mant(dest), Mant(Cache));
    dest->Exponent = Cache->Exponent + k;
  }
}

// The caches are replaced only by a finished value, so a failure part way
// (out of memory) leaves the old one in place.
void ComputeSqrt2() {
  if (BigIntBitLength(Mant(Sqrt2Cache)) >= BigFloatPrecision) return;
  TBigFloatTempGuard KeepTemps;
  PBigFloat R;
  BigFloatTempGet(R);
  BigFloatSetWord(R, 2);
  BigFloatSqrt(R);
  BigFloatSwap(Sqrt2Cache, R);
}

}  // namespace

void BigFloatComputePi() {
  const int32_t P = BigFloatPrecision;
  if (BigIntBitLength(Mant(PiCache)) >= P) return;
  TBigFloatPrecisionGuard KeepPrecision;
  TBigFloatTempGuard KeepTemps;
  PBigFloat S, T, A, Pi;
  BigFloatTempGet3(S, T, A);
  BigFloatTempGet(Pi);

  const int32_t L = P / 64;
  const uint64_t n = static_cast<uint64_t>(static_cast<long double>(L) / LimbsPerTerm + 1);
  BigFloatSetWord(A, ChudA1);
  MulWide(A, n);
  BigFloatAddWord(A, ChudA0);  // A(n)
  BigFloatAssign(S, A);

  // The innermost terms need only their own size: the precision starts at
  // four limbs and grows by the gain of one term per step.
  int32_t q = L < 4 ? L : 4;
  long double acc = q;
  BigFloatSetPrecision(64 * q);
  BigFloatRound(S);
  for (uint64_t k = n; k >= 1; --k) {
    const uint64_t m = 6 * k - 1;
    BigFloatSwap(S, T);  // T := the running sum S(k)
    MulWide(T, static_cast<unsigned __int128>(m) * (m - 2) * (m - 4));
    BigFloatDivWord(T, k * k * k);
    BigFloatDivWord(T, ChudTermDivisor);
    BigFloatSubWord(A, ChudA1);  // A(k - 1)
    BigFloatAssign(S, A);
    BigFloatSub(S, T);  // S(k - 1) = A(k - 1) - S(k) * ratio
    acc += LimbsPerTerm;
    q = static_cast<int32_t>(acc + 1);
    if (q > L) q = L;
    BigFloatSetPrecision(64 * q);
    BigFloatRound(S);
  }

  // pi = 53360 sqrt(640320) / S(0).
  BigFloatSetWord(Pi, ChudNumerator);
  BigFloatDiv(Pi, S);
  BigFloatSetWord(A, ChudBase);
  BigFloatSqrt(A);
  BigFloatPrecision = P;
  BigFloatMulInPlace(Pi, A);
  BigFloatSwap(PiCache, Pi);
}

void BigFloatPi(PBigFloat dest, int32_t k) { FromCache(dest, k, PiCache, BigFloatComputePi); }

void BigFloatSqrt2(PBigFloat dest, int32_t k) { FromCache(dest, k, Sqrt2Cache, ComputeSqrt2); }

void BigFloatExp(PBigFloat a) {
  if (a->Count == 0) {
    BigFloatSetOne(a);
    return;
  }
  TBigFloatPrecisionGuard KeepPrecision;
  TBigFloatTempGuard KeepTemps;
  PBigFloat X, T;
  BigFloatTempGet2(X, T);
  const int32_t P = BigFloatPrecision;
  BigFloatSetPrecision(P + GuardBits);

  const bool Neg = a->Sign != 0;
  a->Sign = 0;
  // Scale |a| below 2^-64 so the series ends after few terms; e^a is then
  // the k-th repeated square.
  int64_t k = static_cast<int64_t>(a->Exponent) + BigIntBitLength(Mant(a)) + 64;
  if (k < 1)
    k = 0;
  else
    a->Exponent -= static_cast<int32_t>(k);

  BigFloatAssign(X, a);
  BigFloatAssign(T, a);
  for (uint64_t i = 2;; ++i) {
    BigFloatMulInPlace(T, X);
    BigFloatDivWord(T, i);
    if (!BigFloatAdd(a, T)) break;
  }
  BigFloatInc(a);
  for (int64_t j = 0; j < k; ++j) BigFloatSqrInPlace(a);
  if (Neg) BigFloatInvert(a);

  BigFloatPrecision = P;
  BigFloatRound(a);
}

void BigFloatSinCosWide(PBigFloat s, PBigFloat c, PBigFloat x) {
  if (x->Count == 0) {
    if (c != nullptr) BigFloatSetOne(c);
    if (s != nullptr) BigFloatSetZero(s);
    return;
  }
  TBigFloatPrecisionGuard KeepPrecision;
  TBigFloatTempGuard KeepTemps;
  PBigFloat Q, U, R;
  BigFloatTempGet3(Q, U, R);
  if (c == nullptr) BigFloatTempGet(c);  // the sine is taken from the cosine
  BigFloatSetPrecision(BigFloatPrecision + GuardBits);

  BigFloatAssign(R, x);
  bool SinFlip = R->Sign != 0;
  bool CosFlip = false;
  R->Sign = 0;

  // R := |x| - k pi with k = trunc(|x| / pi); an odd k flips both signs.
  BigFloatPi(Q, 0);
  if (BigFloatCompare(R, Q) >= 0) {
    BigFloatAssign(U, R);
    BigFloatDiv(U, Q);
    BigFloatTrunc(U);
    // U is the integer k, rounded to the working length: its units bit sits
    // at position -Exponent of the mantissa (a positive Exponent means the
    // mantissa was shifted up, so k is even).
    if (U->Count != 0 && U->Exponent <= 0 &&
        BigIntTestBit(Mant(U), static_cast<uint32_t>(-static_cast<int64_t>(U->Exponent)))) {
      SinFlip = !SinFlip;
      CosFlip = true;
    }
    BigFloatMulInPlace(U, Q);
    BigFloatSub(R, U);
  }

  if (R->Count == 0) {
    if (CosFlip)
      BigFloatSetMinusOne(c);
    else
      BigFloatSetOne(c);
    if (s != nullptr) BigFloatSetZero(s);
    return;
  }

  // c := cos(R / 4) = sum of (-1)^j y^j / (2j)! with y = (R / 4)^2.
  R->Exponent -= 2;
  BigFloatSqrInPlace(R);
  BigFloatSetOne(U);
  BigFloatSetOne(c);
  for (uint64_t n = 2;; n += 2) {
    BigFloatMulInPlace(U, R);
    if (U->Count != 0) {
      BigFloatNegate(U);
      // Widen the mantissa by the divisor's bits so that the truncated word
      // quotient keeps the full length.
      const int32_t b = (64 - __builtin_clzll(n)) + (64 - __builtin_clzll(n - 1)) + 1;
      U->Exponent -= b;
      BigIntShl(Mant(U), static_cast<uint32_t>(b));
      BigIntDivWord(Mant(U), (n - 1) * n);
      BigFloatRound(U);
    }
    if (!BigFloatAdd(c, U)) break;
  }
  // Two double-angle steps: cos 2t = 2 cos^2 t - 1.
  for (int step = 0; step < 2; ++step) {
    BigFloatSqrInPlace(c);
    BigFloatScale2(c, 1);
    BigFloatDec(c);
  }
  if (CosFlip) BigFloatNegate(c);
  if (s != nullptr) {
    BigFloatSqr(s, c);
    BigFloatNegate(s);
    BigFloatInc(s);
    BigFloatSqrt(s);
    if (SinFlip) BigFloatNegate(s);
  }
}

void BigFloatSinCos(PBigFloat s, PBigFloat c, PBigFloat x) {
  BigFloatSinCosWide(s, c, x);
  if (s != nullptr) BigFloatRound(s);
  if (c != nullptr) BigFloatRound(c);
}

}  // namespace kz
