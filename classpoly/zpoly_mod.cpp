// Integer polynomials modulo a number m and a monic polynomial f: evaluation,
// making monic, remainder and exact quotient, gcd, the Newton reciprocal and
// the remainder that uses it, the powers X^e and (X + c)^e, and, over the
// integers, the pseudo-remainder and the discriminant.
#include <algorithm>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Coefficient i of P, or nil above its degree (stale slots are never read).
inline PBigInt CoefOrNil(PZPoly P, int32_t i) {
  // A negative index also gives nil, so callers can look up W at i + k - 2 or k - 3 without a
  // bounds test of their own.
  return i >= 0 && i <= P->Degree ? P->Coefs[i] : nullptr;
}

// Undoes a temporary shift of f on every exit.
struct TShiftBack {
  PZPoly F;
  int32_t K;
  ~TShiftBack() {
    // K stays 0 when no shift was made, so the destructor then leaves f as it is; K is set only
    // after ZPolyShl has run.
    if (K > 0) ZPolyShr(F, K);
  }
};

// a := x^e mod m for a word e >= 1 over the integers (no modulus): a := x^e.
void PowInto(PBigInt a, PBigInt x, uint64_t e) {
  BigIntAssign(a, x);
  BigIntPowWord(a, e);
}

}  // namespace

// The zero polynomial (Degree -1) is never monic, and the leading coefficient must be exactly +1,
// since no modulus is given here.
bool ZPolyIsMonic(PZPoly P) { return P->Degree >= 0 && CoefIsPlusOne(P->Coefs[P->Degree]); }

// r := P(x) mod m by Horner's rule, reducing after every step so that acc stays small. Degree 0
// assigns the constant unreduced, and the zero polynomial gives 0. Example: P = 2X^2 + 3X + 1, x =
// 4, m = 7: acc = 2, then 2*4 + 3 = 11 gives 4, then 4*4 + 1 = 17 gives 3, and indeed 45 mod 7 =
// 3.
void ZPolyEvalMod(PBigInt r, PBigInt x, PBigInt m, PZPoly P) {
  int32_t d = P->Degree;
  if (d < 0) {
    CoefSetZero(r);
    return;
  }
  if (d == 0) {
    BigIntAssign(r, P->Coefs[0]);
    return;
  }
  TBigIntTempGuard guard;
  PBigInt acc;
  BigIntTempGet(acc);
  BigIntAssign(acc, P->Coefs[d]);
  for (int32_t i = d - 1; i >= 0; i--) {
    BigIntMulInPlace(acc, x);
    BigIntAdd(acc, P->Coefs[i]);
    BigIntMod(acc, m);
  }
  BigIntAssign(r, acc);
}

// A top coefficient without an inverse modulo m is dropped by lowering the degree, and the next
// one is tried. The result is false only when every coefficient has been dropped, which leaves P
// zero.
bool ZPolyMakeMonic(PZPoly P, PBigInt m) {
  for (;;) {
    if (P->Degree < 0) return false;
    PBigInt lead = P->Coefs[P->Degree];
    if (CoefIsPlusOne(lead)) return true;
    // On success lead holds its own inverse. It scales the lower coefficients and is then set to
    // 1. Example: m = 7 and P = 3X + 2: the inverse is 5, 2*5 = 10 gives 3, so P = X + 3.
    if (BigIntModInverse(lead, m)) {
      for (int32_t i = 0; i < P->Degree; i++) {
        BigIntMulInPlace(P->Coefs[i], lead);
        BigIntMod(P->Coefs[i], m);
      }
      BigIntSetOne(lead);
      return true;
    }
    P->Degree--;
  }
}

// a := a mod b with coefficients modulo m, for a monic b. This is long division from the top. Each
// round takes the top coefficient modulo m as the quotient digit q and subtracts q*b*X^i. Lower
// slots are reduced modulo m only in the last round (i == 0), so intermediate values may grow.
void ZPolyRemMonic(PZPoly a, PZPoly b, PBigInt m) {
  if (b->Degree < 0) RaiseError(ModZPoly, 20, 1);
  if (!ZPolyIsMonic(b)) RaiseError(ModZPoly, 20, 2);
  // A remainder of b by itself is zero. This case is handled first because the loop would read b
  // while overwriting it.
  if (a == b) {
    a->Degree = -1;
    return;
  }
  int32_t da = a->Degree, db = b->Degree;
  // An a of lower degree is returned unchanged, without reducing its coefficients modulo m.
  if (da < db) return;
  TBigIntTempGuard guard;
  PBigInt q, t;
  BigIntTempGet2(q, t);
  for (int32_t i = da - db; i >= 0; i--) {
    PBigInt top = a->Coefs[db + i];
    // The swap moves the top value into q without copying. The slot is then cleared, since the
    // monic top of b cancels it exactly.
    BigIntSwap(q, top);
    CoefSetZero(top);
    BigIntMod(q, m);
    if (CoefIsZero(q)) {
      // Even with a zero digit, the final round must still reduce the remaining low coefficients.
      if (i == 0)
        for (int32_t j = db - 1; j >= 0; j--) BigIntMod(a->Coefs[j], m);
      continue;
    }
    for (int32_t j = db - 1; j >= 0; j--) {
      PBigInt c = a->Coefs[j + i];
      if (!CoefIsZero(b->Coefs[j])) {
        BigIntMul(t, b->Coefs[j], q);
        BigIntSub(c, t);
      }
      if (i == 0) BigIntMod(c, m);
    }
  }
  // Every slot from db up is zero now; normalizing also trims leading zeros below db.
  a->Degree = db - 1;
  ZPolyNormalize(a);
}

// a := a / b for a monic b that divides a modulo m; only the quotient is kept and the remainder is
// never checked. Example: m = 7, a = X^2 + 3X + 2, b = X + 1: digit 1 is 1, and a[1] becomes 3 - 1
// = 2, which is digit 0, so Q = X + 2.
void ZPolyDivExactMonic(PZPoly a, PZPoly b, PBigInt m) {
  if (b->Degree < 0) RaiseError(ModZPoly, 2, 1);
  if (!ZPolyIsMonic(b)) RaiseError(ModZPoly, 2, 2);
  if (b->Degree == 0) return;
  if (a == b) {
    ZPolySetOne(a);
    return;
  }
  if (a->Degree < 0) return;
  int32_t da = a->Degree, db = b->Degree;
  // An a of lower degree than b has quotient zero.
  if (da < db) {
    a->Degree = -1;
    return;
  }
  int32_t qd = da - db;
  TBigIntTempGuard guard;
  PBigInt t;
  BigIntTempGet(t);
  TZPolyHolder Q;
  ZPolyReserve(Q, qd);
  for (int32_t i = qd; i >= 0; i--) {
    PBigInt digit = Q->Coefs[i];
    BigIntAssign(digit, a->Coefs[db + i]);
    BigIntMod(digit, m);
    // The last digit touches only slots below db, which no later digit reads, so its subtraction
    // is skipped.
    if (i == 0 || CoefIsZero(digit)) continue;
    for (int32_t j = db - 1; j >= 0; j--) {
      if (CoefIsZero(b->Coefs[j])) continue;
      BigIntMul(t, b->Coefs[j], digit);
      BigIntSub(a->Coefs[j + i], t);
    }
  }
  Q->Degree = qd;
  ZPolyNormalize(Q);
  ZPolySwap(a, Q);
}

// a := the monic gcd of a and b modulo m by the Euclidean algorithm, working on a copy B so that b
// is left untouched. A constant on either side gives 1, and a zero side gives the other side made
// monic. After each remainder the two are swapped, so B always holds the latest nonzero remainder.
void ZPolyGcdMod(PZPoly a, PZPoly b, PBigInt m) {
  if (a->Degree == 0) {
    ZPolySetOne(a);
    return;
  }
  if (a->Degree < 0) {
    ZPolyAssign(a, b);
    ZPolyMakeMonic(a, m);
    return;
  }
  if (b->Degree == 0) {
    ZPolySetOne(a);
    return;
  }
  if (b->Degree < 0) {
    ZPolyMakeMonic(a, m);
    return;
  }
  TZPolyHolder B;
  ZPolyAssign(B, b);
  for (;;) {
    // A divisor whose coefficients all lack an inverse modulo m raises error 10.
    if (!ZPolyMakeMonic(B, m)) RaiseError(ModZPoly, 10, 1);
    ZPolyRemMonic(a, B, m);
    if (a->Degree < 0) {
      ZPolySwap(a, B);
      return;
    }
    if (a->Degree == 0) {
      ZPolySetOne(a);
      return;
    }
    ZPolySwap(a, B);
  }
}

// a := (a*b) div X^s with coefficients modulo m, keeping only the product terms of degree at least
// s. The method is chosen from the degrees with about s/2 dropped from each factor. Example:
// degrees 3 and 2 with s = 4 give D = 1, and the schoolbook loop adds a_i b_j only where i + j >=
// 4.
void ZPolyMulHigh(PZPoly a, PZPoly b, int32_t s, PBigInt m) {
  if (s < 0) RaiseError(ModZPoly, 22, 1);
  if (a->Degree < 0) return;
  if (b->Degree < 0) {
    a->Degree = -1;
    return;
  }
  int32_t da = a->Degree, db = b->Degree;
  int32_t D = da + db - s;
  if (D < 0) {
    a->Degree = -1;
    return;
  }
  int32_t method =
      ZPolyMulMethod(m->Count, std::max(0, da - s / 2), std::max(0, db - s / 2));
  if (method == 0) {
    TBigIntTempGuard guard;
    PBigInt t;
    BigIntTempGet(t);
    TZPolyHolder R;
    ZPolyReserve(R, D);
    for (int32_t k = 0; k <= D; k++) CoefSetZero(R->Coefs[k]);
    for (int32_t i = da; i >= 0; i--) {
      if (CoefIsZero(a->Coefs[i])) continue;
      // j starts at s - i, so the slot i + j - s never falls below 0.
      for (int32_t j = std::max(0, s - i); j <= db; j++) {
        BigIntMul(t, a->Coefs[i], b->Coefs[j]);
        BigIntAdd(R->Coefs[i + j - s], t);
      }
    }
    R->Degree = D;
    ZPolySwap(a, R);
  } else {
    // The faster paths form the whole product over the integers (nil modulus) and then drop the
    // low s terms.
    if (ZPolyMulMethod(m->Count, da, db) == 1)
      ZPolyMulKaratsuba(a, b, nullptr);
    else
      ZPolyMulFFT(a, b, nullptr);
    ZPolyShr(a, s);
  }
  // Both paths must reach degree D before reduction, else error 22 is raised; the reduction may
  // lower the degree afterwards.
  if (a->Degree != D) RaiseError(ModZPoly, 22, 3);
  ZPolyReduceCoefs(a, m);
}

// R := the reciprocal of f modulo m that ZPolyRemPre uses with ZPolyMulHigh at shift n. f is
// padded temporarily to a power-of-two degree P and restored on every exit. Each Newton round
// doubles the precision k, correcting 2R*X^(k/2) by the top part of F times R^2.
void ZPolyNewtonInverse(PZPoly R, PZPoly f, PBigInt m) {
  int32_t n = f->Degree;
  if (n < 1) RaiseError(ModZPoly, 40, 1);
  int32_t P = 1;
  while (P < n) P <<= 1;
  TShiftBack back{f, 0};
  if (P > n) {
    ZPolyShl(f, P - n);
    back.K = P - n;
  }
  PZPoly F = f;
  TBigIntTempGuard guard;
  PBigInt t, u;
  BigIntTempGet2(t, u);
  // Without padding, one extra low coefficient t is carried separately. It starts as -f[n-1]
  // modulo m and joins R at the end.
  if (P == n) {
    BigIntAssign(t, F->Coefs[n - 1]);
    if (!CoefIsZero(t)) t->Sign ^= 1;
    BigIntMod(t, m);
  }
  ZPolyReserve(R, P);
  ZPolySetOne(R);
  TZPolyHolder W, S;
  for (int32_t k = 2; k <= P; k <<= 1) {
    // W gets the top k coefficients of F (degrees P - k + 1 up) times R^2 mod m.
    ZPolyShr3(W, F, P - k + 1);
    ZPolyAssign(S, R);
    ZPolySqrMod(S, m);
    ZPolyMulMod(W, S, m);
    // R := 2R*X^(k/2) - (W div X^(k-2)), each coefficient in [0, m).
    for (int32_t i = 0; i <= R->Degree; i++) {
      BigIntShl1(R->Coefs[i]);
      // The coefficients of R lie in [0, m), so after doubling one subtraction of m suffices.
      if (BigIntCompare(R->Coefs[i], m) >= 0) BigIntSub(R->Coefs[i], m);
    }
    ZPolyShl(R, k / 2);
    ZPolyReserve(R, k - 1);
    // Slots between the old degree and k - 1 may hold stale values, so they are zeroed before the
    // subtraction.
    for (int32_t i = R->Degree + 1; i <= k - 1; i++) CoefSetZero(R->Coefs[i]);
    for (int32_t i = 0; i <= k - 1; i++) {
      PBigInt w = CoefOrNil(W, i + k - 2);
      if (w == nullptr) continue;
      BigIntSub(R->Coefs[i], w);
      // A negative difference of two values in [0, m) is lifted back by a single m.
      if (R->Coefs[i]->Sign != 0) BigIntAdd(R->Coefs[i], m);
    }
    R->Degree = k - 1;
    ZPolyNormalize(R);
    if (P == n) {
      BigIntSqrInPlace(t);
      BigIntSub(t, F->Coefs[P - k]);
      if (k > 2) {
        PBigInt w = CoefOrNil(W, k - 3);
        if (w != nullptr) BigIntSub(t, w);
      }
      BigIntMod(t, m);
    }
  }
  // The carried coefficient becomes the constant term under R shifted up by one.
  if (P == n) {
    ZPolyShl(R, 1);
    if (R->Degree < 0) {
      ZPolyReserve(R, 0);
      R->Degree = 0;
    }
    BigIntAssign(R->Coefs[0], t);
    ZPolyNormalize(R);
  } else if (P - n >= 2) {
    ZPolyShr(R, P - n - 1);
  }
}

// a := a mod f using the reciprocal R from ZPolyNewtonInverse, with T as caller scratch. Each
// round estimates the quotient as ((a div X^n)*R) div X^n, multiplies it by f and subtracts. The
// degree of a must strictly fall, else error 41.
void ZPolyRemPre(PZPoly a, PZPoly f, PZPoly R, PZPoly T, int32_t n, PBigInt m) {
  while (a->Degree >= n) {
    // A top coefficient that vanishes modulo m is dropped first, so that
    // each round removes the true leading term.
    PBigInt top = a->Coefs[a->Degree];
    BigIntMod(top, m);
    if (CoefIsZero(top)) {
      ZPolyNormalize(a);
      continue;
    }
    int32_t before = a->Degree;
    ZPolyShr3(T, a, n);
    ZPolyMulHigh(T, R, n, m);
    ZPolyMulMod(T, f, m);
    ZPolySubMod(a, T, m);
    if (a->Degree >= before) RaiseError(ModZPoly, 41, 1);
  }
}

namespace {

// Reduction modulo the monic f of degree n >= 1 for a run of products: by
// the reciprocal of f (computed once) for long moduli and degrees, else by
// plain division.
class TRepeatedRem {
 public:
  // Pre is fixed once: it is set only for moduli over 3 limbs and f of degree above 7.
  TRepeatedRem(PZPoly f, PBigInt m) : F(f), M(m), N(f->Degree), Pre(m->Count > 3 && f->Degree > 7) {
    if (Pre) {
      // The reciprocal path cannot detect a non-monic f by itself.
      if (!ZPolyIsMonic(f)) RaiseError(ModZPoly, 20, 2);
      ZPolyNewtonInverse(R, f, m);
    }
  }
  // a := a mod f for a of degree below 2n.
  void operator()(PZPoly a) {
    // An a of degree exactly N takes plain division, which then needs a single quotient digit.
    if (a->Degree < N) return;
    if (Pre && a->Degree > N)
      ZPolyRemPre(a, F, R, T, N, M);
    else
      ZPolyRemMonic(a, F, M);
  }

 private:
  PZPoly F;
  PBigInt M;
  int32_t N;
  bool Pre;
  TZPolyHolder R, T;
};

// The power (X + c)^e mod (f, m); c nil or zero gives X^e.
void PowXPlusCMod(PZPoly a, PBigInt c, PBigInt e, PZPoly f, PBigInt m, int32_t code) {
  // Left-to-right binary powering: every bit below the top squares and reduces, and a set bit
  // multiplies by X + c directly, by a shift for X or by an in-place pass for X + c.
  bool plain = c == nullptr || CoefIsZero(c);
  int32_t n = f->Degree;
  if (n < 0) RaiseError(ModZPoly, code, 1);
  // Modulo a constant f every polynomial is zero.
  if (n == 0) {
    a->Degree = -1;
    return;
  }
  if (CoefIsZero(e)) {
    ZPolySetOne(a);
    return;
  }
  if (plain)
    ZPolySetX(a);
  else
    ZPolySetXPlusA(a, c);
  // For a linear f, the starting X + c already needs reducing.
  if (n == 1) ZPolyRemMonic(a, f, m);
  int32_t bits = BigIntBitLength(e);
  // With e = 1 the result is the base itself.
  if (bits == 1) return;
  TRepeatedRem reduce(f, m);
  for (int32_t bit = bits - 2; bit >= 0; bit--) {
    ZPolySqrMod(a, m);
    reduce(a);
    if (!BigIntTestBit(e, static_cast<uint32_t>(bit))) continue;
    // A zero power stays zero, so there is nothing more to do.
    if (a->Degree < 0) return;
    if (plain) {
      ZPolyShl(a, 1);
    } else {
      int32_t d = a->Degree;
      ZPolyReserve(a, d + 1);
      // The new top is the old top, and each slot j becomes c*a_j + a_(j-1). The pass runs
      // downward so that a_(j-1) is still old. Example: m = 7, a = 2X + 3, c = 1 gives 2X^2 + 5X +
      // 3.
      BigIntAssign(a->Coefs[d + 1], a->Coefs[d]);
      for (int32_t j = d; j >= 1; j--) {
        PBigInt x = a->Coefs[j];
        BigIntMulInPlace(x, c);
        BigIntAdd(x, a->Coefs[j - 1]);
        BigIntMod(x, m);
      }
      BigIntMulInPlace(a->Coefs[0], c);
      BigIntMod(a->Coefs[0], m);
      a->Degree = d + 1;
    }
    // Multiplying by X + c raises the degree by one, so one division step brings it back below n.
    if (a->Degree >= n) ZPolyRemMonic(a, f, m);
  }
}

}  // namespace

void ZPolyPowXMod(PZPoly a, PBigInt e, PZPoly f, PBigInt m) {
  PowXPlusCMod(a, nullptr, e, f, m, 34);
}

void ZPolyPowXPlusAMod(PZPoly a, PBigInt c, PBigInt e, PZPoly f, PBigInt m) {
  // A zero c is the plain X^e case and reports error code 34.
  PowXPlusCMod(a, c, e, f, m, CoefIsZero(c) ? 34 : 35);
}

// a := a^k mod (f, m) by left-to-right binary powering, with B holding the reduced base.
void ZPolyPowMod(PZPoly a, uint64_t k, PZPoly f, PBigInt m) {
  if (f->Degree < 0) RaiseError(ModZPoly, 36, 1);
  if (f->Degree == 0) {
    a->Degree = -1;
    return;
  }
  if (k == 0) {
    ZPolySetOne(a);
    return;
  }
  TRepeatedRem reduce(f, m);
  reduce(a);
  TZPolyHolder B;
  ZPolyAssign(B, a);
  // 62 - clz(k) is the bit below the top set bit. For k = 5 (binary 101), bit 1 squares to a^2,
  // and bit 0 squares to a^4 and multiplies to a^5.
  for (int32_t bit = 62 - __builtin_clzll(k); bit >= 0; bit--) {
    ZPolySqrMod(a, m);
    reduce(a);
    if ((k >> bit) & 1) {
      ZPolyMulMod(a, B, m);
      reduce(a);
    }
  }
}

// a := the pseudo-remainder lb^e*a mod b over the integers, with e = deg a - deg b + 1, for a
// nonzero b. Each round scales the lower coefficients by lb (unless lb is 1) and subtracts top*b
// shifted. Any power of lb not used by the rounds is applied at the end, and t receives it.
void ZPolyPseudoRem(PZPoly a, PZPoly b, PBigInt t) {
  int32_t db = b->Degree;
  PBigInt lb = b->Coefs[db];
  bool unit = CoefIsPlusOne(lb);
  // 64 bits keep the difference of degrees from overflowing.
  int64_t e = static_cast<int64_t>(a->Degree) - db + 1;
  TBigIntTempGuard guard;
  PBigInt u;
  BigIntTempGet(u);
  while (a->Degree >= db) {
    int32_t da = a->Degree;
    PBigInt top = a->Coefs[da];
    if (!unit)
      for (int32_t i = 0; i < da; i++) BigIntMulInPlace(a->Coefs[i], lb);
    for (int32_t k = db - 1; k >= 0; k--) {
      if (CoefIsZero(b->Coefs[k])) continue;
      BigIntMul(u, b->Coefs[k], top);
      BigIntSub(a->Coefs[da - db + k], u);
    }
    // The top cancels by construction (lb*top - top*lb), so it is cleared directly.
    CoefSetZero(top);
    // Normalizing may drop several degrees at once, so fewer than e rounds can run.
    ZPolyNormalize(a);
    e--;
  }
  // Example: degrees 5 and 2 give e = 4. If only 3 rounds ran, a is multiplied by lb once more.
  if (e > 0 && !unit) {
    PowInto(t, lb, static_cast<uint64_t>(e));
    for (int32_t i = 0; i <= a->Degree; i++) BigIntMulInPlace(a->Coefs[i], t);
  }
}

namespace {

// Divides every coefficient of P exactly by d; false at the first remainder.
bool DivideCoefsExact(PZPoly P, PBigInt d) {
  for (int32_t i = 0; i <= P->Degree; i++)
    if (!BigIntDivIsExact(P->Coefs[i], d)) return false;
  return true;
}

// r := x^p / y^q exactly (p >= 1, q >= 0); false when it is not an integer.
bool PowerQuotient(PBigInt r, PBigInt x, int64_t p, PBigInt y, int64_t q, PBigInt t) {
  PowInto(r, x, static_cast<uint64_t>(p));
  if (q == 0) return true;
  PowInto(t, y, static_cast<uint64_t>(q));
  return BigIntDivIsExact(r, t);
}

}  // namespace

// r := the discriminant of f over the integers via the subresultant pseudo-remainder sequence of f
// and f'. Primitive parts are taken first, with each content raised to the other's degree. g and h
// follow the subresultant recurrence, and s counts the sign changes from swaps of two odd degrees.
// Finally the resultant is divided by the leading coefficient and given the sign (-1)^(n(n-1)/2).
void ZPolyDiscriminant(PBigInt r, PZPoly f) {
  CoefSetZero(r);
  int32_t n = f->Degree;
  // Constant and zero polynomials give 0.
  if (n <= 0) return;
  TBigIntTempGuard guard;
  PBigInt c1, c2, cc, g, h, t, u, res;
  PBigInt* vars[] = {&c1, &c2, &cc, &g, &h, &t, &u, &res};
  BigIntTempGetVars(vars, 7);
  TZPolyHolder A, B;
  ZPolyAssign(A, f);
  ZPolyAssign(B, f);
  ZPolyDerivative(B);
  int32_t dA = A->Degree, dB = B->Degree;
  ZPolyContent(c1, A);
  if (!CoefIsPlusOne(c1)) {
    DivideCoefsExact(A, c1);
    // Raising the content to deg B matches res(cA, B) = c^(deg B) res(A, B).
    BigIntPowWord(c1, static_cast<uint64_t>(dB));
  }
  ZPolyContent(c2, B);
  if (!CoefIsPlusOne(c2)) {
    DivideCoefsExact(B, c2);
    BigIntPowWord(c2, static_cast<uint64_t>(dA));
  }
  BigIntMul(cc, c1, c2);
  BigIntSetOne(g);
  BigIntSetOne(h);
  int32_t s = 0;
  do {
    int32_t delta = dA - dB;
    // Swapping two odd-degree polynomials negates the resultant.
    if ((dA & 1) && (dB & 1)) s++;
    ZPolyPseudoRem(A, B, t);
    ZPolySwap(A, B);
    dA = A->Degree;
    dB = B->Degree;
    // B /= h^delta * g.
    PowInto(t, h, static_cast<uint64_t>(delta));
    BigIntMulInPlace(t, g);
    // Dividing by g*h^delta keeps the sequence at subresultant size; a non-exact division raises
    // error 1.
    if (!DivideCoefsExact(B, t)) RaiseError(ModZPoly, 1, 1);
    BigIntAssign(g, A->Coefs[dA]);
    if (delta == 1) {
      BigIntAssign(h, g);
    } else {
      if (!PowerQuotient(u, g, delta, h, delta - 1, t)) RaiseError(ModZPoly, 1, 2);
      BigIntSwap(h, u);
    }
  } while (dB >= 1);
  // A zero remainder means f and f' share a factor, so the discriminant is 0, which r already
  // holds.
  if (dB < 0) return;
  if (dA == 1) {
    BigIntAssign(res, B->Coefs[0]);
  } else if (!PowerQuotient(res, B->Coefs[0], dA, h, dA - 1, t)) {
    RaiseError(ModZPoly, 1, 3);
  }
  if (s & 1) res->Sign ^= CoefIsZero(res) ? 0 : 1;
  BigIntMulInPlace(res, cc);
  if (!BigIntDivIsExact(res, f->Coefs[n])) RaiseError(ModZPoly, 1, 4);
  // n(n-1)/2 is odd exactly when n mod 4 is 2 or 3. For n = 2 the sign flip gives b^2 - 4c for X^2
  // + bX + c.
  if (n % 4 == 2 || n % 4 == 3) res->Sign ^= CoefIsZero(res) ? 0 : 1;
  BigIntAssign(r, res);
}

}  // namespace kz
