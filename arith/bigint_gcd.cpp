// Greatest common divisor by Lehmer's method, coprimality, least common
// multiple and modular inverses (single and batched) of TBigInt values.
#include "arith/bigint_gcd.h"

#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/word_div.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

using i128 = __int128;

// Bits [s, s + 128) of the magnitude of a (zero above its top).
u128 BitWindow(PBigInt a, int32_t s) {
  const int32_t w = s / 64, r = s % 64;
  auto limb = [a](int32_t i) -> uint64_t { return i < a->Count ? a->Limbs[i] : 0; };
  const uint64_t l0 = limb(w), l1 = limb(w + 1), l2 = limb(w + 2);
  uint64_t lo = l0, hi = l1;
  if (r != 0) {
    lo = (l0 >> r) | (l1 << (64 - r));
    hi = (l1 >> r) | (l2 << (64 - r));
  }
  return (static_cast<u128>(hi) << 64) | lo;
}

// q := x div y, r := x mod y for x >= y > 0: shift and subtract while the
// quotient is short, the library division for long ones.
inline u128 Div128(u128& r, u128 x, u128 y) {
  u128 d = y;
  int32_t sh = 0;
  while (d <= (x >> 1)) {
    if (++sh > 16) {
      r = x % y;
      return x / y;
    }
    d <<= 1;
  }
  u128 q = 0;
  r = x;
  for (; sh >= 0; --sh) {
    q <<= 1;
    if (r >= d) {
      r -= d;
      q |= 1;
    }
    d >>= 1;
  }
  return q;
}

inline u128 AbsI128(i128 x) { return x < 0 ? static_cast<u128>(-x) : static_cast<u128>(x); }

// (x, y) := (M[0]*x + M[2]*y, M[1]*x + M[3]*y) with two temporaries.
void ApplyMatrix(const int64_t* M, PBigInt x, PBigInt y, PBigInt t, PBigInt u) {
  BigIntMulInt3(t, x, M[1]);
  BigIntMulInt3(u, y, M[3]);
  BigIntAdd(t, u);
  BigIntMulInt(x, M[0]);
  BigIntMulInt(y, M[2]);
  BigIntAdd(x, y);
  BigIntSwap(y, t);
}

// Copies the one- or two-limb magnitude of a into a word pair.
inline TWord2 ToWord2(PBigInt a) {
  return TWord2{a->Count > 0 ? a->Limbs[0] : 0, a->Count > 1 ? a->Limbs[1] : 0};
}

}  // namespace

bool BigIntLehmerStep(int64_t* M, PBigInt a, PBigInt b) {
  if (b->Count == 0) return false;
  const int32_t la = BigIntBitLength(a), lb = BigIntBitLength(b);
  u128 x, y;
  if (la > 127) {
    if (la - lb >= 127) return false;
    const int32_t s = la - 127;
    x = BitWindow(a, s);
    y = BitWindow(b, s);
  } else {
    x = BitWindow(a, 0);
    y = BitWindow(b, 0);
  }
  // x = A*a' + B*b', y = C*a' + D*b' for the leading parts a', b'. The
  // signs of the cofactors alternate; every accepted one is below 2^63 in
  // magnitude: with both acceptance tests below, a' = |D1| y + |D| r and
  // y >= r + |D| + |D1| > 2 |D1| give 2 D1^2 < 2^127.
  int64_t A = 1, B = 0, C = 0, D = 1;
  while (y != 0) {
    // x >= y here; most quotients are small, so try subtraction first.
    u128 q = 1, r = x - y;
    if (r >= y) {
      r -= y;
      q = 2;
      if (r >= y) {
        r -= y;
        q = 3;
        if (r >= y) q = Div128(r, x, y);
      }
    }
    // |D1| = |B| + q |D| >= q with D != 0: a quotient of 2^63 or more
    // fails the first test.
    if (q >= (static_cast<u128>(1) << 63)) break;
    const int64_t qs = static_cast<int64_t>(q);
    const i128 C1 = static_cast<i128>(A) - static_cast<i128>(qs) * C;
    const i128 D1 = static_cast<i128>(B) - static_cast<i128>(qs) * D;
    // The quotient is that of the full numbers too when both Collins
    // conditions hold.
    if (r < AbsI128(D1) || y - r < AbsI128(static_cast<i128>(D) - D1)) break;
    x = y;
    y = r;
    A = C;
    B = D;
    C = static_cast<int64_t>(C1);
    D = static_cast<int64_t>(D1);
    if (r == 0) break;
  }
  if (B == 0) return false;
  M[0] = A;
  M[1] = C;
  M[2] = B;
  M[3] = D;
  return true;
}

bool BigIntGcd(PBigInt a, PBigInt b) {
  if (a->Count == 0) {
    BigIntAssign(a, b);
    a->Sign = 0;
    return BigIntCompareWord(a, 1) == 0;
  }
  a->Sign = 0;
  if (a == b || b->Count == 0 || BigIntEqualAbs(a, b)) return BigIntCompareWord(a, 1) == 0;

  TBigIntTempGuard guard;
  PBigInt y, t, u;
  BigIntTempGet3(y, t, u);
  BigIntAssign(y, b);
  y->Sign = 0;
  if (BigIntCompareAbs(a, y) < 0) BigIntSwap(a, y);
  int64_t M[4];
  while (y->Count != 0) {
    if (a->Count > 2) {
      if (BigIntLehmerStep(M, a, y)) {
        ApplyMatrix(M, a, y, t, u);
      } else {
        BigIntMod(a, y);
        BigIntSwap(a, y);
      }
    } else if (a->Count == 2) {
      if (y->Count == 2) {
        const TWord2 g = Word2Gcd(ToWord2(a), ToWord2(y));
        BigIntSetWord2(a, g.Lo, g.Hi, 0);
      } else {
        const uint64_t w = y->Limbs[0];
        BigIntSetWord(a, WordGcd(w, Word2ModWord(ToWord2(a), w)));
      }
      break;
    } else {
      BigIntSetWord(a, WordGcd(a->Limbs[0], y->Limbs[0]));
      break;
    }
  }
  return BigIntCompareWord(a, 1) == 0;
}

bool BigIntCoprime(PBigInt a, PBigInt b) {
  if (b->Count == 0) return a->Count == 1 && a->Limbs[0] == 1;
  if (a->Count == 0) return b->Count == 1 && b->Limbs[0] == 1;
  if ((a->Limbs[0] & 1) == 0 && (b->Limbs[0] & 1) == 0) return false;
  TBigIntTempGuard guard;
  PBigInt g;
  BigIntTempGet(g);
  BigIntAssign(g, a);
  return BigIntGcd(g, b);
}

void BigIntLcm(PBigInt a, PBigInt b) {
  if (a == b) {
    a->Sign = 0;
    return;
  }
  if (a->Count == 0) return;
  if (b->Count == 0) {
    BigIntSetWord(a, 0);
    return;
  }
  TBigIntTempGuard guard;
  PBigInt g;
  BigIntTempGet(g);
  BigIntAssign(g, b);
  if (!BigIntGcd(g, a)) {
    if (g->Count == 1)
      BigIntDivExactWord(a, g->Limbs[0], 0);
    else
      BigIntDivIsExact(a, g);
  }
  BigIntMulInPlace(a, b);
  a->Sign = 0;
}

bool BigIntModInverse(PBigInt a, PBigInt m) {
  if (m->Count == 0 || m->Sign != 0 || BigIntCompareWord(m, 1) == 0) RaiseError(ModBigInt, 12, 1);
  BigIntMod(a, m);
  if (a->Count == 0) return false;
  if (BigIntCompareWord(a, 1) == 0) return true;
  TBigIntTempGuard guard;
  return BigIntModInverseCore(a, m);
}

bool BigIntModInverseCore(PBigInt a, PBigInt m) {
  if (a->Count == 1) {
    const uint64_t w = a->Limbs[0];
    if (w == 1) return true;
    if (w == 2) {
      if ((m->Limbs[0] & 1) == 0) {
        BigIntSetWord(a, 0);
        return false;
      }
      BigIntHalf(a, m);
      BigIntInc(a);
      return true;
    }
    if (w == 3) {
      const int32_t r = BigIntMod3(m);
      if (r == 0) {
        BigIntSetWord(a, 0);
        return false;
      }
      if (r == 1) {
        BigIntDouble(a, m);
        BigIntInc(a);
      } else {
        BigIntAssign(a, m);
        BigIntInc(a);
      }
      BigIntDivExactWord(a, 3, 0xAAAAAAAAAAAAAAABull);
      return true;
    }
    const uint64_t t = WordModInverse(w - BigIntModWord(m, w), w);
    if (t == 0) {
      BigIntSetWord(a, 0);
      return false;
    }
    // a*w = m*t + 1 with m*t = -1 mod w, so a = w^-1 mod m, below m.
    BigIntAssignReserve(a, m, 1);
    BigIntMulWord(a, t);
    BigIntInc(a);
    BigIntDivExactWord(a, w, 0);
    return true;
  }

  TBigIntTempGuard guard;
  PBigInt x, y, s0, s1, q;
  PBigInt* vars[] = {&x, &y, &s0, &s1, &q};
  BigIntTempGetVars(vars, 4);
  // x = . * m + s0 * a, y = . * m + s1 * a.
  BigIntAssign(x, m);
  BigIntAssign(y, a);
  BigIntSetWord(s0, 0);
  BigIntSetWord(s1, 1);
  int64_t M[4];
  PBigInt r = a;  // a is free until the result is stored
  while (y->Count != 0) {
    if (BigIntLehmerStep(M, x, y)) {
      ApplyMatrix(M, x, y, q, r);
      ApplyMatrix(M, s0, s1, q, r);
    } else {
      BigIntDivMod(q, r, x, y);
      BigIntSwap(x, y);
      BigIntSwap(y, r);
      BigIntMulInPlace(q, s1);
      BigIntSub(s0, q);
      BigIntSwap(s0, s1);
    }
  }
  bool ok = BigIntCompareWord(x, 1) == 0;
  if (ok) {
    if (s0->Sign != 0) BigIntAdd(s0, m);
    BigIntSwap(a, s0);
  } else {
    BigIntSetWord(a, 0);
  }
  return ok;
}

bool BigIntModInverseBatch(PBigInt* Items, int32_t High, PBigInt m) {
  if (High < 0) RaiseError(ModBigInt, 12, 2);
  if (m->Count == 0 || m->Sign != 0 || BigIntCompareWord(m, 1) == 0) RaiseError(ModBigInt, 12, 3);
  const int32_t n = High + 1;
  TBigIntTempGuard guard;
  std::vector<PBigInt> P(static_cast<size_t>(n));
  BigIntTempGetN(P.data(), n);
  PBigInt inv;
  BigIntTempGet(inv);
  BigIntAssign(P[0], Items[0]);
  // A single item is the product itself: bring it into [0, m) for the core.
  if (n == 1) BigIntMod(P[0], m);
  for (int32_t i = 1; i < n; ++i) {
    BigIntMul(P[i], P[i - 1], Items[i]);
    BigIntMod(P[i], m);
  }
  BigIntAssign(inv, P[n - 1]);
  if (inv->Count == 0 || !BigIntModInverseCore(inv, m)) return false;
  for (int32_t i = n - 1; i >= 1; --i) {
    BigIntMulInPlace(P[i - 1], inv);
    BigIntMod(P[i - 1], m);
    BigIntMulInPlace(inv, Items[i]);
    BigIntMod(inv, m);
    BigIntSwap(Items[i], P[i - 1]);
  }
  BigIntSwap(Items[0], inv);
  return true;
}

}  // namespace kz
