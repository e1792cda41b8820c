// Products and squares of integer polynomials: the method choice, the
// schoolbook method and Karatsuba on arrays of coefficient pointers.
#include <algorithm>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "classpoly/zpoly.h"

namespace kz {

namespace {

// Index is a degree (the square's degree, or the average of two degrees). Sqr and Mul are the
// modulus limb counts from which the transform is chosen over Karatsuba.
struct TAnchor {
  int32_t Index;
  int32_t Sqr;
  int32_t Mul;
};

// Measured crossovers; the entries between two anchors of one run are
// interpolated linearly, so that they fall from one power of two to the
// next, where the transform length doubles and the entries jump up.
constexpr TAnchor Anchors[] = {
    {21, 1576, 1312}, {24, 202, 178}, {31, 82, 64},                       //
    {34, 730, 978},   {36, 194, 168}, {48, 44, 38},   {63, 22, 20},      //
    {64, 190, 168},   {96, 18, 18},   {127, 10, 12},                      //
    {128, 52, 54},    {192, 10, 12},  {224, 6, 6},    {232, 4, 6},        //
    {255, 4, 6},      {256, 26, 26},
};
// Runs of anchors, as index ranges into Anchors.
constexpr int32_t RunStart[] = {0, 3, 7, 10, 15};
// Both bounds are inclusive.
constexpr int32_t RunEnd[] = {2, 6, 9, 14, 15};

// Entries outside every run stay 8192, so those degrees take Karatsuba unless the modulus has 8192
// limbs or more. Example: between {21, 1576} and {24, 202}, the square table gets 1118 at 22 and
// 660 at 23.
constexpr std::array<int32_t, 257> BuildTable(bool Sqr) {
  std::array<int32_t, 257> t{};
  for (int32_t i = 0; i <= 256; i++) t[i] = 8192;
  for (int32_t r = 0; r < 5; r++) {
    for (int32_t a = RunStart[r]; a <= RunEnd[r]; a++) {
      const TAnchor& x = Anchors[a];
      t[x.Index] = Sqr ? x.Sqr : x.Mul;
      // Interpolation stops at the end of a run so that it never spans the jump to the next run.
      if (a == RunEnd[r]) break;
      const TAnchor& y = Anchors[a + 1];
      int32_t vx = Sqr ? x.Sqr : x.Mul, vy = Sqr ? y.Sqr : y.Mul;
      for (int32_t i = x.Index + 1; i < y.Index; i++)
        t[i] = vx + (vy - vx) * (i - x.Index) / (y.Index - x.Index);
    }
  }
  return t;
}

// Slot i := slot i + x*y, with a pool temporary.
inline void AddMul(PBigInt r, PBigInt x, PBigInt y, PBigInt t) {
  BigIntMul(t, x, y);
  BigIntAdd(r, t);
}

// When squaring, y is ignored.
inline void Product(PBigInt r, PBigInt x, PBigInt y, bool Sqr) {
  if (Sqr)
    BigIntSqr(r, x);
  else
    BigIntMul(r, x, y);
}

// The recursion for both forms; with Sqr set, B is ignored and A is
// squared.
void KaratsubaRec(PBigInt* R, PBigInt* A, PBigInt* B, PBigInt* T, int32_t n, bool Sqr) {
  // R receives the 2n + 1 coefficients of the product of A and B, each with n + 1 coefficients. T
  // is scratch sized by ZPolyKaratsubaScratch(n), and the callers keep R apart from A and B.
  if (Sqr) B = A;
  if (n == 0) {
    Product(R[0], A[0], B[0], Sqr);
    return;
  }
  if (n == 1) {
    Product(R[0], A[0], B[0], Sqr);
    Product(R[2], A[1], B[1], Sqr);
    // R1 = (a0 + a1)(b0 + b1) - a0*b0 - a1*b1. Example: (1 + 2X)(3 + 4X) gives R0 = 3, R2 = 8 and
    // R1 = 3*7 - 3 - 8 = 10.
    BigIntAdd3(T[0], A[0], A[1]);
    if (Sqr) {
      BigIntSqr(R[1], T[0]);
    } else {
      BigIntAdd3(T[1], B[0], B[1]);
      BigIntMul(R[1], T[0], T[1]);
    }
    BigIntSub(R[1], R[0]);
    BigIntSub(R[1], R[2]);
    return;
  }
  if (n == 2) {
    KaratsubaRec(R, A, B, T, 1, Sqr);
    PBigInt s = T[0], t = T[1], s1 = T[2], t1 = T[3], u = T[4], st = T[5];
    BigIntAdd3(s, A[0], A[2]);
    BigIntAdd3(s1, s, A[1]);
    if (Sqr) {
      BigIntSqr(u, s1);
      BigIntSqr(st, s);
    } else {
      BigIntAdd3(t, B[0], B[2]);
      BigIntAdd3(t1, t, B[1]);
      BigIntMul(u, s1, t1);
      BigIntMul(st, s, t);
    }
    // u = (a0+a1+a2)(b0+b1+b2) - (a0+a2)(b0+b2) - a1*b1 holds both the X and the X^3 cross terms,
    // so R3 = u - R1. st supplies a0*b2 + a2*b0 for R2.
    BigIntSub(u, st);
    BigIntSub(u, R[2]);
    Product(R[4], A[2], B[2], Sqr);
    BigIntSub3(R[3], u, R[1]);
    BigIntAdd(R[2], st);
    BigIntSub(R[2], R[0]);
    BigIntSub(R[2], R[4]);
    return;
  }
  if (n & 1) {
    // h coefficients in each half; the middle product has n coefficients
    // and is built in R's top, then parked in T while the halves multiply.
    int32_t h = (n + 1) / 2;
    PBigInt* sA = T;
    PBigInt* sB = T + h;
    for (int32_t i = 0; i < h; i++) {
      BigIntAdd3(sA[i], A[i], A[h + i]);
      if (!Sqr) BigIntAdd3(sB[i], B[i], B[h + i]);
    }
    // The half sums fill T[0..n], so the recursion's scratch starts at T + n + 1.
    KaratsubaRec(R + n + 1, sA, sB, T + n + 1, h - 1, Sqr);
    // sA and sB are dead now, so their slots take the middle product.
    for (int32_t i = 0; i < n; i++) BigIntSwap(T[i], R[n + 1 + i]);
    PBigInt* M = T;
    KaratsubaRec(R, A, B, T + n, h - 1, Sqr);
    KaratsubaRec(R + n + 1, A + h, B + h, T + n, h - 1, Sqr);
    // R[n] lies between the two half products and receives no term from either.
    CoefSetZero(R[n]);
    // All subtractions first: the additions overwrite halves still read.
    for (int32_t i = 0; i < n; i++) {
      BigIntSub(M[i], R[i]);
      BigIntSub(M[i], R[n + 1 + i]);
    }
    for (int32_t i = 0; i < n; i++) BigIntAdd(R[h + i], M[i]);
    return;
  }
  // n even: h + 1 low coefficients and h high ones; the sums have h + 1
  // coefficients and their product n + 1, whose top one cancels.
  int32_t h = n / 2;
  PBigInt* sA = T;
  PBigInt* sB = T + h + 1;
  for (int32_t i = 0; i < h; i++) {
    BigIntAdd3(sA[i], A[i], A[h + 1 + i]);
    if (!Sqr) BigIntAdd3(sB[i], B[i], B[h + 1 + i]);
  }
  BigIntAssign(sA[h], A[h]);
  if (!Sqr) BigIntAssign(sB[h], B[h]);
  // sA and sB take n + 2 slots, so the scratch starts after them.
  KaratsubaRec(R + n, sA, sB, T + n + 2, h, Sqr);
  for (int32_t i = 0; i < n; i++) BigIntSwap(T[i], R[n + i]);
  PBigInt* M = T;
  KaratsubaRec(R, A, B, T + n + 1, h, Sqr);
  // The high half has h coefficients, hence degree h - 1 and only n - 1 product coefficients.
  KaratsubaRec(R + n + 2, A + h + 1, B + h + 1, T + n + 1, h - 1, Sqr);
  // R[n+1] lies between the low product R[0..n] and the high one, so it starts at zero.
  CoefSetZero(R[n + 1]);
  for (int32_t i = 0; i < n; i++) {
    BigIntSub(M[i], R[i]);
    // Only the high product lacks slot n - 1. The low product's top R[n] is skipped, since it
    // cancels the middle product's top.
    if (i <= n - 2) BigIntSub(M[i], R[n + 2 + i]);
  }
  for (int32_t i = 0; i < n; i++) BigIntAdd(R[h + 1 + i], M[i]);
}

// A zero operand: a zero a stays, a zero b makes a zero. True when done.
bool ZeroOperand(PZPoly a, PZPoly b) {
  if (a->Degree < 0) return true;
  if (b->Degree >= 0) return false;
  a->Degree = -1;
  return true;
}

// Pool temporaries in a heap array, released with the guard's mark.
struct TTempArray {
  std::vector<PBigInt> Items;
  // n = 0 still allocates one slot, so data() is never null; only n items come from the pool.
  explicit TTempArray(int32_t n) : Items(std::max(n, 1)) { BigIntTempGetN(Items.data(), n); }
  PBigInt* data() { return Items.data(); }
};

}  // namespace

constexpr std::array<int32_t, 257> ZPolySqrThreshold = BuildTable(true);
constexpr std::array<int32_t, 257> ZPolyMulThreshold = BuildTable(false);

// A nil m leaves the coefficients as they are, for products over the integers.
void ZPolyReduceCoefs(PZPoly a, PBigInt m) {
  if (m == nullptr) return;
  for (int32_t i = 0; i <= a->Degree; i++) BigIntMod(a->Coefs[i], m);
  ZPolyNormalize(a);
}

// Returns 0 for schoolbook, 1 for Karatsuba and 2 for the transform. Moduli under 4 limbs never
// use Karatsuba. Example: d = 22 has the square entry 1118, so Karatsuba is used for 4 to 1117
// limbs.
int32_t ZPolySqrMethod(int32_t limbs, int32_t d) {
  if (d < 8) return 0;
  if (limbs < 4) return d >= ZPolySmallModulusTransformDegree ? 2 : 0;
  if (d > 256) return 2;
  return ZPolySqrThreshold[d] > limbs ? 1 : 2;
}

int32_t ZPolyMulMethod(int32_t limbs, int32_t da, int32_t db) {
  // If either degree is under 4, schoolbook is used.
  if (std::min(da, db) < 4) return 0;
  // k is the average degree rounded up, computed in 64 bits; degrees 30 and 15 give k = 23.
  int32_t k = static_cast<int32_t>((static_cast<int64_t>(da) + db + 1) / 2);
  if (limbs < 4) return k >= ZPolySmallModulusTransformDegree ? 2 : 0;
  if (k > 256) return 2;
  return ZPolyMulThreshold[k] > limbs ? 1 : 2;
}

void ZPolySqrMod(PZPoly a, PBigInt m) {
  int32_t d = a->Degree;
  if (d < 0) return;
  if (d == 0) {
    BigIntSqrInPlace(a->Coefs[0]);
    BigIntMod(a->Coefs[0], m);
    ZPolyNormalize(a);
    return;
  }
  switch (ZPolySqrMethod(m->Count, d)) {
    case 0: ZPolySqrSchool(a, m); break;
    case 1: ZPolySqrKaratsuba(a, m); break;
    default: ZPolySqrFFT(a, m); break;
  }
}

void ZPolyMulMod(PZPoly a, PZPoly b, PBigInt m) {
  // Multiplying a by itself takes the cheaper squaring path.
  if (a == b) {
    ZPolySqrMod(a, m);
    return;
  }
  if (ZeroOperand(a, b)) return;
  switch (ZPolyMulMethod(m->Count, a->Degree, b->Degree)) {
    case 0: ZPolyMulSchool(a, b, m); break;
    case 1: ZPolyMulKaratsuba(a, b, m); break;
    default: ZPolyMulFFT(a, b, m); break;
  }
}

// Diagonal squares go to the even slots, and the odd slots start at zero. Each cross product
// c_i*c_j with i > j is doubled and added once.
void ZPolySqrSchool(PZPoly a, PBigInt m) {
  int32_t d = a->Degree;
  if (d < 0) return;
  if (d == 0) {
    BigIntSqrInPlace(a->Coefs[0]);
    // m may be nil, as in ZPolySqrMod's callers over the integers.
    if (m != nullptr) BigIntMod(a->Coefs[0], m);
    ZPolyNormalize(a);
    return;
  }
  TBigIntTempGuard guard;
  PBigInt t;
  BigIntTempGet(t);
  TZPolyHolder R;
  ZPolyReserve(R, 2 * d);
  PBigInt* r = R->Coefs;
  PBigInt* c = a->Coefs;
  for (int32_t i = 0; i <= d; i++) {
    BigIntSqr(r[2 * i], c[i]);
    if (i < d) CoefSetZero(r[2 * i + 1]);
  }
  for (int32_t i = d; i >= 1; i--)
    for (int32_t j = i - 1; j >= 0; j--) {
      BigIntMul(t, c[i], c[j]);
      BigIntShl1(t);
      BigIntAdd(r[i + j], t);
    }
  R->Degree = 2 * d;
  ZPolySwap(a, R);
  ZPolyReduceCoefs(a, m);
}

void ZPolyMulSchool(PZPoly a, PZPoly b, PBigInt m) {
  if (a == b) {
    ZPolySqrSchool(a, m);
    return;
  }
  if (ZeroOperand(a, b)) return;
  int32_t da = a->Degree, db = b->Degree;
  // A constant b scales a in place.
  if (db == 0) {
    for (int32_t i = 0; i <= da; i++) BigIntMulInPlace(a->Coefs[i], b->Coefs[0]);
    ZPolyReduceCoefs(a, m);
    return;
  }
  TBigIntTempGuard guard;
  PBigInt t;
  BigIntTempGet(t);
  TZPolyHolder R;
  ZPolyReserve(R, da + db);
  PBigInt* r = R->Coefs;
  // The row for a_0 initializes r[0..db], so the later rows only accumulate.
  for (int32_t j = 0; j <= db; j++) BigIntMul(r[j], a->Coefs[0], b->Coefs[j]);
  for (int32_t j = db + 1; j <= da + db; j++) CoefSetZero(r[j]);
  for (int32_t i = da; i >= 1; i--)
    for (int32_t j = db; j >= 0; j--) AddMul(r[i + j], a->Coefs[i], b->Coefs[j], t);
  R->Degree = da + db;
  ZPolySwap(a, R);
  ZPolyReduceCoefs(a, m);
}

// This mirrors KaratsubaRec's use of T: n + 1 sum slots for odd n, or n + 2 for even n, plus the
// deeper level. Example: n = 5 needs 6 + 6 = 12 slots.
int32_t ZPolyKaratsubaScratch(int32_t n) {
  if (n <= 0) return 0;
  if (n == 1) return 2;
  if (n == 2) return 6;
  if (n & 1) return n + 1 + ZPolyKaratsubaScratch((n + 1) / 2 - 1);
  return n + 2 + ZPolyKaratsubaScratch(n / 2);
}

void ZPolySqrKaratsubaRec(PBigInt* R, PBigInt* A, PBigInt* T, int32_t n) {
  KaratsubaRec(R, A, A, T, n, true);
}

void ZPolyMulKaratsubaRec(PBigInt* R, PBigInt* A, PBigInt* B, PBigInt* T, int32_t n) {
  KaratsubaRec(R, A, B, T, n, false);
}

void ZPolySqrKaratsuba(PZPoly a, PBigInt m) {
  int32_t d = a->Degree;
  if (d < 0) return;
  ZPolyReserve(a, 2 * d);
  TBigIntTempGuard guard;
  TTempArray tmp(d + 1 + ZPolyKaratsubaScratch(d));
  PBigInt* in = tmp.data();
  // The input is swapped out into pool temporaries so that a's own slots can take the product.
  for (int32_t i = 0; i <= d; i++) BigIntSwap(in[i], a->Coefs[i]);
  KaratsubaRec(a->Coefs, in, in, in + d + 1, d, true);
  a->Degree = 2 * d;
  ZPolyReduceCoefs(a, m);
}

// The longer operand is cut into blocks as long as the shorter one, and each block's balanced
// product is added at its offset; a shorter leftover swaps roles and cuts the shorter operand
// instead. Example: degrees 7 and 2 give blocks at offsets 0 and 3, then Lc[6..7] times Sc[0..1]
// at 6 and times Sc[2] at 8.
void ZPolyMulKaratsuba(PZPoly a, PZPoly b, PBigInt m) {
  if (a == b) {
    ZPolySqrKaratsuba(a, m);
    return;
  }
  if (ZeroOperand(a, b)) return;
  int32_t da = a->Degree, db = b->Degree;
  PZPoly Lp = da >= db ? a : b;
  PZPoly Sp = da >= db ? b : a;
  int32_t ds = Sp->Degree;
  TZPolyHolder R;
  ZPolyReserve(R, da + db);
  PBigInt* r = R->Coefs;
  for (int32_t i = 0; i <= da + db; i++) CoefSetZero(r[i]);
  TBigIntTempGuard guard;
  int32_t scratch = ZPolyKaratsubaScratch(ds);
  // Beyond the recursion's scratch, 2*ds + 1 slots hold each block product and one more holds t.
  TTempArray tmp(scratch + 2 * ds + 2);
  PBigInt* T = tmp.data();
  PBigInt* P = T + scratch;
  PBigInt t = P[2 * ds + 1];
  PBigInt* Lc = Lp->Coefs;
  PBigInt* Sc = Sp->Coefs;
  int32_t l = Lp->Degree, s = ds, off = 0;
  for (;;) {
    if (l >= s) {
      if (s == 0) {
        for (int32_t i = l; i >= 0; i--) AddMul(r[off + i], Lc[i], Sc[0], t);
        break;
      }
      KaratsubaRec(P, Lc, Sc, T, s, false);
      for (int32_t k = 0; k <= 2 * s; k++) BigIntAdd(r[off + k], P[k]);
      Lc += s + 1;
      off += s + 1;
      l -= s + 1;
      // A negative l means the longer operand was used up exactly.
      if (l < 0) break;
    } else {
      if (l == 0) {
        for (int32_t i = s; i >= 0; i--) AddMul(r[off + i], Sc[i], Lc[0], t);
        break;
      }
      KaratsubaRec(P, Lc, Sc, T, l, false);
      for (int32_t k = 0; k <= 2 * l; k++) BigIntAdd(r[off + k], P[k]);
      Sc += l + 1;
      off += l + 1;
      s -= l + 1;
    }
  }
  R->Degree = da + db;
  ZPolySwap(a, R);
  ZPolyReduceCoefs(a, m);
}

}  // namespace kz
