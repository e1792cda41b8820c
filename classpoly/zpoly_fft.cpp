// Products of integer polynomials by a number-theoretic transform over the
// integers modulo M = 2^K + 1, whose roots of unity are powers of two: every
// twiddle is a shift and one subtraction, and the only long products are the
// pointwise ones. Residues are kept in [0, 2^K]; 2^K stands for -1.
#include <algorithm>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

inline bool IsZero(PBigInt a) { return a->Count == 0; }

// x := M - x for x in [1, 2^K]; zero stays zero.
inline void Negate(PBigInt x, PBigInt M) {
  if (IsZero(x)) return;
  BigIntSub(x, M);
  x->Sign = 0;
}

// x := x*2^e mod M for any e >= 0.
void MulPow2Any(PBigInt x, PBigInt M, PBigInt t, int64_t e, int32_t K) {
  e %= 2 * static_cast<int64_t>(K);
  if (e >= K) {
    FermatMulPow2(x, M, t, static_cast<int32_t>(e - K), K);
    Negate(x, M);
  } else {
    FermatMulPow2(x, M, t, static_cast<int32_t>(e), K);
  }
}

// x := x mod M for 0 <= x < 2^(2K+1), by the split at bit K.
void ReduceProduct(PBigInt x, PBigInt M, PBigInt t, int32_t K) {
  if (BigIntBitLength(x) <= K) return;
  BigIntShr3(t, x, static_cast<uint32_t>(K));
  BigIntTruncBits(x, K);
  BigIntSub(x, t);
  if (x->Sign != 0) BigIntAdd(x, M);
}

// Points of one operand: coefficient i, plus M when negative; zeros above.
void LoadPoints(PBigInt* A, int32_t n, PZPoly a, PBigInt M) {
  for (int32_t i = 0; i < n; i++) {
    if (i <= a->Degree) {
      BigIntAssign(A[i], a->Coefs[i]);
      if (A[i]->Sign != 0) BigIntAdd(A[i], M);
    } else {
      A[i]->Count = 0;
      A[i]->Sign = 0;
    }
  }
}

// Shared body of the square and the product; b nil squares.
void FFTProduct(PZPoly a, PZPoly b, PBigInt m) {
  bool sqr = b == nullptr;
  int32_t da = a->Degree, db = sqr ? da : b->Degree;
  int32_t D = da + db;
  int32_t L = CeilLog2(D + 1) - 1;
  int32_t n = 1 << (L + 1);
  int64_t bits = IntBitLength(std::min(da, db)) + 2 + static_cast<int64_t>(ZPolyMaxBits(a)) +
                 (sqr ? ZPolyMaxBits(a) : ZPolyMaxBits(b));
  int64_t s = (bits >> L) + 1;
  int64_t K64 = s << L;
  // The shifts of the integer layer take counts below 2^30.
  if (K64 >= (int64_t(1) << 30)) RaiseError(ModZPoly, 150, 2);
  int32_t K = static_cast<int32_t>(K64);

  TBigIntTempGuard guard;
  std::vector<PBigInt> arr(static_cast<size_t>(sqr ? n : 2 * n) + 3);
  BigIntTempGetN(arr.data(), static_cast<int32_t>(arr.size()));
  PBigInt* A = arr.data();
  PBigInt* B = sqr ? nullptr : A + n;
  PBigInt M = arr[arr.size() - 3], t1 = arr[arr.size() - 2], t2 = arr[arr.size() - 1];
  BigIntSetOne(M);
  BigIntShl(M, static_cast<uint32_t>(K));
  BigIntInc(M);

  LoadPoints(A, n, a, M);
  FermatFFT(A, static_cast<int32_t>(s), L, M, t1, t2, K);
  if (!sqr) {
    LoadPoints(B, n, b, M);
    FermatFFT(B, static_cast<int32_t>(s), L, M, t1, t2, K);
  }
  for (int32_t i = 0; i < n; i++) {
    if (sqr)
      BigIntSqr(t1, A[i]);
    else
      BigIntMul(t1, A[i], B[i]);
    BigIntSwap(A[i], t1);
    ReduceProduct(A[i], M, t1, K);
  }
  FermatFFTInverse(A, static_cast<int32_t>(s), L, M, t1, t2, K);

  ZPolyReserve(a, D);
  for (int32_t i = 0; i <= D; i++) {
    PBigInt c = a->Coefs[i];
    PBigInt w = A[i];
    if (IsZero(w)) {
      c->Count = 0;
      c->Sign = 0;
      continue;
    }
    // w/n = -w*2^(K-L-1) modulo M.
    FermatMulPow2(w, M, t1, K - L - 1, K);
    Negate(w, M);
    if (BigIntBitLength(w) >= K) BigIntSub(w, M);  // w >= 2^(K-1): negative
    BigIntSwap(c, w);
  }
  a->Degree = D;
  ZPolyReduceCoefs(a, m);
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
  if (e <= 0 || IsZero(x)) return;
  uint32_t low = static_cast<uint32_t>(K - e);
  BigIntShr3(t, x, low);
  BigIntTruncBits(x, static_cast<int32_t>(low));
  if (IsZero(x)) {
    BigIntAssign(x, M);
    BigIntSub(x, t);
  } else {
    BigIntShl(x, static_cast<uint32_t>(e));
    BigIntSub(x, t);
  }
}

void FermatFFT(PBigInt* A, int32_t s, int32_t L, PBigInt M, PBigInt t1, PBigInt t2, int32_t K) {
  int32_t n = 1 << (L + 1);
  for (int32_t t = 0; t <= L; t++) {
    int32_t half = 1 << (L - t);
    int64_t step = static_cast<int64_t>(s) << t;
    for (int32_t g = 0; g < n; g += 2 * half) {
      for (int32_t i = 0; i < half; i++) {
        PBigInt& u = A[g + i];
        PBigInt& v = A[g + i + half];
        BigIntAdd3(t1, u, v);
        if (BigIntCompare(t1, M) >= 0) BigIntSub(t1, M);
        BigIntSub3(t2, u, v);
        if (t2->Sign != 0) BigIntAdd(t2, M);
        BigIntSwap(u, t1);
        BigIntSwap(v, t2);
        MulPow2Any(v, M, t1, i * step, K);
      }
    }
  }
}

void FermatFFTInverse(PBigInt* A, int32_t s, int32_t L, PBigInt M, PBigInt t1, PBigInt t2,
                      int32_t K) {
  int32_t n = 1 << (L + 1);
  for (int32_t t = L; t >= 0; t--) {
    int32_t half = 1 << (L - t);
    int64_t step = static_cast<int64_t>(s) << t;
    for (int32_t g = 0; g < n; g += 2 * half) {
      for (int32_t i = 0; i < half; i++) {
        PBigInt& u = A[g + i];
        PBigInt& v = A[g + i + half];
        if (i > 0) MulPow2Any(v, M, t1, 2 * static_cast<int64_t>(K) - i * step, K);
        BigIntAdd3(t1, u, v);
        if (BigIntCompare(t1, M) >= 0) BigIntSub(t1, M);
        BigIntSub3(t2, u, v);
        if (t2->Sign != 0) BigIntAdd(t2, M);
        BigIntSwap(u, t1);
        BigIntSwap(v, t2);
      }
    }
  }
}

void ZPolySqrFFT(PZPoly a, PBigInt m) {
  if (a->Degree <= 0) {
    ZPolySqrSchool(a, m);
    return;
  }
  FFTProduct(a, nullptr, m);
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
  FFTProduct(a, b, m);
}

}  // namespace kz
