// Products of integer polynomials by a number-theoretic transform over the
// integers modulo M = 2^K + 1, whose roots of unity are powers of two: every
// twiddle is a shift and one subtraction, and the only long products are the
// pointwise ones. Residues are kept in [0, 2^K]; 2^K stands for -1.
#include <algorithm>
#include <cmath>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/limbs.h"
#include "arith/limbs_mul.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

inline bool TestBit(const uint64_t* x, int32_t bit) { return (x[bit / 64] >> (bit % 64)) & 1; }

// Residues modulo M = 2^K + 1 as fixed vectors of W = K/64 + 1 limbs, zero
// padded: the butterflies run on the limbs, with no allocation and no
// normalisation, and only the pointwise products go to the limb products.
class TFermatRing {
 public:
  explicit TFermatRing(int32_t K)
      : K(K), W(K / 64 + 1), QK(K / 64), BK(static_cast<uint32_t>(K % 64)),
        Mod(W, 0), Wide(2 * W + 2, 0), Tmp(W + 2, 0), Hi(W + 2, 0) {
    Mod[0] = 1;
    Mod[QK] |= uint64_t(1) << BK;
  }
  const int32_t K, W;

  // r := (u + v) mod M; r may be u or v.
  void AddMod(uint64_t* r, const uint64_t* u, const uint64_t* v) {
    const uint64_t carry = LimbsAddN3(r, u, v, W);
    if (BK == 0) {
      // The sum is at most 2^(K+1): only a non-zero top limb can reach M.
      if (r[QK] == 0) return;
      uint64_t top = r[QK];
      uint64_t borrow = LimbsSub1(r, QK, 1);
      if (top == 1 && borrow != 0) {
        LimbsAdd1(r, QK, 1);  // exactly 2^K: below M after all
        return;
      }
      r[QK] = top - 1 - borrow;
      return;
    }
    // For K = 63 mod 64 the sum 2^(K+1) carries out of the top limb; the
    // borrow of subtracting M then cancels that carry.
    if (LimbsSubN3(Tmp.data(), r, Mod.data(), W) == carry) LimbsCopy(r, Tmp.data(), W);
  }
  // r := (u - v) mod M; r may be u or v.
  void SubMod(uint64_t* r, const uint64_t* u, const uint64_t* v) {
    if (LimbsSubN3(r, u, v, W) != 0) LimbsAddN(r, Mod.data(), W);
  }
  // x := x*2^e mod M for any e >= 0 (2^K = -1).
  void MulPow2(uint64_t* x, int64_t e) {
    e %= 2 * static_cast<int64_t>(K);
    bool negate = e >= K;
    if (negate) e -= K;
    if (e > 0) {
      if (BK == 0)
        RotateLimbs(x, e);
      else
        ShiftAndReduce(x, e);
    }
    if (negate && !IsZero(x)) LimbsRSubN(x, Mod.data(), W);
  }
  // x := x*2^e mod M for 0 < e < K = 64k: the limbs of x*2^(e mod 64)
  // that land at or above limb k wrap round with a minus sign.
  void RotateLimbs(uint64_t* x, int64_t e) {
    int32_t k = QK, q = static_cast<int32_t>(e / 64);
    uint32_t b = static_cast<uint32_t>(e % 64);
    uint64_t* y = Wide.data();
    if (b == 0) {
      LimbsCopy(y, x, W);
      y[W] = 0;
    } else if (b == 1) {
      y[W] = LimbsShl1(y, x, W);
    } else {
      y[W] = LimbsShl(y, x, W, b);
    }
    LimbsFill(x, q, 0);
    LimbsCopy(x + q, y, k - q);
    x[k] = 0;
    if (LimbsSub(x, y + (k - q), W, q + 2) != 0) LimbsAddN(x, Mod.data(), W);
  }
  // The same for any K, through the double-length product.
  void ShiftAndReduce(uint64_t* x, int64_t e) {
    uint64_t* w = Wide.data();
    LimbsFill(w, 2 * W + 2, 0);
    int32_t q = static_cast<int32_t>(e / 64);
    uint32_t b = static_cast<uint32_t>(e % 64);
    if (b == 0)
      LimbsCopy(w + q, x, W);
    else if (b == 1)
      w[q + W] = LimbsShl1(w + q, x, W);
    else
      w[q + W] = LimbsShl(w + q, x, W, b);
    Reduce(x, w);
  }
  // r := x mod M for x < 2^(2K+1) held in 2W limbs (x is destroyed).
  void Reduce(uint64_t* r, uint64_t* x) {
    uint64_t* hi = Hi.data();
    if (BK == 0)
      LimbsCopy(hi, x + QK, W + 1);
    else
      LimbsShr(hi, x + QK, W + 1, BK);
    x[QK] &= BK == 0 ? 0 : (uint64_t(1) << BK) - 1;
    if (LimbsSubN3(r, x, hi, W) != 0) LimbsAddN(r, Mod.data(), W);
  }
  // r := u*v mod M (r distinct from u and v unless squaring in place).
  void MulMod(uint64_t* r, const uint64_t* u, const uint64_t* v) {
    uint64_t* w = Wide.data();
    if (u == v)
      LimbsSqr(w, u, W);
    else
      LimbsMulN(w, u, v, W);
    w[2 * W] = 0;
    Reduce(r, w);
  }
  bool IsZero(const uint64_t* x) const {
    for (int32_t i = 0; i < W; i++)
      if (x[i] != 0) return false;
    return true;
  }
  const uint64_t* M() const { return Mod.data(); }

  // The transforms of length 2^(L+1) with root of unity 2^s. Forward:
  // decimation in frequency, natural order in, bit-reversed order out,
  // twiddle after the butterfly. Inverse: decimation in time, bit-reversed
  // in, natural out, the inverse twiddle before the butterfly, without the
  // division by the length.
  void Transform(uint64_t* A, int32_t s, int32_t L, bool forward) {
    int32_t n = 1 << (L + 1);
    std::vector<uint64_t> t(W);
    for (int32_t j = 0; j <= L; j++) {
      int32_t st = forward ? j : L - j;
      int32_t half = 1 << (L - st);
      int64_t step = static_cast<int64_t>(s) << st;
      for (int32_t g = 0; g < n; g += 2 * half) {
        for (int32_t i = 0; i < half; i++) {
          uint64_t* u = A + static_cast<size_t>(g + i) * W;
          uint64_t* v = A + static_cast<size_t>(g + i + half) * W;
          if (!forward && i > 0) MulPow2(v, 2 * static_cast<int64_t>(K) - i * step);
          LimbsCopy(t.data(), u, W);
          AddMod(u, u, v);
          SubMod(v, t.data(), v);
          if (forward && i > 0) MulPow2(v, i * step);
        }
      }
    }
  }

  // Between TBigInt residues in [0, 2^K] and fixed vectors.
  void Load(uint64_t* x, PBigInt a) {
    LimbsFill(x, W, 0);
    LimbsCopy(x, a->Limbs, std::min(a->Count, W));
  }
  void Store(PBigInt a, const uint64_t* x) {
    BigIntReserve(a, W);
    LimbsCopy(a->Limbs, x, W);
    a->Count = W;
    a->Sign = 0;
    BigIntNormalize(a);
  }

 private:
  const int32_t QK;
  const uint32_t BK;
  std::vector<uint64_t> Mod, Wide, Tmp, Hi;
};

// Points of one operand: coefficient i, plus M when negative; zeros above.
void LoadPoints(TFermatRing& ring, uint64_t* A, int32_t n, PZPoly a) {
  int32_t W = ring.W;
  LimbsFill(A, n * W, 0);
  for (int32_t i = 0; i <= a->Degree && i < n; i++) {
    PBigInt c = a->Coefs[i];
    uint64_t* x = A + static_cast<size_t>(i) * W;
    LimbsCopy(x, c->Limbs, c->Count);
    if (c->Sign != 0 && c->Count != 0) {
      // M - |c|.
      std::vector<uint64_t> t(W);
      LimbsSubN3(t.data(), ring.M(), x, W);
      LimbsCopy(x, t.data(), W);
    }
  }
}

// Cost of an l-limb product in basecase limb products, following the limb
// multiplication's Toom thresholds.
double LimbProductCost(int32_t l) {
  if (l < MulToom22Threshold) return static_cast<double>(l) * l;
  if (l < MulToom33Threshold) return 3 * LimbProductCost((l + 1) / 2) + 4.0 * l;
  if (l < MulToom44Threshold) return 5 * LimbProductCost((l + 2) / 3) + 8.0 * l;
  return 7 * LimbProductCost((l + 3) / 4) + 12.0 * l;
}

struct TTransformShape {
  int32_t L;  // the length is 2^(L+1)
  int32_t s;  // root of unity 2^s; K = s*2^L
};

// Length and modulus for a product of degree D whose coefficients have at
// most B bits.
TTransformShape ShapeFor(int32_t D, int64_t B) {
  int32_t L = CeilLog2(D + 1) - 1;
  int64_t s = (B >> L) + 1;
  // Short transforms round s up so that K is a whole number of limbs; any
  // multiple of 2^L above the bound serves.
  if (L < 6) s = (s + (int64_t(1) << (6 - L)) - 1) >> (6 - L) << (6 - L);
  // The shifts of the integer layer take counts below 2^30.
  if ((s << L) >= (int64_t(1) << 30)) RaiseError(ModZPoly, 150, 2);
  return {L, static_cast<int32_t>(s)};
}

// Bound on the bits of a product coefficient: both operands' largest bit
// lengths, the number of terms and one bit for the sign.
int64_t ProductBits(int32_t da, int32_t db, int64_t bitsA, int64_t bitsB) {
  return IntBitLength(std::min(da, db)) + 2 + bitsA + bitsB;
}

// Shared body of the square and the product; b nil squares.
void FFTProduct(PZPoly a, PZPoly b, PBigInt m) {
  bool sqr = b == nullptr;
  int32_t da = a->Degree, db = sqr ? da : b->Degree;
  int32_t D = da + db;
  int64_t bits = ProductBits(da, db, ZPolyMaxBits(a), sqr ? ZPolyMaxBits(a) : ZPolyMaxBits(b));
  const TTransformShape shape = ShapeFor(D, bits);
  const int32_t L = shape.L, n = 1 << (L + 1);
  const int64_t s = shape.s;
  const int32_t K = static_cast<int32_t>(s << L);

  TFermatRing ring(K);
  int32_t W = ring.W;
  std::vector<uint64_t> PA(static_cast<size_t>(n) * W), PB(sqr ? 0 : static_cast<size_t>(n) * W);
  LoadPoints(ring, PA.data(), n, a);
  ring.Transform(PA.data(), static_cast<int32_t>(s), L, true);
  if (!sqr) {
    LoadPoints(ring, PB.data(), n, b);
    ring.Transform(PB.data(), static_cast<int32_t>(s), L, true);
  }
  for (int32_t i = 0; i < n; i++) {
    uint64_t* x = PA.data() + static_cast<size_t>(i) * W;
    ring.MulMod(x, x, sqr ? x : PB.data() + static_cast<size_t>(i) * W);
  }
  ring.Transform(PA.data(), static_cast<int32_t>(s), L, false);

  // Unscaling: w/n = -w*2^(K-L-1) modulo M; a residue of 2^(K-1) or more
  // is the negative coefficient residue - M.
  ZPolyReserve(a, D);
  std::vector<uint64_t> t(W);
  for (int32_t i = 0; i <= D; i++) {
    PBigInt c = a->Coefs[i];
    uint64_t* w = PA.data() + static_cast<size_t>(i) * W;
    if (ring.IsZero(w)) {
      CoefSetZero(c);
      continue;
    }
    ring.MulPow2(w, static_cast<int64_t>(2) * K - L - 1);
    bool negative = TestBit(w, K - 1) || TestBit(w, K);
    if (negative) {
      LimbsSubN3(t.data(), ring.M(), w, W);
      ring.Store(c, t.data());
      c->Sign = c->Count != 0 ? 1 : 0;
    } else {
      ring.Store(c, w);
    }
  }
  a->Degree = D;
  ZPolyReduceCoefs(a, m);
}

// ---- Several coefficients per point ----
//
// With small coefficients the rule K >= n/2 makes every point far wider
// than its coefficient needs. Packing g consecutive coefficients a_(ig+k)
// (k < g, all non-negative) into one point as the sum of a_(ig+k)*2^(kw)
// divides n by g: a block of the product is the sum over its 2g - 1 slots of
// partial coefficient sums, each below 2^w when w bounds every product
// coefficient, so the slots are read back exactly and added where blocks
// overlap.

// Model cost of a transform product with g coefficients per point: n
// pointwise products of K-bit numbers and the butterflies of two or three
// transforms.
double PackedCost(int32_t da, int32_t db, int64_t bitsA, int64_t bitsB, bool sqr, int32_t g) {
  const int64_t w = ProductBits(da, db, bitsA, bitsB);
  const int32_t pa = da / g, pb = db / g;  // degrees of the packed operands
  const int64_t ba = g == 1 ? bitsA : (g - 1) * w + bitsA;
  const int64_t bb = g == 1 ? bitsB : (g - 1) * w + bitsB;
  const TTransformShape t = ShapeFor(pa + pb, ProductBits(pa, pb, ba, bb));
  const double n = std::ldexp(1.0, t.L + 1);
  const double limbs = static_cast<double>((static_cast<int64_t>(t.s) << t.L) / 64 + 1);
  return n * (LimbProductCost(static_cast<int32_t>(limbs)) +
              ZPolyButterflyCost * (sqr ? 2 : 3) * 0.5 * (t.L + 1) * limbs);
}

// Non-negative coefficients only: the packed points need them.
bool AllNonNegative(PZPoly a) {
  for (int32_t i = 0; i <= a->Degree; i++)
    if (a->Coefs[i]->Sign != 0) return false;
  return true;
}

// P := the polynomial whose coefficient i is the sum over k < g of
// a_(ig+k)*2^(kw), for non-negative coefficients below 2^w.
void PackSlots(PZPoly P, PZPoly a, int32_t g, int64_t w) {
  const int32_t na = a->Degree + 1;
  const int32_t np = (na + g - 1) / g;
  ZPolyReserve(P, np - 1);
  const int32_t limbs = static_cast<int32_t>((g * w + 63) / 64 + 1);
  for (int32_t i = 0; i < np; i++) {
    PBigInt c = P->Coefs[i];
    BigIntReserve(c, limbs);
    LimbsFill(c->Limbs, limbs, 0);
    for (int32_t k = 0; k < g && i * g + k < na; k++) {
      const PBigInt x = a->Coefs[i * g + k];
      const int64_t off = k * w;
      uint64_t* d = c->Limbs + off / 64;
      const uint32_t b = static_cast<uint32_t>(off % 64);
      for (int32_t j = 0; j < x->Count; j++) {
        d[j] |= x->Limbs[j] << b;
        if (b != 0) d[j + 1] |= x->Limbs[j] >> (64 - b);
      }
    }
    c->Count = limbs;
    c->Sign = 0;
    BigIntNormalize(c);
  }
  P->Degree = np - 1;
}

// R[0..D] := the product read back from the block product Q: field t (w
// bits) of block j is added to coefficient jg + t.
void UnpackSlots(PZPoly R, PZPoly Q, int32_t g, int64_t w, int32_t D) {
  ZPolyReserve(R, D);
  for (int32_t i = 0; i <= D; i++) CoefSetZero(R->Coefs[i]);
  TBigIntTempGuard guard;
  PBigInt f;
  BigIntTempGet(f);
  const int32_t fl = static_cast<int32_t>(w / 64 + 2);
  BigIntReserve(f, fl);
  for (int32_t j = 0; j <= Q->Degree; j++) {
    const PBigInt c = Q->Coefs[j];
    const int64_t bits = BigIntBitLength(c);
    for (int32_t t = 0; t * w < bits; t++) {
      const int32_t idx = j * g + t;
      const int64_t off = t * w;
      const int32_t q = static_cast<int32_t>(off / 64);
      const int32_t avail = std::min(fl, c->Count - q);
      if (static_cast<uint32_t>(off % 64) == 0)
        LimbsCopy(f->Limbs, c->Limbs + q, avail);
      else
        LimbsShr(f->Limbs, c->Limbs + q, avail, static_cast<uint32_t>(off % 64));
      LimbsFill(f->Limbs + avail, fl - avail, 0);
      // Keep the low w bits.
      const int32_t wq = static_cast<int32_t>(w / 64);
      const uint32_t wb = static_cast<uint32_t>(w % 64);
      f->Limbs[wq] &= wb == 0 ? 0 : (uint64_t(1) << wb) - 1;
      for (int32_t i = wq + 1; i < fl; i++) f->Limbs[i] = 0;
      f->Count = fl;
      f->Sign = 0;
      BigIntNormalize(f);
      if (idx <= D && f->Count != 0) BigIntAdd(R->Coefs[idx], f);
    }
  }
  R->Degree = D;
}

// The product (b nil: the square) with g coefficients per point.
void PackedProduct(PZPoly a, PZPoly b, PBigInt m, int32_t g) {
  const bool sqr = b == nullptr;
  const int32_t da = a->Degree, db = sqr ? da : b->Degree;
  const int64_t w = ProductBits(da, db, ZPolyMaxBits(a), sqr ? ZPolyMaxBits(a) : ZPolyMaxBits(b));
  TZPolyHolder PA, PB, R;
  PackSlots(PA, a, g, w);
  if (sqr) {
    FFTProduct(PA, nullptr, nullptr);
  } else {
    PackSlots(PB, b, g, w);
    FFTProduct(PA, PB, nullptr);
  }
  UnpackSlots(R, PA, g, w, da + db);
  ZPolySwap(a, R);
  ZPolyReduceCoefs(a, m);
}

// The product by the transform, with the packing of the least model cost.
void TransformProduct(PZPoly a, PZPoly b, PBigInt m) {
  const bool sqr = b == nullptr;
  const int32_t g = ZPolyTransformPacking(a->Degree, sqr ? a->Degree : b->Degree, ZPolyMaxBits(a),
                                          sqr ? ZPolyMaxBits(a) : ZPolyMaxBits(b), sqr);
  if (g > 1 && AllNonNegative(a) && (sqr || AllNonNegative(b)))
    PackedProduct(a, b, m, g);
  else
    FFTProduct(a, b, m);
}

// The public transforms on pooled numbers: through the limb vectors.
void TransformBigInts(PBigInt* A, int32_t s, int32_t L, int32_t K, bool forward) {
  TFermatRing ring(K);
  int32_t n = 1 << (L + 1), W = ring.W;
  std::vector<uint64_t> P(static_cast<size_t>(n) * W);
  for (int32_t i = 0; i < n; i++) ring.Load(P.data() + static_cast<size_t>(i) * W, A[i]);
  ring.Transform(P.data(), s, L, forward);
  for (int32_t i = 0; i < n; i++) ring.Store(A[i], P.data() + static_cast<size_t>(i) * W);
}

}  // namespace

int32_t CeilLog2(int32_t n) {
  int32_t k = 0;
  int64_t p = 1;
  while (p < n) {
    p <<= 1;
    k++;
    if (k >= 31) RaiseError(ModZPoly, 150, 1);
  }
  return k;
}

void FermatMulPow2(PBigInt x, PBigInt M, PBigInt t, int32_t e, int32_t K) {
  if (e <= 0 || CoefIsZero(x)) return;
  uint32_t low = static_cast<uint32_t>(K - e);
  BigIntShr3(t, x, low);
  BigIntTruncBits(x, static_cast<int32_t>(low));
  if (CoefIsZero(x)) {
    BigIntAssign(x, M);
    BigIntSub(x, t);
  } else {
    BigIntShl(x, static_cast<uint32_t>(e));
    BigIntSub(x, t);
  }
}

void FermatFFT(PBigInt* A, int32_t s, int32_t L, PBigInt /*M*/, PBigInt /*t1*/, PBigInt /*t2*/,
               int32_t K) {
  TransformBigInts(A, s, L, K, true);
}

void FermatFFTInverse(PBigInt* A, int32_t s, int32_t L, PBigInt /*M*/, PBigInt /*t1*/,
                      PBigInt /*t2*/, int32_t K) {
  TransformBigInts(A, s, L, K, false);
}

void ZPolySqrFFT(PZPoly a, PBigInt m) {
  if (a->Degree <= 0) {
    ZPolySqrSchool(a, m);
    return;
  }
  TransformProduct(a, nullptr, m);
}

void ZPolyMulFFT(PZPoly a, PZPoly b, PBigInt m) {
  if (a == b) {
    ZPolySqrFFT(a, m);
    return;
  }
  if (a->Degree <= 0 || b->Degree <= 0) {
    ZPolyMulSchool(a, b, m);
    return;
  }
  TransformProduct(a, b, m);
}

int32_t ZPolyTransformPacking(int32_t da, int32_t db, int64_t bitsA, int64_t bitsB, bool sqr) {
  if (da <= 0 || db <= 0) return 1;
  int32_t best = 1;
  double bestCost = PackedCost(da, db, bitsA, bitsB, sqr, 1);
  for (int32_t g = 2; g <= ZPolyMaxPacking && g <= std::min(da, db); g++) {
    const double c = PackedCost(da, db, bitsA, bitsB, sqr, g);
    if (c < bestCost) {
      best = g;
      bestCost = c;
    }
  }
  return best;
}

}  // namespace kz
