// Modular powering with the plain, Montgomery and Barrett engines behind one
// sliding-window scan; Montgomery and Barrett reduction; the Barrett cache.
#include "arith/bigint_powmod.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/limbs.h"
#include "arith/limbs_mod1.h"
#include "arith/limbs_mul.h"
#include "arith/word_div.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// p[0..n) += q[0..n) * w for the short rows of the plain engine (moduli
// below PowModMontgomeryMinLimbs limbs), inline: a call per row costs more
// than the row. Longer rows go to LimbsAddMul1.
inline uint64_t AddMul1Row(PQWord p, const uint64_t* q, int32_t n, uint64_t w) {
  if (n >= 4) return LimbsAddMul1(p, q, n, w);
  uint64_t c = 0;
  for (int32_t i = 0; i < n; ++i) {
    const u128 t = static_cast<u128>(q[i]) * w + p[i] + c;
    p[i] = static_cast<uint64_t>(t);
    c = static_cast<uint64_t>(t >> 64);
  }
  return c;
}

// Montgomery reduction of the 2n limbs of t by the odd n-limb m: t[n..2n)
// := t * B^-n mod m, below B^n. The carry limb of row i is parked in t[i],
// which that row has just cleared, and the carries are added in one pass.
void MontRedc(PQWord t, const uint64_t* m, int32_t n, uint64_t minv) {
  for (int32_t i = 0; i < n; ++i) t[i] = LimbsAddMul1(t + i, m, n, t[i] * minv);
  // The sum is below B^n + m; a carry out means it is at least B^n > m.
  if (LimbsAddN(t + n, t, n) != 0) LimbsSubN(t + n, m, n);
}

// One Barrett step for 0 <= a < B^(2n) (Count <= 2n) by the n-limb m with
// its (n+1)-limb reciprocal mu: a := a mod m. The quotient estimate takes
// only the partial products of floor(a / B^(n-1)) * mu from column n - 1
// up, and the remainder only the low n + 1 limbs of estimate * m; the true
// remainder is below B^(n+1), so it comes out exactly, a few m too large at
// most. w is work space of 3n + 4 limbs.
void BarrettShortStep(PBigInt a, PBigInt m, PBigInt mu, PQWord w) {
  const int32_t n = m->Count;
  const uint64_t* al = a->Limbs;
  const int32_t ac = a->Count;
  auto alimb = [al, ac](int32_t i) -> uint64_t { return i < ac ? al[i] : 0; };
  // acc[K..2n+2) collects the columns K and up of t * mu, K = n - 1.
  PQWord acc = w;
  const int32_t K = n - 1;
  LimbsFill(acc + K, 2 * n + 3 - K, 0);
  for (int32_t i = 0; i <= n; ++i) {
    const uint64_t ti = alimb(n - 1 + i);
    const int32_t j0 = i < K ? K - i : 0;
    acc[i + n + 1] = ti == 0 ? 0 : LimbsAddMul1(acc + i + j0, mu->Limbs + j0, n + 1 - j0, ti);
  }
  // q := acc[n+1..2n+2); lo := q * m mod B^(n+1).
  const uint64_t* q = acc + n + 1;
  PQWord lo = w + 2 * n + 3;
  LimbsFill(lo, n + 1, 0);
  for (int32_t i = 0; i <= n; ++i) {
    if (q[i] == 0) continue;
    const int32_t len = i == 0 ? n : n + 1 - i;
    const uint64_t c = LimbsAddMul1(lo + i, m->Limbs, len, q[i]);
    if (i == 0) lo[n] += c;
  }
  // a := (a - lo) mod B^(n+1), then the last few m.
  BigIntReserve(a, n + 1);
  if (ac < n + 1) LimbsFill(a->Limbs + ac, n + 1 - ac, 0);
  LimbsSubN(a->Limbs, lo, n + 1);
  PQWord r = a->Limbs;
  while (r[n] != 0 || LimbsCmp(r, m->Limbs, n) >= 0) r[n] -= LimbsSubN(r, m->Limbs, n);
  a->Count = n;
  a->Sign = 0;
  BigIntNormalize(a);
}

inline void SetCountFrom(PBigInt x, int32_t n) {
  x->Count = n;
  x->Sign = 0;
  BigIntNormalize(x);
}

// Bits [pos, pos + w) of the limbs of e, w <= 10, reading across a limb
// boundary when needed.
inline uint32_t ExpBits(const uint64_t* e, int32_t count, int32_t pos, int32_t w) {
  const int32_t li = pos / 64, bi = pos % 64;
  uint64_t v = e[li] >> bi;
  if (bi + w > 64 && li + 1 < count) v |= e[li + 1] << (64 - bi);
  return static_cast<uint32_t>(v & ((1u << w) - 1));
}

inline bool ExpBit(const uint64_t* e, int32_t pos) { return (e[pos / 64] >> (pos % 64)) & 1; }

// The plain engine works on residues modulo the normalised M = m * 2^s,
// reduced by schoolbook division with the reciprocal of M's top two limbs
// computed once for the whole powering.
struct TPlainEngine {
  PBigInt M;
  PBigInt T;
  PBigInt Neg;         // B^(n-2) minus the low n - 2 limbs of M
  bool LowZero = true;  // the low n - 2 limbs of M are all zero
  uint64_t v = 0;      // Reciprocal3by2 of M's top limbs when M has two or more
  void Init() {
    const int32_t n = M->Count;
    if (n < 2) return;
    v = WordInvert3By2(M->Limbs[n - 1], M->Limbs[n - 2]);
    // Subtracting q times the low limbs is adding q times their negation,
    // which runs on the faster multiply-accumulate loop.
    if (n > 2) {
      BigIntReserve(Neg, n);
      PQWord g = Neg->Limbs;
      for (int32_t i = 0; i < n - 2; ++i) g[i] = ~M->Limbs[i];
      LowZero = LimbsAdd1(g, n - 2, 1) != 0;
    }
  }
  // x := x mod M for 0 <= x.
  void Reduce(PBigInt x) {
    const int32_t n = M->Count, xn = x->Count;
    if (n < 2 || xn < n) {
      BigIntModNorm(x, M);
      return;
    }
    BigIntReserve(x, xn + 1);
    PQWord r = x->Limbs;
    const uint64_t* d = M->Limbs;
    const uint64_t d1 = d[n - 1], d0 = d[n - 2];
    r[xn] = 0;
    for (int32_t j = xn - n; j >= 0; --j) {
      // A window that starts with the divisor's top limbs is outside the
      // estimate's range; its digit is exactly B - 1.
      if (r[j + n] == d1 && r[j + n - 1] == d0) {
        LimbsSubMul1(r + j, d, n, ~0ull);
        continue;
      }
      uint64_t r1, r0;
      uint64_t q = WordDiv3By2(r1, r0, r[j + n], r[j + n - 1], r[j + n - 2], d1, d0, v);
      // r[j..j+n-2) - q * low = r' - cy * B^(n-2) with r' + c * B^(n-2) =
      // r[j..j+n-2) + q * Neg, so cy = q - c.
      const uint64_t cy = LowZero ? 0 : q - AddMul1Row(r + j, Neg->Limbs, n - 2, q);
      const uint64_t b0 = r0 < cy;
      r0 -= cy;
      const uint64_t b1 = r1 < b0;
      r1 -= b0;
      r[j + n - 2] = r0;
      if (b1 != 0) {  // the digit was one too large: add M back
        r1 += d1 + LimbsAddN(r + j, d, n - 1);
        --q;
      }
      r[j + n - 1] = r1;
    }
    x->Count = n;
    BigIntNormalize(x);
  }
  void Sqr(PBigInt x) {
    BigIntSqr(T, x);
    Reduce(T);
    BigIntSwap(x, T);
  }
  void Mul(PBigInt x, PBigInt y) {
    BigIntMul(T, x, y);
    Reduce(T);
    BigIntSwap(x, T);
  }
  void MulWord(PBigInt x, uint64_t w) {
    BigIntMulWord(x, w);
    Reduce(x);
  }
  void Copy(PBigInt dest, PBigInt src) { BigIntAssign(dest, src); }
};

// The Montgomery engine keeps every value as n limbs below B^n (zero limbs
// above Count included) and multiplies on the limbs directly.
struct TMontEngine {
  PBigInt m;
  PBigInt T;  // 2n limbs of product
  int32_t n;
  uint64_t minv;
  void Prepare(PBigInt x) {
    BigIntReserve(x, n);
    if (x->Count < n) LimbsFill(x->Limbs + x->Count, n - x->Count, 0);
  }
  void Finish(PBigInt x) {
    LimbsCopy(x->Limbs, T->Limbs + n, n);
    SetCountFrom(x, n);
  }
  void Sqr(PBigInt x) {
    Prepare(x);
    LimbsSqr(T->Limbs, x->Limbs, n);
    MontRedc(T->Limbs, m->Limbs, n, minv);
    Finish(x);
  }
  void Mul(PBigInt x, PBigInt y) {
    Prepare(x);
    Prepare(y);
    LimbsMulN(T->Limbs, x->Limbs, y->Limbs, n);
    MontRedc(T->Limbs, m->Limbs, n, minv);
    Finish(x);
  }
  void MulWord(PBigInt x, uint64_t w) {
    Prepare(x);
    LimbsFill(T->Limbs, 2 * n, 0);
    T->Limbs[n] = LimbsMul1(T->Limbs, x->Limbs, n, w);
    MontRedc(T->Limbs, m->Limbs, n, minv);
    Finish(x);
  }
  void Copy(PBigInt dest, PBigInt src) { BigIntAssign(dest, src); }
};

struct TBarrettEngine {
  PBigInt m;
  PBigInt mu;
  PBigInt T;
  void Sqr(PBigInt x) {
    BigIntSqr(T, x);
    BigIntBarrettReduce(T, m, mu);
    BigIntSwap(x, T);
  }
  void Mul(PBigInt x, PBigInt y) {
    BigIntMul(T, x, y);
    BigIntBarrettReduce(T, m, mu);
    BigIntSwap(x, T);
  }
  void MulWord(PBigInt x, uint64_t w) {
    BigIntMulWord(x, w);
    BigIntBarrettReduce(x, m, mu);
  }
  void Copy(PBigInt dest, PBigInt src) { BigIntAssign(dest, src); }
};

// b := X^e in the engine's representation, X already in b. Temporaries
// come from the pool and go back to the scan's mark at its end.
template <class TEngine>
void SlidingWindowPow(TEngine& E, PBigInt b, PBigInt e) {
  TBigIntTempGuard guard;
  const uint64_t* el = e->Limbs;
  const int32_t ec = e->Count;
  int32_t eb = BigIntBitLength(e);
  const int32_t w = PowWindowSize(eb, MaxWindowWidth);
  if (w > 1) {
    const int32_t size = 1 << (w - 1);
    PBigInt P[512];
    BigIntTempGetN(P, size);
    E.Copy(P[0], b);
    E.Sqr(b);  // b := X^2
    for (int32_t i = 1; i < size; ++i) {
      E.Copy(P[i], P[i - 1]);
      E.Mul(P[i], b);
    }
    eb -= w;
    uint32_t wv = ExpBits(el, ec, eb, w);
    while ((wv & 1) == 0) {
      wv >>= 1;
      ++eb;
    }
    E.Copy(b, P[wv / 2]);
    while (eb > 0) {
      if (!ExpBit(el, eb - 1)) {
        E.Sqr(b);
        --eb;
        continue;
      }
      int32_t c;
      if (eb >= w) {
        c = w;
        eb -= w;
        wv = ExpBits(el, ec, eb, w);
      } else {
        c = eb;
        wv = ExpBits(el, ec, 0, eb);
        eb = 0;
      }
      while ((wv & 1) == 0) {
        wv >>= 1;
        --c;
        ++eb;
      }
      for (int32_t i = 0; i < c; ++i) E.Sqr(b);
      E.Mul(b, P[wv / 2]);
    }
  } else {
    PBigInt X;
    BigIntTempGet(X);
    E.Copy(X, b);
    const bool word = X->Count == 1;
    const uint64_t xw = word ? X->Limbs[0] : 0;
    for (int32_t i = eb - 2; i >= 0; --i) {
      E.Sqr(b);
      if (ExpBit(el, i)) {
        if (word)
          E.MulWord(b, xw);
        else
          E.Mul(b, X);
      }
    }
  }
}

bool IsOne(PBigInt a) { return a->Count == 1 && a->Limbs[0] == 1 && a->Sign == 0; }

// Steps shared by both powerings once e >= 0 and m >= 1 are checked.
void PowModChecked(PBigInt b, PBigInt e, PBigInt m, int32_t Method) {
  if (IsOne(m)) {
    BigIntSetWord(b, 0);
    return;
  }
  if (e->Count == 0) {
    BigIntSetOne(b);
    return;
  }
  TBigIntTempGuard guard;
  // The result overwrites b: keep an exponent or modulus that is the same
  // record.
  if (e == b || m == b) {
    PBigInt c;
    BigIntTempGet(c);
    BigIntAssign(c, b);
    if (e == b) e = c;
    if (m == b) m = c;
  }
  if (b->Sign != 0 || b->Count >= m->Count) BigIntMod(b, m);
  if (IsOne(e) || b->Count == 0 || IsOne(b)) return;
  // An even modulus has no Montgomery form: it takes the engine of the rule.
  if (Method == PowModChoose || (Method == PowModMontgomery && (m->Limbs[0] & 1) == 0))
    Method = BigIntPowModMethod(m);
  if (Method == PowModPlain)
    BigIntPowModPlain(b, e, m);
  else if (Method == PowModMontgomery)
    BigIntPowModMont(b, e, m);
  else
    BigIntPowModBarrett(b, e, m);
}

}  // namespace

int32_t WindowWidthFromLimits(const int32_t* Limits, int32_t bits, int32_t kmax) {
  int32_t w = MaxWindowWidth;
  for (int32_t i = 0; i < MaxWindowWidth - 1; ++i) {
    if (bits <= Limits[i]) {
      w = i + 1;
      break;
    }
  }
  return w < kmax ? w : kmax;
}

int32_t PowWindowSize(int32_t bits, int32_t kmax) {
  if (bits < 1 || kmax < 1 || kmax > MaxWindowWidth) RaiseError(ModBigInt, 50, 1);
  // Width k costs 2^(k-1) table products and about bits/(k+1) window
  // products; k + 1 becomes cheaper past bits = 2^(k-1) (k+1) (k+2), so the
  // limit of width k is that value plus one.
  static constexpr int32_t Limits[MaxWindowWidth - 1] = {7, 25, 81, 241, 673, 1793, 4609, 11521, 28161};
  return WindowWidthFromLimits(Limits, bits, kmax);
}

int32_t BigIntPowModMethod(PBigInt m) {
  if (m->Count >= PowModBarrettMinLimbs) return PowModBarrett;
  if (m->Count >= PowModMontgomeryMinLimbs && (m->Limbs[0] & 1) != 0) return PowModMontgomery;
  if (m->Count >= PowModBarrettEvenMinLimbs) return PowModBarrett;
  return PowModPlain;
}

void BigIntPowMod(PBigInt b, PBigInt e, PBigInt m, int32_t Method) {
  if (e->Sign != 0) RaiseError(ModBigInt, 21, 1);
  if (m->Count == 0 || m->Sign != 0) RaiseError(ModBigInt, 21, 2);
  PowModChecked(b, e, m, Method);
}

void BigIntPowModWord(PBigInt b, uint64_t e, PBigInt m, int32_t Method) {
  if (m->Count == 0 || m->Sign != 0) RaiseError(ModBigInt, 22, 1);
  TBigIntTempGuard guard;
  PBigInt ex;
  BigIntTempGet(ex);
  BigIntSetWord(ex, e);
  PowModChecked(b, ex, m, Method);
}

void BigIntPowModPlain(PBigInt b, PBigInt e, PBigInt m) {
  TBigIntTempGuard guard;
  TPlainEngine E;
  BigIntTempGet3(E.M, E.T, E.Neg);
  const uint32_t s = static_cast<uint32_t>(__builtin_clzll(m->Limbs[m->Count - 1]));
  BigIntShl3(E.M, m, s);
  E.Init();
  SlidingWindowPow(E, b, e);
  if (s > 0) {
    BigIntShl(b, s);
    BigIntModNorm(b, E.M);
    BigIntShr(b, s);
  }
}

void BigIntPowModMont(PBigInt b, PBigInt e, PBigInt m) {
  TBigIntTempGuard guard;
  TMontEngine E;
  E.m = m;
  E.n = m->Count;
  E.minv = 0 - WordInverse2Adic(m->Limbs[0]);
  BigIntTempGet(E.T);
  BigIntReserve(E.T, 2 * E.n);
  // X := b * B^n mod m.
  BigIntShl(b, 64u * static_cast<uint32_t>(E.n));
  BigIntMod(b, m);
  SlidingWindowPow(E, b, e);
  // Back from the Montgomery form: b * B^-n, at most m, then below m.
  E.Prepare(b);
  LimbsCopy(E.T->Limbs, b->Limbs, E.n);
  LimbsFill(E.T->Limbs + E.n, E.n, 0);
  MontRedc(E.T->Limbs, m->Limbs, E.n, E.minv);
  E.Finish(b);
  if (BigIntCompareAbs(b, m) >= 0) BigIntSub(b, m);
}

void BigIntPowModBarrett(PBigInt b, PBigInt e, PBigInt m) {
  TBigIntTempGuard guard;
  TBarrettEngine E;
  E.m = m;
  BigIntTempGet2(E.mu, E.T);
  BigIntBarrettInit(E.mu, m);
  SlidingWindowPow(E, b, e);
}

void BigIntMontReduce(PBigInt a, PBigInt m, uint64_t minv) {
  const int32_t n = m->Count;
  // Outside the contract a value of more than 2n limbs is first brought
  // below m, which keeps the result congruent.
  if (a->Count > 2 * n) BigIntMod(a, m);
  BigIntReserve(a, 2 * n + 1);
  LimbsFill(a->Limbs + a->Count, 2 * n + 1 - a->Count, 0);
  MontRedc(a->Limbs, m->Limbs, n, minv);
  LimbsCopy(a->Limbs, a->Limbs + n, n);
  SetCountFrom(a, n);
}

void BigIntBarrettInit(PBigInt mu, PBigInt m) {
  if (BigIntCompareWord(m, 3) < 0) RaiseError(ModBigInt, 24, 1);
  const int32_t n = m->Count;
  BigIntReserve(mu, 2 * n + 1);
  LimbsFill(mu->Limbs, 2 * n, 0);
  mu->Limbs[2 * n] = 1;
  mu->Count = 2 * n + 1;
  mu->Sign = 0;
  BigIntDivIsExact(mu, m);
}

void BigIntBarrettReduce(PBigInt a, PBigInt m, PBigInt mu) {
  const int32_t cmp = BigIntCompareAbs(a, m);
  if (cmp == 0) {
    BigIntSetWord(a, 0);
    return;
  }
  if (cmp < 0) {
    if (a->Sign != 0) BigIntAdd(a, m);
    return;
  }
  const int32_t n = m->Count, k = n + 1;
  const bool negative = a->Sign != 0;
  a->Sign = 0;
  TBigIntTempGuard guard;
  PBigInt t;
  BigIntTempGet(t);
  for (;;) {
    if (a->Count <= 2 * n && mu->Count == n + 1) {
      BigIntReserve(t, 3 * n + 4);
      BarrettShortStep(a, m, mu, t->Limbs);
      break;
    }
    // t := floor(floor(a / B^(n-1)) * mu / B^(n+1)), at most a / m.
    BigIntHighLimbs(t, a, a->Count - n + 1);
    BigIntMulInPlace(t, mu);
    BigIntShr(t, 64u * static_cast<uint32_t>(n + 1));
    BigIntMulInPlace(t, m);
    BigIntSub(a, t);
    if (a->Count > k) continue;  // still far above m
    for (int32_t i = 0; i < 2 && BigIntCompareAbs(a, m) >= 0; ++i) BigIntSub(a, m);
    if (BigIntCompareAbs(a, m) < 0) break;
  }
  if (negative && a->Count != 0) BigIntSub3(a, m, a);
}

void BarrettCacheSet(PBigInt m) {
  // Both values are formed aside and swapped in together, so a failure
  // leaves the cache as it was.
  TBigIntTempGuard guard;
  PBigInt nm, nmu;
  BigIntTempGet2(nm, nmu);
  BigIntBarrettInit(nmu, m);
  BigIntAssign(nm, m);
  BigIntSwap(BarrettModulus, nm);
  BigIntSwap(BarrettMu, nmu);
}

void BarrettCacheClear() {
  BigIntClear(BarrettModulus);
  BigIntClear(BarrettMu);
}

bool BarrettCacheHolds(PBigInt m) {
  return BarrettModulus != nullptr && BarrettModulus->Count > 0 && BigIntEqual(BarrettModulus, m);
}

}  // namespace kz
