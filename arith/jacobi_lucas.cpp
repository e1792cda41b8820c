#include "arith/jacobi_lucas.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/limbs.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

const int32_t KroneckerTwoTable[3][8] = {
    {0, -1, 0, 1, 0, 1, 0, -1},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 0, -1, 0, -1, 0, 1},
};

namespace {

// |v| as an unsigned word; -2^63 gives 2^63.
inline uint64_t Magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

inline int32_t TwoSign(int32_t k, uint64_t b) { return KroneckerTwoTable[k + 1][b & 7]; }

// True when n is odd and at least 3 as a signed value.
inline bool IsOddModulus(PBigInt n) {
  if (n->Sign != 0 || n->Count == 0 || (n->Limbs[0] & 1) == 0) return false;
  return n->Count > 1 || n->Limbs[0] >= 3;
}

}  // namespace

int32_t JacobiIntWord(int64_t a, uint64_t b) {
  if ((b & 1) == 0) RaiseError(ModNumberTheory, 9, 1);
  if (a >= 0) return WordJacobi(static_cast<uint64_t>(a), b);
  int32_t j = WordJacobi(Magnitude(a), b);
  return (b & 3) == 3 ? -j : j;
}

// Binary method on unsigned magnitudes with the signs carried separately, so
// that -2^63 needs no special case.
int32_t KroneckerInt(int64_t sa, int64_t sb) {
  if (sb == 0) return (sa == 1 || sa == -1) ? 1 : 0;
  if ((sa & 1) == 0 && (sb & 1) == 0) return 0;
  bool aNeg = sa < 0, bNeg = sb < 0;
  uint64_t a = Magnitude(sa), b = Magnitude(sb);
  int32_t k = 1;
  b >>= __builtin_ctzll(b) & ~1;  // drop factors 4
  if ((b & 1) == 0) {
    b >>= 1;
    k = TwoSign(1, static_cast<uint64_t>(sa));  // (2/a) by a mod 8, two's complement
  }
  if (bNeg && aNeg) k = -k;
  if (aNeg && (b & 3) == 3) k = -k;
  a %= b;
  while (a != 0) {
    a >>= __builtin_ctzll(a) & ~1;
    if ((a & 1) == 0) {
      a >>= 1;
      k = TwoSign(k, b);
    }
    if (b > a) {
      if ((a & 3) == 3 && (b & 3) == 3) k = -k;
      uint64_t t = b - a;
      b = a;
      a = t;
    } else {
      a -= b;
    }
  }
  return b > 1 ? 0 : k;
}

int32_t BigIntJacobiCore(PBigInt a, PBigInt n) {
  int32_t j = 1;
  BigIntMod(a, n);
  for (;;) {
    if (n->Count == 1) return j * WordJacobi(a->Count == 0 ? 0 : a->Limbs[0], n->Limbs[0]);
    if (a->Count == 0) return 0;
    if ((a->Limbs[0] & 1) == 0) {
      int32_t twos = BigIntRemoveTwos(a);
      uint64_t n8 = n->Limbs[0] & 7;
      if ((twos & 1) != 0 && (n8 == 3 || n8 == 5)) j = -j;
    }
    if (a->Count == 1 && a->Limbs[0] == 1) return j;
    if ((a->Limbs[0] & 3) == 3 && (n->Limbs[0] & 3) == 3) j = -j;
    BigIntMod(n, a);
    BigIntSwap(a, n);
  }
}

namespace {

// The core on pooled copies of a and n.
int32_t JacobiOfCopies(PBigInt a, PBigInt n) {
  TBigIntTempGuard guard;
  PBigInt ta, tn;
  BigIntTempGet2(ta, tn);
  BigIntAssign(ta, a);
  BigIntAssign(tn, n);
  return BigIntJacobiCore(ta, tn);
}

}  // namespace

int32_t JacobiIntBigInt(int64_t a, PBigInt n) {
  if (!IsOddModulus(n)) RaiseError(ModNumberTheory, 3, 1);
  TBigIntTempGuard guard;
  PBigInt ta;
  BigIntTempGet(ta);
  BigIntSetInt(ta, a);
  return JacobiOfCopies(ta, n);
}

int32_t JacobiBigIntInt(PBigInt a, int64_t n) {
  if (n < 3 || (n & 1) == 0) RaiseError(ModNumberTheory, 4, 1);
  return WordJacobi(BigIntModWord(a, static_cast<uint64_t>(n)), static_cast<uint64_t>(n));
}

int32_t BigIntJacobi(PBigInt a, PBigInt n) {
  if (!IsOddModulus(n)) RaiseError(ModNumberTheory, 5, 1);
  return JacobiOfCopies(a, n);
}

namespace {

// dest := x*y - z*w mod N, in [0, N); t is scratch.
void MulSubMulMod(PBigInt dest, PBigInt x, PBigInt y, PBigInt z, PBigInt w, PBigInt t, PBigInt N) {
  BigIntMul(t, z, w);
  BigIntMul(dest, x, y);
  BigIntSub(dest, t);
  BigIntMod(dest, N);
}

}  // namespace

// Ladder on (V_m, V_(m+1), Q^m) from m = 1:
//   V_(2m)   = V_m^2 - 2 Q^m,           V_(2m+1) = V_m V_(m+1) - P Q^m,
//   V_(2m+2) = V_(m+1)^2 - 2 Q^(m+1).
void BigIntLucasV(PBigInt V, PBigInt k, PBigInt P, PBigInt Q, PBigInt N) {
  if (k->Count == 0) {
    BigIntSetWord(V, 2);
    return;
  }
  BigIntAssign(V, P);
  BigIntMod(V, N);
  int32_t bits = BigIntBitLength(k);
  if (bits == 1) return;

  TBigIntTempGuard guard;
  PBigInt W, Qm, Pm, Qr, t, u;
  BigIntTempGet3(W, Qm, Pm);
  BigIntTempGet3(Qr, t, u);
  BigIntAssign(Pm, V);
  BigIntAssign(Qr, Q);
  BigIntMod(Qr, N);
  BigIntAssign(Qm, Qr);
  // W := P^2 - 2Q
  BigIntDouble(u, Qr);
  BigIntSqr(W, Pm);
  BigIntSub(W, u);
  BigIntMod(W, N);

  for (int32_t i = bits - 2; i >= 1; --i) {
    if (BigIntTestBit(k, static_cast<uint32_t>(i))) {
      MulSubMulMod(u, V, W, Pm, Qm, t, N);  // V_(2m+1)
      BigIntSwap(V, u);
      BigIntMul(t, Qm, Qr);  // Q^(m+1)
      BigIntShl1(t);
      BigIntSqr(u, W);
      BigIntSub(u, t);
      BigIntMod(u, N);  // V_(2m+2)
      BigIntSwap(W, u);
      BigIntSqr(u, Qm);
      if (Qr->Count > 1) BigIntMod(u, N);  // a word Q is multiplied in before the one reduction
      BigIntMul(Qm, u, Qr);
      BigIntMod(Qm, N);
    } else {
      MulSubMulMod(u, W, V, Pm, Qm, t, N);  // V_(2m+1)
      BigIntSwap(W, u);
      BigIntDouble(t, Qm);
      BigIntSqr(u, V);
      BigIntSub(u, t);
      BigIntMod(u, N);  // V_(2m)
      BigIntSwap(V, u);
      BigIntSqr(u, Qm);
      BigIntMod(u, N);
      BigIntSwap(Qm, u);
    }
  }
  if (BigIntTestBit(k, 0)) {
    MulSubMulMod(u, V, W, Pm, Qm, t, N);
  } else {
    BigIntDouble(t, Qm);
    BigIntSqr(u, V);
    BigIntSub(u, t);
    BigIntMod(u, N);
  }
  BigIntSwap(V, u);
}

}  // namespace kz
