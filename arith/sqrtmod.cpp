#include "arith/sqrtmod.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/isqrt.h"
#include "arith/jacobi_lucas.h"
#include "arith/word_div.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Code of the checks of BigIntSqrtModP and SqrtIntModP.
constexpr int32_t CodeBigInt = 7;
constexpr int32_t CodeInt = 8;

// A non-residue search that has found nothing after this many candidates
// checks once whether p is a perfect square, for which none exists.
constexpr int64_t SquareCheckAfter = 64;

inline uint64_t Magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

bool IsOddModulus(PBigInt p) {
  if (p->Sign != 0 || p->Count == 0 || (p->Limbs[0] & 1) == 0) return false;
  return p->Count > 1 || p->Limbs[0] >= 3;
}

// Raises (21, Code, 3) when p is a perfect square: then the Jacobi symbol
// modulo p is never -1 and a non-residue search cannot end.
void FailOnSquareModulus(PBigInt p, int32_t Code) {
  TBigIntTempGuard guard;
  PBigInt t;
  BigIntTempGet(t);
  BigIntAssign(t, p);
  if (BigIntSqrtIsExact(t)) RaiseError(ModNumberTheory, Code, 3);
}

// Counts the candidates of one non-residue search and ends it with
// (21, Code, 3) when it cannot or may no longer succeed.
struct TNonResidueSearch {
  PBigInt P;
  int32_t Code;
  int64_t Limit;
  int64_t Tried = 0;
  void Next() {
    ++Tried;
    if (Tried > Limit) RaiseError(ModNumberTheory, Code, 3);
    if (Tried == SquareCheckAfter) FailOnSquareModulus(P, Code);
  }
};

// dest := |D|^e mod p, negated modulo p when D < 0 and e is odd: D^e mod p.
void IntPowMod(PBigInt dest, int64_t D, PBigInt e, PBigInt p) {
  BigIntSetWord(dest, Magnitude(D));
  BigIntPowMod(dest, e, p, PowModChoose);
  if (D < 0 && e->Count != 0 && (e->Limbs[0] & 1) != 0 && dest->Count != 0) BigIntSub3(dest, p, dest);
}

// SqrtAux := z^q mod p for the least non-residue z >= 2 when it is zero
// (or when it is a temporary standing in for a nil SqrtAux).
void FillSqrtAux(PBigInt SqrtAux, PBigInt p, PBigInt q, int32_t Code) {
  if (SqrtAux->Count != 0) return;
  TNonResidueSearch search{p, Code, SqrtModPSearchLimit};
  int64_t z = 2;
  while (JacobiIntBigInt(z, p) != -1) {
    search.Next();
    ++z;
  }
  BigIntSetInt(SqrtAux, z);
  BigIntPowMod(SqrtAux, q, p, PowModChoose);
}

// Tonelli-Shanks for the operand v (a residue, or D as a number) with
// p - 1 = 2^e q, q odd, and w = v^((q-1)/2) given: root := a square root of v.
// A nil SqrtAux is replaced by a temporary; a zero one is filled first.
void TonelliShanksRoot(PBigInt root, PBigInt v, PBigInt w, PBigInt q, int32_t e, PBigInt p, PBigInt SqrtAux,
                       int32_t Code) {
  TBigIntTempGuard guard;
  PBigInt x, b, c, t;
  BigIntTempGet2(x, b);
  BigIntTempGet2(c, t);
  PBigInt aux = SqrtAux;
  if (aux == nullptr) BigIntTempGet(aux);
  FillSqrtAux(aux, p, q, Code);
  BigIntAssign(c, aux);
  BigIntMulMod(x, v, w, p);  // v^((q+1)/2)
  BigIntMulMod(b, w, x, p);  // v^q
  int32_t m0 = e;
  while (!(b->Count == 1 && b->Limbs[0] == 1)) {
    // least m >= 1 with b^(2^m) = 1
    int32_t m = 0;
    BigIntAssign(t, b);
    do {
      ++m;
      if (m >= m0) RaiseError(ModNumberTheory, Code, 4);
      BigIntSqrMod(t, t, p);
    } while (!(t->Count == 1 && t->Limbs[0] == 1));
    // t := c^(2^(m0-m-1))
    BigIntAssign(t, c);
    for (int32_t i = 0; i < m0 - m - 1; ++i) BigIntSqrMod(t, t, p);
    BigIntMulMod(x, x, t, p);
    BigIntSqrMod(c, t, p);
    BigIntMulMod(b, b, c, p);
    m0 = m;
  }
  BigIntSwap(root, x);
}

// Lucas ladder for Q = 1: V := V_k(P, 1) mod p for k >= 1. The bits below
// the lowest set bit of k are pure doublings V_(2m) = V_m^2 - 2.
void LucasVQ1(PBigInt V, PBigInt k, PBigInt P, PBigInt W, PBigInt t, PBigInt p) {
  int32_t bits = BigIntBitLength(k);
  int32_t tz = 0;
  while (!BigIntTestBit(k, static_cast<uint32_t>(tz))) ++tz;
  BigIntAssign(V, P);
  BigIntSqrMod(W, P, p);
  BigIntSubWord(W, 2);
  BigIntMod(W, p);
  for (int32_t i = bits - 2; i >= tz; --i) {
    BigIntMulMod(t, V, W, p);
    BigIntSub(t, P);
    BigIntMod(t, p);  // V_(2m+1)
    if (BigIntTestBit(k, static_cast<uint32_t>(i))) {
      BigIntSwap(V, t);
      BigIntSqrMod(t, W, p);
      BigIntSwap(W, t);
      BigIntSubWord(W, 2);
      BigIntMod(W, p);  // V_(2m+2)
    } else {
      BigIntSwap(W, t);
      BigIntSqrMod(t, V, p);
      BigIntSwap(V, t);
      BigIntSubWord(V, 2);
      BigIntMod(V, p);  // V_(2m)
    }
  }
  for (int32_t i = 0; i < tz; ++i) {
    BigIntSqrMod(t, V, p);
    BigIntSwap(V, t);
    BigIntSubWord(V, 2);
    BigIntMod(V, p);
  }
}

}  // namespace

void SqrtModP3Mod4(PBigInt a, PBigInt p) {
  TBigIntTempGuard guard;
  PBigInt k;
  BigIntTempGet(k);
  BigIntAssign(k, p);
  BigIntInc(k);
  BigIntShr(k, 2);
  BigIntPowMod(a, k, p, PowModChoose);
}

void SqrtIntModP3Mod4(PBigInt r, PBigInt p, int64_t D) {
  TBigIntTempGuard guard;
  PBigInt k;
  BigIntTempGet(k);
  BigIntAssign(k, p);
  BigIntInc(k);
  BigIntShr(k, 2);
  IntPowMod(r, D, k, p);
}

// Atkin: v = (2a)^((p-5)/8), i = 2a v^2 (a square root of -1), r = a v (i - 1).
void SqrtModPAtkin(PBigInt a, PBigInt p) {
  TBigIntTempGuard guard;
  PBigInt k, v, i;
  BigIntTempGet3(k, v, i);
  BigIntAssign(k, p);
  BigIntSubWord(k, 5);
  BigIntShr(k, 3);
  BigIntDouble(i, a);  // 2a
  BigIntAssign(v, i);
  BigIntPowMod(v, k, p, PowModChoose);
  BigIntSqrMod(k, v, p);
  BigIntMulMod(k, k, i, p);
  BigIntSwap(i, k);
  BigIntDec(i);  // i - 1
  BigIntMulMod(k, a, v, p);
  BigIntMulMod(a, k, i, p);
}

void SqrtIntModPAtkin(PBigInt r, PBigInt p, int64_t D) {
  TBigIntTempGuard guard;
  PBigInt k, v, i, d2;
  BigIntTempGet2(k, v);
  BigIntTempGet2(i, d2);
  BigIntAssign(k, p);
  BigIntSubWord(k, 5);
  BigIntShr(k, 3);
  // |2D| as a number: it needs 65 bits for |D| >= 2^63.
  BigIntSetWord(v, Magnitude(D));
  BigIntShl1(v);
  BigIntAssign(d2, v);
  BigIntPowMod(v, k, p, PowModChoose);
  if (D < 0 && (k->Count != 0 && (k->Limbs[0] & 1) != 0) && v->Count != 0) BigIntSub3(v, p, v);
  if (D < 0) d2->Sign = 1;  // 2D
  BigIntSqrMod(k, v, p);
  BigIntMulMod(i, k, d2, p);
  BigIntDec(i);
  BigIntSetInt(d2, D);
  BigIntMulMod(k, d2, v, p);
  BigIntMulMod(r, k, i, p);
}

void SqrtModP1Mod8(PBigInt a, PBigInt p, PBigInt SqrtAux) {
  TBigIntTempGuard guard;
  PBigInt q, x, b, c, t;
  BigIntTempGet3(q, x, b);
  BigIntTempGet2(c, t);
  BigIntAssign(q, p);
  BigIntDec(q);
  int32_t e = BigIntRemoveTwos(q);
  int64_t factor = (SqrtAux != nullptr && SqrtAux->Count != 0) ? 2 : 8;
  int64_t s = static_cast<int64_t>(e) * e * factor - 9 * static_cast<int64_t>(BigIntBitLength(p));

  if (s > 0) {
    // Mueller: the least c >= 1 with ((a - 4c^2)/p) = -1; then with
    // P = a/c^2 - 2 the root is c * V_((p-1)/4)(P, 1).
    TNonResidueSearch search{p, CodeBigInt, SqrtModPSearchLimit};
    int64_t cc = 1;
    BigIntAssign(x, a);
    BigIntSubWord(x, 4);  // a - 4c^2
    search.Next();
    while (BigIntJacobi(x, p) != -1) {
      search.Next();
      BigIntSubWord(x, 8 * static_cast<uint64_t>(cc) + 4);
      ++cc;
    }
    BigIntAssign(b, a);  // P
    if (cc > 1) {
      BigIntSetWord(c, static_cast<uint64_t>(cc) * static_cast<uint64_t>(cc));
      BigIntModInverse(c, p);
      BigIntMulMod(b, b, c, p);
    }
    BigIntSubWord(b, 2);
    BigIntMod(b, p);
    BigIntAssign(q, p);
    BigIntShr(q, 2);  // (p - 1)/4
    LucasVQ1(a, q, b, x, t, p);
    if (cc == 2) {
      BigIntShl1(a);
      BigIntMod(a, p);
    } else if (cc > 2) {
      BigIntMulWord(a, static_cast<uint64_t>(cc));
      BigIntMod(a, p);
    }
    return;
  }

  BigIntShr3(c, q, 1);  // (q - 1)/2
  BigIntAssign(t, a);
  BigIntPowMod(t, c, p, PowModChoose);
  TonelliShanksRoot(a, a, t, q, e, p, SqrtAux, CodeBigInt);
}

void SqrtIntModP1Mod8(PBigInt r, PBigInt p, int64_t D, PBigInt SqrtAux) {
  TBigIntTempGuard guard;
  PBigInt q, x, b, c, t, d;
  BigIntTempGet3(q, x, b);
  BigIntTempGet3(c, t, d);
  BigIntAssign(q, p);
  BigIntDec(q);
  int32_t e = BigIntRemoveTwos(q);
  BigIntSetInt(d, D);

  if (static_cast<int64_t>(e) * (e - 1) > 11 * static_cast<int64_t>(BigIntBitLength(p))) {
    // The least c >= 2 with ((c^2 - 4D)/p) = -1; the root is half of
    // V_((p+1)/2)(c, D). c^2 - 4D needs up to 67 bits.
    TNonResidueSearch search{p, CodeInt, SqrtModPSearchLimit - 2};
    __int128 v = static_cast<__int128>(4) - static_cast<__int128>(D) * 4;
    int64_t cc = 2;
    for (;;) {
      search.Next();
      int32_t j;
      if (v >= INT64_MIN && v <= INT64_MAX) {
        j = JacobiIntBigInt(static_cast<int64_t>(v), p);
      } else {
        u128 m = v < 0 ? -static_cast<u128>(v) : static_cast<u128>(v);
        BigIntSetWord2(t, static_cast<uint64_t>(m), static_cast<uint64_t>(m >> 64), v < 0 ? 1 : 0);
        j = BigIntJacobi(t, p);
      }
      if (j == -1) break;
      v += 2 * cc + 1;
      ++cc;
    }
    BigIntSetInt(c, cc);
    BigIntAssign(q, p);
    BigIntInc(q);
    BigIntShr(q, 1);  // (p + 1)/2
    BigIntLucasV(x, q, c, d, p);
    BigIntMulMod(r, x, q, p);
    return;
  }

  BigIntShr3(c, q, 1);  // (q - 1)/2
  IntPowMod(t, D, c, p);
  TonelliShanksRoot(r, d, t, q, e, p, SqrtAux, CodeInt);
}

void BigIntSqrtModP(PBigInt a, PBigInt p, PBigInt SqrtAux) {
  if (!IsOddModulus(p)) RaiseError(ModNumberTheory, CodeBigInt, 1);
  BigIntMod(a, p);
  if (a->Count == 0) return;
  if (BigIntJacobi(a, p) < 1) RaiseError(ModNumberTheory, CodeBigInt, 2);
  switch (p->Limbs[0] & 7) {
    case 1:
      SqrtModP1Mod8(a, p, SqrtAux);
      break;
    case 5:
      SqrtModPAtkin(a, p);
      break;
    default:
      SqrtModP3Mod4(a, p);
      break;
  }
}

void SqrtIntModP(PBigInt r, PBigInt p, int64_t D, PBigInt SqrtAux) {
  if (!IsOddModulus(p)) RaiseError(ModNumberTheory, CodeInt, 1);
  if (D == 0 || (p->Count == 1 && Magnitude(D) % p->Limbs[0] == 0)) {
    BigIntSetWord(r, 0);
    return;
  }
  if (JacobiIntBigInt(D, p) < 1) RaiseError(ModNumberTheory, CodeInt, 2);
  switch (p->Limbs[0] & 7) {
    case 1:
      SqrtIntModP1Mod8(r, p, D, SqrtAux);
      break;
    case 5:
      SqrtIntModPAtkin(r, p, D);
      break;
    default:
      SqrtIntModP3Mod4(r, p, D);
      break;
  }
}

}  // namespace kz
