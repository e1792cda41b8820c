// One root modulo a prime N of a monic polynomial that splits into distinct
// linear factors: closed formulas for degrees 2 to 4 (a square root;
// Cardano with a Lucas sequence for the cube root; Ferrari through the
// resolvent cubic) and random splitting with r-th roots of unity above.
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/jacobi_lucas.h"
#include "arith/limbs_mod1.h"
#include "arith/prime_table.h"
#include "arith/sqrtmod.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

namespace {

void ShowDegree(int32_t d) {
  ProgressStageInfo(d);
  ProgressChanged();
}

// H := X + u (u copied), degree 1.
void SetLinear(PZPoly H, PBigInt u) {
  ZPolySetXPlusA(H, u);
}

// The closed formulas: true when H is now linear (or was of degree <= 1).
bool SolveSmall(PZPoly H, PBigInt N, PBigInt SqrtAux) {
  int32_t d = H->Degree;
  if (d <= 1) return true;
  if (d == 2) {
    ZPolyRootQuadratic(H, N, SqrtAux);
    return true;
  }
  if (d == 3) return ZPolyRootCubic(H, N);
  if (d == 4) return ZPolyRootQuartic(H, N, SqrtAux);
  return false;
}

// G := the product of the linear factors of H modulo N, from P = (X + a)^e
// mod H with e r = N - 1: (X + a)^N - (X + a) = P^r (X + a) - (X + a)
// vanishes exactly at the roots of H in Z/N, so its gcd with H collects
// them. When H splits into distinct linear factors that difference is 0
// modulo H and no gcd is needed: G := H.
void LinearPart(PZPoly G, PZPoly P, uint64_t r, PBigInt a, PZPoly H, PBigInt N) {
  TZPolyHolder L;
  ZPolySetXPlusA(L, a);
  ZPolyAssign(G, P);
  ZPolyPowMod(G, r, H, N);
  ZPolyMulMod(G, L, N);
  ZPolyRemMonic(G, H, N);
  ZPolySubMod(G, L, N);
  ZPolyReduceCoefs(G, N);
  if (G->Degree < 0)
    ZPolyAssign(G, H);
  else
    ZPolyGcdMod(G, H, N);
}

}  // namespace

void LucasVLadder(PBigInt V, PBigInt W, PBigInt P, PBigInt k, PBigInt N) {
  if (CoefIsZero(k)) {
    // V_0 = 2 and V_1 = P.
    BigIntSetWord(V, 2);
    BigIntMod(V, N);
    BigIntAssign(W, P);
    BigIntMod(W, N);
    return;
  }
  BigIntAssign(V, P);
  BigIntSqr(W, P);
  BigIntSubWord(W, 2);
  BigIntMod(W, N);
  for (int32_t bit = BigIntBitLength(k) - 2; bit >= 0; bit--) {
    if (BigIntTestBit(k, static_cast<uint32_t>(bit))) {
      BigIntMulInPlace(V, W);
      BigIntSub(V, P);
      BigIntSqrInPlace(W);
      BigIntSubWord(W, 2);
    } else {
      BigIntMulInPlace(W, V);
      BigIntSub(W, P);
      BigIntSqrInPlace(V);
      BigIntSubWord(V, 2);
    }
    BigIntMod(V, N);
    BigIntMod(W, N);
  }
}

uint64_t RootOfUnityMod(PBigInt zeta, PBigInt e, PBigInt N, int32_t d) {
  if (d < 1) RaiseError(ModZPoly, 51, 2);
  TBigIntTempGuard guard;
  PBigInt y, z;
  BigIntTempGet2(y, z);
  uint64_t k = (d & 1) ? 2 * static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
  BigIntAssign(e, N);
  BigIntDec(e);
  uint64_t r = WordGcd(LimbsMod1(e->Limbs, e->Count, k), k);
  uint64_t odd = r >> __builtin_ctzll(r);
  BigIntShr(e, static_cast<uint32_t>(__builtin_ctzll(r)));
  if (odd > 1) BigIntDivExactWord(e, odd, 0);
  // The distinct odd primes of r; what is left after the table's primes is
  // itself prime, since r < 2^32 and the table reaches 65,521.
  std::vector<uint64_t> cofactors;
  uint64_t rest = odd;
  for (int32_t i = 2; i <= PrimeTableCount && rest > 1; i++) {
    uint64_t p = static_cast<uint64_t>(PrimeTable[i]);
    if (p * p > rest) break;
    if (rest % p != 0) continue;
    cofactors.push_back(r / p);
    while (rest % p == 0) rest /= p;
  }
  if (rest > 1) cofactors.push_back(r / rest);
  for (int64_t g = 2; g < 2 + RootOfUnitySearchLimit; g++) {
    if (JacobiIntBigInt(g, N) != -1) continue;
    BigIntSetWord(y, static_cast<uint64_t>(g));
    BigIntPowMod(y, e, N, PowModChoose);
    if (BigIntCompareWord(y, 1) == 0) continue;
    bool primitive = true;
    for (uint64_t c : cofactors) {
      BigIntAssign(z, y);
      BigIntPowModWord(z, c, N, PowModChoose);
      if (BigIntCompareWord(z, 1) == 0) {
        primitive = false;
        break;
      }
    }
    if (!primitive) continue;
    BigIntAssign(zeta, y);
    return r;
  }
  RaiseError(ModZPoly, 51, 1);
}

void ZPolyRootQuadratic(PZPoly H, PBigInt N, PBigInt SqrtAux) {
  PBigInt c = H->Coefs[0], b = H->Coefs[1], s = H->Coefs[2];
  // s := b^2 - 4c, then its square root.
  BigIntSqr(s, b);
  BigIntShl(c, 2);
  BigIntSub(s, c);
  BigIntMod(s, N);
  BigIntSqrtModP(s, N, SqrtAux);
  BigIntAdd(s, b);
  BigIntMod(s, N);
  BigIntHalfMod(s, N);
  BigIntSwap(c, s);
  BigIntSetOne(b);
  H->Degree = 1;
}

bool ZPolyRootCubic(PZPoly H, PBigInt N) {
  uint64_t n9 = BigIntModWord(N, 9);
  if (n9 == 1 || n9 == 8) return false;
  uint64_t n3 = n9 % 3;
  TBigIntTempGuard guard;
  PBigInt A, p, q, t, u, i3, E, F, G, V, W, D;
  PBigInt* vars[] = {&A, &p, &q, &t, &u, &i3, &E, &F, &G, &V, &W, &D};
  BigIntTempGetVars(vars, 11);
  PBigInt c0 = H->Coefs[0], c1 = H->Coefs[1], c2 = H->Coefs[2];
  BigIntAssign(A, c2);
  BigIntMod(A, N);
  if (CoefIsZero(A)) {
    BigIntAssign(p, c1);
    BigIntAssign(q, c0);
  } else {
    uint64_t a3 = BigIntModWord(A, 3);
    if (a3 != 0) {
      BigIntAdd(A, N);
      if (a3 == n3) BigIntAdd(A, N);
    }
    BigIntDivExactWord(A, 3, 0);
    // p := c1 - 3A^2, q := (2A^2 - c1)A + c0.
    BigIntSqr(t, A);
    BigIntMulInt3(p, t, -3);
    BigIntAdd(p, c1);
    BigIntMod(p, N);
    BigIntShl1(t);
    BigIntSub(t, c1);
    BigIntMul(q, t, A);
    BigIntAdd(q, c0);
    BigIntMod(q, N);
  }
  BigIntMod(p, N);
  BigIntMod(q, N);
  if (CoefIsZero(p)) {
    if (n3 != 2) return false;
    // The cube root is unique when N = 2 mod 3: y = q^((2N - 1)/3).
    BigIntShl3(t, N, 1);
    BigIntDec(t);
    BigIntDivExactWord(t, 3, 0);
    BigIntAssign(u, q);
    BigIntPowMod(u, t, N, PowModChoose);
    BigIntAdd(u, A);
    BigIntMod(u, N);
    SetLinear(H, u);
    return true;
  }
  // One batched inversion of 3, p and q; with q = 0 it leaves all three,
  // F below becomes 0 and X + A is the right answer (Y = 0).
  BigIntSetWord(i3, 3);
  BigIntAssign(t, p);  // t := 1/p
  BigIntAssign(u, q);  // u := 1/q
  PBigInt items[] = {i3, t, u};
  BigIntModInverseBatch(items, 2, N);
  // E := -p/3, F := E^2/q, G := (-3/p)(3q/p)^2 - 2.
  BigIntMul(E, p, i3);
  if (!CoefIsZero(E)) E->Sign ^= 1;
  BigIntMod(E, N);
  BigIntSqr(F, E);
  BigIntMulInPlace(F, u);
  BigIntMod(F, N);
  BigIntMul(G, q, t);
  BigIntMulWord(G, 3);
  BigIntSqrInPlace(G);
  BigIntMod(G, N);
  BigIntMulInPlace(G, t);
  BigIntMulInt(G, -3);
  BigIntSubWord(G, 2);
  BigIntMod(G, N);
  // The Lucas index D := ((D0 + 1)/3 - 1)/2.
  BigIntAssign(D, N);
  uint64_t tt;
  if (n3 == 2) {
    BigIntInc(D);
    tt = n9 + 1;
  } else {
    BigIntDec(D);
    tt = n9 - 1;
  }
  BigIntDivExactWord(D, 3, 0);
  bool negate;
  if (tt == 3) {
    negate = true;
    BigIntShl1(D);
  } else if (tt == 6) {
    negate = BigIntJacobi(E, N) == 1;
  } else {
    return false;
  }
  BigIntInc(D);
  BigIntDivExactWord(D, 3, 0);
  BigIntDec(D);
  BigIntShr1(D);
  LucasVLadder(V, W, G, D, N);
  // Y := (V + W)F, negated when sigma = 1; H := X + (A - Y).
  BigIntAdd(V, W);
  BigIntMulInPlace(V, F);
  BigIntMod(V, N);
  if (negate && !CoefIsZero(V)) V->Sign ^= 1;
  BigIntSub3(u, A, V);
  BigIntMod(u, N);
  SetLinear(H, u);
  return true;
}

bool ZPolyRootQuartic(PZPoly H, PBigInt N, PBigInt SqrtAux) {
  uint64_t n9 = BigIntModWord(N, 9);
  if (n9 == 1 || n9 == 8) return false;
  TBigIntTempGuard guard;
  PBigInt a0, a1, a2, a3, w, t, u, r1, r2, r3;
  PBigInt* vars[] = {&a0, &a1, &a2, &a3, &w, &t, &u, &r1, &r2, &r3};
  BigIntTempGetVars(vars, 9);
  BigIntAssign(a0, H->Coefs[0]);
  BigIntAssign(a1, H->Coefs[1]);
  BigIntAssign(a2, H->Coefs[2]);
  BigIntAssign(a3, H->Coefs[3]);
  PBigInt* as[] = {&a0, &a1, &a2, &a3};
  for (PBigInt* x : as) BigIntMod(*x, N);
  // w := a3^3 - 4 a2 a3 + 8 a1.
  BigIntSqr(t, a3);
  BigIntMul(w, t, a3);
  BigIntMul(u, a2, a3);
  BigIntShl(u, 2);
  BigIntSub(w, u);
  BigIntShl3(u, a1, 3);
  BigIntAdd(w, u);
  BigIntMod(w, N);
  // The resolvent cubic Z := X^3 + z2 X^2 + z1 X - w^2.
  TZPolyHolder Z, Z1;
  ZPolyReserve(Z, 3);
  PBigInt z0 = Z->Coefs[0], z1 = Z->Coefs[1], z2 = Z->Coefs[2];
  // z2 := 8 a2 - 3 a3^2 (t = a3^2).
  BigIntShl3(z2, a2, 3);
  BigIntMulInt3(u, t, -3);
  BigIntAdd(z2, u);
  BigIntMod(z2, N);
  // z1 := 3 a3^4 - 16 a2 a3^2 + 16 a1 a3 + 16 a2^2 - 64 a0.
  BigIntSqr(z1, t);
  BigIntMulWord(z1, 3);
  BigIntMul(u, a2, t);
  BigIntShl(u, 4);
  BigIntSub(z1, u);
  BigIntMul(u, a1, a3);
  BigIntShl(u, 4);
  BigIntAdd(z1, u);
  BigIntSqr(u, a2);
  BigIntShl(u, 4);
  BigIntAdd(z1, u);
  BigIntShl3(u, a0, 6);
  BigIntSub(z1, u);
  BigIntMod(z1, N);
  BigIntSqr(z0, w);
  if (!CoefIsZero(z0)) z0->Sign ^= 1;
  BigIntMod(z0, N);
  BigIntSetOne(Z->Coefs[3]);
  Z->Degree = 3;
  ZPolyAssign(Z1, Z);
  if (!ZPolyRootCubic(Z1, N)) return false;
  // Z1 = X - z1: the first root is the negated constant.
  BigIntAssign(r1, Z1->Coefs[0]);
  if (!CoefIsZero(r1)) r1->Sign ^= 1;
  BigIntMod(r1, N);
  ZPolyDivExactMonic(Z, Z1, N);
  // Z = X^2 + s1 X + s0; z3 := -s1 - z2 after the quadratic gives z2.
  BigIntAssign(u, Z->Coefs[1]);
  ZPolyRootQuadratic(Z, N, SqrtAux);
  BigIntAssign(r2, Z->Coefs[0]);
  if (!CoefIsZero(r2)) r2->Sign ^= 1;
  BigIntMod(r2, N);
  BigIntAdd3(r3, u, r2);
  if (!CoefIsZero(r3)) r3->Sign ^= 1;
  BigIntMod(r3, N);
  BigIntSqrtModP(r1, N, SqrtAux);
  BigIntSqrtModP(r2, N, SqrtAux);
  BigIntSqrtModP(r3, N, SqrtAux);
  BigIntMul(t, r1, r2);
  BigIntMulInPlace(t, r3);
  BigIntAdd(t, w);
  BigIntMod(t, N);
  if (!CoefIsZero(t) && !CoefIsZero(r3)) BigIntSub3(r3, N, r3);
  // u := (a3 - r1 - r2 - r3)/4 modulo N.
  BigIntAssign(u, a3);
  BigIntSub(u, r1);
  BigIntSub(u, r2);
  BigIntSub(u, r3);
  BigIntMod(u, N);
  BigIntHalfMod(u, N);
  BigIntHalfMod(u, N);
  BigIntMod(u, N);
  SetLinear(H, u);
  return true;
}

bool ZPolyFindRoot(PZPoly H, PBigInt N, PBigInt SqrtAux) {
  ZPolyNormalize(H);
  int32_t d = H->Degree;
  if (d > 1) ShowDegree(d);
  ZPolyReduceCoefs(H, N);
  d = H->Degree;
  if (SolveSmall(H, N, SqrtAux)) return true;

  TBigIntTempGuard guard;
  PBigInt e, a, z, zeta;
  PBigInt* vars[] = {&e, &a, &z, &zeta};
  BigIntTempGetVars(vars, 3);
  TZPolyHolder P, G;
  uint64_t draw = RandomBelow((uint64_t(1) << 40) - 1);
  BigIntSetWord(a, draw == 0 ? 1 : draw);
  const uint64_t r = RootOfUnityMod(zeta, e, N, d);
  // zeta^r = 1 for a prime N; otherwise the trials below would never come
  // back to 1 (and the linear part would mean nothing).
  BigIntAssign(z, zeta);
  BigIntPowModWord(z, r, N, PowModChoose);
  if (BigIntCompareWord(z, 1) != 0) RaiseError(ModZPoly, 52, 1);
  int32_t tries = 0;
  bool Splits = true;
  for (bool First = true;; First = false) {
    // A new shift a: one power serves every root of unity.
    if (++tries > ZPolyRootTryLimit) {
      H->Degree = -1;
      return Splits;
    }
    ZPolyPowXPlusAMod(P, a, e, H, N);
    if (First) {
      // The first power also gives the product of the linear factors of H:
      // without any, H ends as the constant 1; otherwise the splitting goes
      // on with them alone.
      LinearPart(G, P, r, a, H, N);
      if (G->Degree < d) {
        Splits = false;
        ZPolySwap(H, G);
        d = H->Degree;
        if (d > 1) ShowDegree(d);
        if (SolveSmall(H, N, SqrtAux)) return Splits;
        ZPolyRemMonic(P, H, N);
      }
    }
    BigIntAssign(z, zeta);
    bool split = false;
    for (;;) {
      ZPolyAssign(G, P);
      ZPolySubConstMod(G, z, N);
      ZPolyGcdMod(G, H, N);
      int32_t g = G->Degree;
      if (g > 0 && g < d) {
        split = true;
        break;
      }
      if (BigIntCompareWord(z, 1) == 0) break;
      BigIntMulInPlace(z, zeta);
      BigIntMod(z, N);
    }
    if (split) {
      if (d < 2 * G->Degree)
        ZPolyDivExactMonic(H, G, N);
      else
        ZPolySwap(H, G);
      d = H->Degree;
      if (d > 1) ShowDegree(d);
      if (SolveSmall(H, N, SqrtAux)) return Splits;
      tries = 0;
    }
    BigIntInc(a);
  }
}

}  // namespace kz
