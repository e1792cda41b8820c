// Pi (Chudnovsky series with a precision ramp), sqrt(2), the exponential,
// sine and cosine (fixed-point series by rectangular splitting).
#include "classpoly/bigfloat_elementary.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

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

// top(x): 2^(top-1) <= |x| < 2^top for a non-zero x.
inline int64_t Top(PBigFloat x) {
  return static_cast<int64_t>(x->Exponent) + BigIntBitLength(Mant(x));
}

// ---- Power series in fixed point ----
//
// An integer V at scale F stands for V * 2^-F. The series are
// sum over k >= 0 of z^k / (D(1) D(2) ... D(k)) with one word divisor D(k)
// per term:
//   exp:  D(k) = k               (e^z)
//   cos:  D(k) = (2k - 1) 2k     (cos t for z = -t^2)
//   sinc: D(k) = 2k (2k + 1)     (sin t / t for z = -t^2)
enum class TSeriesKind { Exp, Cos, Sinc };

inline uint64_t TermDivisor(TSeriesKind Kind, uint64_t k) {
  switch (Kind) {
    case TSeriesKind::Exp:
      return k;
    case TSeriesKind::Cos:
      return (2 * k - 1) * (2 * k);
    case TSeriesKind::Sinc:
      break;
  }
  return (2 * k) * (2 * k + 1);
}

// Bits below 2^-F that the fixed-point sums carry for their truncations.
constexpr int32_t SeriesGuardBits = 32;

// Ratio of the baby steps (powers z^2 .. z^m, all near full length) to the
// square root of the number of terms. The giant steps run on blocks that
// shrink with the weight of their terms, so they cost less than the powers.
constexpr double BabyStepShare = 0.75;

// Exponential scaling: the argument is brought below 2^-r with
// r = ExpScaleFactor * sqrt(W) bits, which balances the r squarings against
// the terms of the series.
constexpr double ExpScaleFactor = 0.3;
constexpr int32_t ExpScaleMin = 8;

int32_t ExpScaleBits(int32_t W) {
  const int32_t r = static_cast<int32_t>(ExpScaleFactor * std::sqrt(static_cast<double>(W)));
  return r < ExpScaleMin ? ExpScaleMin : r;
}

// V := x * 2^F, truncated toward zero, the sign kept.
void ToFixed(PBigInt V, PBigFloat x, int64_t F) {
  BigIntAssign(V, Mant(x));
  const int64_t sh = x->Exponent + F;
  if (sh > 0)
    BigIntShl(V, static_cast<uint32_t>(sh));
  else if (sh < 0)
    BigIntShr(V, static_cast<uint32_t>(-sh));
}

// x := V * 2^-F, rounded; V is left with x's old mantissa.
void FromFixed(PBigFloat x, PBigInt V, int32_t F) {
  BigIntSwap(Mant(x), V);
  x->Exponent = -F;
  BigFloatRound(x);
}

// The integer src >> (64 Drop) as a read-only view of src's limbs.
TBigInt HighLimbsView(PBigInt src, int32_t Drop) {
  TBigInt v{nullptr, 0, 0, 0, 0};
  if (src->Count > Drop) {
    v.Limbs = src->Limbs + Drop;
    v.Count = src->Count - Drop;
    v.Capacity = v.Count;
    v.Sign = src->Sign;
  }
  return v;
}

// A lower bound of log2 d for d >= 1, within 0.09: for d = 2^e (1 + f),
// 0 <= f < 1, the double's exponent and mantissa fields read as one number
// give e + f, and log2(1 + f) >= f.
inline double Log2Below(uint64_t d) {
  const double v = static_cast<double>(d);
  uint64_t Bits;
  std::memcpy(&Bits, &v, sizeof Bits);
  return static_cast<double>(Bits) * 0x1p-52 - 1023.0;
}

// The terms of the series at scale F, for |z| < 2^-zb, in blocks of m:
// Drop[j] = the whole limbs that block j (terms jm .. jm + m - 1) may drop,
// since its weight |z|^(jm) / (D(1) ... D(jm)) puts them below 2^-F; the
// block count is the length of Drop. The terms after the last block add up
// to less than 2^-(F+1).
int64_t SeriesTerms(TSeriesKind Kind, int32_t F, int64_t zb, int32_t m, std::vector<int32_t>* Drop) {
  double w = 0;  // -log2 of the weight of term k
  int64_t k = 0;
  for (; w < F + 2.0; ++k) {
    if (Drop != nullptr && k % m == 0) {
      const int64_t d = static_cast<int64_t>((w - 2) / 64);
      Drop->push_back(d < 0 ? 0 : static_cast<int32_t>(d));
    }
    w += static_cast<double>(zb) + Log2Below(TermDivisor(Kind, k + 1));
  }
  return k;
}

// The powers Pow[i] = z^i at scale F for i = 0 .. m (Pow[0] = 2^F), taken
// from the integer pool.
struct TPowers {
  std::vector<PBigInt> Pow;
  int32_t F = 0;
  int64_t zb = 0;  // |z| < 2^-zb
  int32_t m = 1;
};

// Chooses m for the longest of the series to be summed (Terms of them) and
// forms the powers of the fixed-point Z at scale F.
void MakePowers(TPowers& Pw, PBigInt Z, int32_t F, int64_t Terms) {
  Pw.F = F;
  Pw.zb = F - static_cast<int64_t>(BigIntBitLength(Z));
  int32_t m = static_cast<int32_t>(std::ceil(BabyStepShare * std::sqrt(static_cast<double>(Terms))));
  if (m < 1) m = 1;
  Pw.m = m;
  Pw.Pow.assign(static_cast<size_t>(m) + 1, nullptr);
  BigIntTempGetN(Pw.Pow.data(), m + 1);
  PBigInt* Pow = Pw.Pow.data();
  Pow[0]->Count = 0;
  Pow[0]->Sign = 0;
  BigIntSetBit(Pow[0], static_cast<uint32_t>(F));
  BigIntAssign(Pow[1], Z);
  for (int32_t i = 2; i <= m; ++i) {
    if (i % 2 == 0)
      BigIntSqr(Pow[i], Pow[i / 2]);
    else
      BigIntMul(Pow[i], Pow[i - 1], Pow[1]);
    BigIntShr(Pow[i], static_cast<uint32_t>(F));
  }
}

// The number of terms a series needs for the fixed-point Z at scale F.
int64_t TermsFor(TSeriesKind Kind, PBigInt Z, int32_t F) {
  return SeriesTerms(Kind, F, F - static_cast<int64_t>(BigIntBitLength(Z)), 1, nullptr);
}

// S := the series of Kind at scale F from the powers, by rectangular
// splitting: with T_j the tail from term jm on, divided by its weight,
//   T_j = sum_{i<m} z^i / (D(jm+1) ... D(jm+i)) + z^m T_{j+1} / (D(jm+1) ... D(jm+m)),
// evaluated from i = m - 1 down with one word division per term, and each
// block only on the limbs its weight leaves significant.
void SeriesSum(PBigInt S, const TPowers& Pw, TSeriesKind Kind) {
  const int32_t F = Pw.F, m = Pw.m;
  PBigInt const* Pow = Pw.Pow.data();
  std::vector<int32_t> Drop;
  SeriesTerms(Kind, F, Pw.zb, m, &Drop);
  const int32_t J = static_cast<int32_t>(Drop.size());
  TBigIntTempGuard KeepInts;
  PBigInt Acc;
  BigIntTempGet(Acc);
  S->Count = 0;
  S->Sign = 0;
  for (int32_t j = J - 1; j >= 0; --j) {
    Acc->Count = 0;
    Acc->Sign = 0;
    if (S->Count != 0) {
      TBigInt Zm = HighLimbsView(Pow[m], Drop[j]);
      BigIntMul(Acc, &Zm, S);
      BigIntShr(Acc, static_cast<uint32_t>(F - 64 * Drop[j + 1]));
    }
    for (int32_t i = m - 1; i >= 0; --i) {
      if (Acc->Count != 0)
        BigIntDivWord(Acc, TermDivisor(Kind, static_cast<uint64_t>(j) * m + i + 1));
      TBigInt Zi = HighLimbsView(Pow[i], Drop[j]);
      BigIntAdd(Acc, &Zi);
    }
    BigIntSwap(Acc, S);
  }
}

// c := cos R and, when s is not nil, s := sin R, for 0 <= R <= pi/2, at the
// working precision: the series of cos(R/4) and of sin(R/4) / (R/4) in
// fixed point, then two double-angle steps. The sine keeps the relative
// accuracy of R however small R is.
void SinCosQuarter(PBigFloat s, PBigFloat c, PBigFloat R) {
  TBigIntTempGuard KeepInts;
  PBigInt T, Z;
  BigIntTempGet2(T, Z);
  const int32_t F = BigFloatPrecision + SeriesGuardBits;
  ToFixed(T, R, F - 2);  // R / 4
  BigIntSqr(Z, T);
  BigIntShr(Z, static_cast<uint32_t>(F));
  if (Z->Count != 0) Z->Sign = 1;  // z = -(R/4)^2
  int64_t Terms = TermsFor(TSeriesKind::Cos, Z, F);
  if (s != nullptr) {
    const int64_t n = TermsFor(TSeriesKind::Sinc, Z, F);
    if (n > Terms) Terms = n;
  }
  TPowers Pw;
  MakePowers(Pw, Z, F, Terms);
  SeriesSum(T, Pw, TSeriesKind::Cos);
  FromFixed(c, T, F);
  if (s != nullptr) {
    SeriesSum(T, Pw, TSeriesKind::Sinc);
    FromFixed(s, T, F);
    BigFloatMulInPlace(s, R);
    BigFloatScale2(s, -2);
  }
  // Two double-angle steps: sin 2u = 2 sin u cos u, cos 2u = 2 cos^2 u - 1.
  for (int step = 0; step < 2; ++step) {
    if (s != nullptr) {
      BigFloatMulInPlace(s, c);
      BigFloatScale2(s, 1);
    }
    BigFloatSqrInPlace(c);
    BigFloatScale2(c, 1);
    BigFloatDec(c);
  }
}

// Relative error bits that SinCos demands of each result beyond P.
constexpr int32_t SinCosCheckBits = 8;
// Extra bits of a repeated attempt beyond the estimated shortfall.
constexpr int32_t SinCosRetryBits = 32;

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
  TBigIntTempGuard KeepInts;
  PBigFloat U;
  BigFloatTempGet(U);
  PBigInt S, Z;
  BigIntTempGet2(S, Z);
  const int32_t P = BigFloatPrecision;
  BigFloatSetPrecision(P + GuardBits);
  const int32_t W = BigFloatPrecision;
  BigFloatRound(a);

  // Scale |a| below 2^-r; e^a is then the k-th repeated square of the sum.
  int64_t k = Top(a) + ExpScaleBits(W);
  if (k < 1)
    k = 0;
  else
    a->Exponent -= static_cast<int32_t>(k);

  // t := e^z - 1 for the scaled z in fixed point. Before squarings t must
  // keep W bits relative to its own size, so the scale F reaches below z.
  const int32_t F = W + SeriesGuardBits + (k > 0 ? static_cast<int32_t>(-Top(a)) : 0);
  ToFixed(Z, a, F);
  {
    TPowers Pw;
    MakePowers(Pw, Z, F, TermsFor(TSeriesKind::Exp, Z, F));
    SeriesSum(S, Pw, TSeriesKind::Exp);
    BigIntSub(S, Pw.Pow[0]);
  }
  FromFixed(a, S, F);

  // (1 + t)^2 = 1 + (2t + t^2): while |t| < 1/2 the squarings work on t
  // itself, so the small t of the first steps keeps its relative accuracy.
  // After that 1 + t lies above 1/2, and plain squares double the relative
  // error no faster than the exponential's own condition number does; so a
  // negative argument needs no inverse at the end.
  int64_t j = 0;
  for (; j < k && a->Count != 0 && Top(a) <= -1; ++j) {
    BigFloatSqr(U, a);
    BigFloatScale2(a, 1);
    BigFloatAdd(a, U);
  }
  BigFloatInc(a);
  for (; j < k; ++j) BigFloatSqrInPlace(a);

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
  PBigFloat Q, U, R, S, C;
  BigFloatTempGet3(Q, U, R);
  BigFloatTempGet2(S, C);
  const int32_t P = BigFloatPrecision;
  const int64_t TopX = Top(x);
  const int64_t Demand = -(static_cast<int64_t>(P) + SinCosCheckBits);
  int64_t W = static_cast<int64_t>(P) + GuardBits;
  bool SinFlip = false, CosFlip = false;
  // A result near zero (the sine near a multiple of pi, the cosine near an
  // odd multiple of pi/2) keeps only the absolute accuracy of the reduced
  // argument; such a result is computed again with the missing bits added.
  for (;;) {
    BigFloatSetPrecision(static_cast<int32_t>(W));
    const int64_t Wp = BigFloatPrecision;
    BigFloatAssign(R, x);
    SinFlip = R->Sign != 0;
    CosFlip = false;
    R->Sign = 0;
    bool Reduced = false;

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
      Reduced = true;
      // A quotient rounded up to k leaves R just below zero.
      if (R->Sign != 0) {
        R->Sign = 0;
        SinFlip = !SinFlip;
      }
    }
    // [pi/2, pi] folds onto [0, pi/2]: sin(pi - R) = sin R, cos(pi - R) = -cos R.
    BigFloatScale2(Q, -1);
    if (BigFloatCompare(R, Q) > 0) {
      BigFloatScale2(Q, 1);
      BigFloatSub3(R, Q, R);
      CosFlip = !CosFlip;
      Reduced = true;
    }

    // Where cos^2 is close to 1 the sine comes from its own series; else
    // from sqrt(1 - cos^2), which then loses at most two bits.
    const bool SinBySeries = s != nullptr && (R->Count == 0 || Top(R) <= -1);
    SinCosQuarter(SinBySeries ? S : nullptr, C, R);
    if (s != nullptr && !SinBySeries) {
      BigFloatSqr(S, C);
      BigFloatNegate(S);
      BigFloatInc(S);
      BigFloatSqrt(S);
    }

    // Error bounds (log2): the reduction leaves R within 2^ReduceErr; the
    // cosine has an absolute, the sine a relative error of a few units of
    // 2^-W besides. Short is the number of bits a result falls short of
    // P + SinCosCheckBits correct ones.
    const int64_t ReduceErr = Reduced ? std::max<int64_t>(TopX, 1) + 4 - Wp : INT32_MIN;
    int64_t Short = 0;
    const auto Check = [&](PBigFloat v, int64_t RelErr, int64_t AbsErr) {
      if (v->Count == 0) {
        Short = std::max(Short, Wp);
        return;
      }
      const int64_t e = std::max(RelErr, AbsErr + 2 - Top(v));
      Short = std::max(Short, e - Demand);
    };
    if (c != nullptr) Check(C, INT32_MIN, std::max<int64_t>(6 - Wp, ReduceErr));
    if (s != nullptr) Check(S, 9 - Wp, ReduceErr);
    if (Short <= 0) break;
    W = Wp + Short + SinCosRetryBits;
  }

  BigFloatSetPrecision(P + GuardBits);
  if (c != nullptr) {
    BigFloatAssign(c, C);
    if (CosFlip) BigFloatNegate(c);
  }
  if (s != nullptr) {
    BigFloatAssign(s, S);
    if (SinFlip) BigFloatNegate(s);
  }
}

void BigFloatSinCos(PBigFloat s, PBigFloat c, PBigFloat x) {
  BigFloatSinCosWide(s, c, x);
  if (s != nullptr) BigFloatRound(s);
  if (c != nullptr) BigFloatRound(c);
}

}  // namespace kz
