// Integer polynomials: the record, its storage rule, setting, shifts, the
// derivative, measures and the subtractions modulo m.
#include <cstdlib>
#include <new>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Releases every slot from 0 to HighAlloc and then the array, and leaves the empty record (no
// slots, Degree -1), so it can be refilled or deleted.
void FreeSlots(PZPoly P) {
  if (P->Coefs != nullptr) {
    for (int32_t i = 0; i <= P->HighAlloc; i++) {
      BigIntClear(P->Coefs[i]);
      delete P->Coefs[i];
    }
    std::free(P->Coefs);
  }
  P->Coefs = nullptr;
  P->HighAlloc = -1;
  P->Degree = -1;
}

// Reserves slot n when it does not exist yet.
inline void EnsureSlot(PZPoly P, int32_t n) {
  if (P->HighAlloc < n) ZPolyReserve(P, n);
}

}  // namespace

// Degree -1 is the zero polynomial and HighAlloc -1 means no slots; Coefs[Degree] is otherwise
// kept non-zero (see ZPolyNormalize).
void ZPolyNew(PZPoly& P) {
  P = new TZPoly;
  P->Coefs = nullptr;
  P->HighAlloc = -1;
  P->Degree = -1;
}

void ZPolyNewCopy(PZPoly& P, PZPoly src) {
  ZPolyNew(P);
  try {
    ZPolyAssign(P, src);
  } catch (...) {
    ZPolyFree(P);
    throw;
  }
}

void ZPolyFree(PZPoly& P) {
  if (P == nullptr) return;
  FreeSlots(P);
  delete P;
  P = nullptr;
}

void ZPolyReserve(PZPoly P, int32_t n) {
  // A negative n drops all storage.
  if (n < 0) {
    FreeSlots(P);
    return;
  }
  if (n > ZPolyMaxSlot) RaiseError(ModZPoly, 24, 1);
  // Rounds up to an index that is 7 mod 8, so slots come in groups of eight: n = 10 gives top 15,
  // sixteen slots.
  int32_t top = n | 7;
  if (top > P->HighAlloc) {
    void* arr = MemRealloc(P->Coefs, sizeof(PBigInt) * (static_cast<size_t>(top) + 1));
    P->Coefs = static_cast<PZPolyCoefs>(arr);
    // Slots are created one by one so that a failed allocation leaves a
    // record that ZPolyFree can still release.
    for (int32_t i = P->HighAlloc + 1; i <= top; i++) {
      P->Coefs[i] = new TBigInt{nullptr, 0, 0, 0, 0};
      P->HighAlloc = i;
    }
  } else if (top < P->HighAlloc) {
    for (int32_t i = top + 1; i <= P->HighAlloc; i++) BigIntClear(P->Coefs[i]);
    // A degree above top is cut to top and then lowered past any zero leading coefficients.
    if (P->Degree > top) {
      P->Degree = top;
      ZPolyNormalize(P);
    }
  }
}

void ZPolyNormalize(PZPoly P) {
  while (P->Degree >= 0 && CoefIsZero(P->Coefs[P->Degree])) P->Degree--;
}

void ZPolyAssign(PZPoly dest, PZPoly src) {
  if (dest == src) return;
  int32_t d = src->Degree;
  if (d >= 0) EnsureSlot(dest, d);
  // Only slots 0..d are copied; dest slots above d keep whatever they held, outside the degree.
  for (int32_t i = d; i >= 0; i--) BigIntAssign(dest->Coefs[i], src->Coefs[i]);
  dest->Degree = d;
}

// Exchanges the whole records, so the coefficient arrays change owner without copying any number.
void ZPolySwap(PZPoly a, PZPoly b) {
  TZPoly t = *a;
  *a = *b;
  *b = t;
}

void ZPolySetOne(PZPoly P) {
  EnsureSlot(P, 0);
  BigIntSetOne(P->Coefs[0]);
  // Zeroes the old coefficients 1..Degree before the degree drops to 0.
  for (int32_t i = 1; i <= P->Degree; i++) CoefSetZero(P->Coefs[i]);
  P->Degree = 0;
}

void ZPolySetX(PZPoly P) {
  EnsureSlot(P, 1);
  CoefSetZero(P->Coefs[0]);
  BigIntSetOne(P->Coefs[1]);
  P->Degree = 1;
}

void ZPolySetXPow(PZPoly P, int32_t k) {
  EnsureSlot(P, k);
  BigIntSetOne(P->Coefs[k]);
  // Example: k = 3 gives 0, 0, 0, 1 from the constant term up, that is X^3.
  for (int32_t i = k - 1; i >= 0; i--) CoefSetZero(P->Coefs[i]);
  P->Degree = k;
}

void ZPolySetXPlusA(PZPoly P, PBigInt c) {
  EnsureSlot(P, 1);
  BigIntAssign(P->Coefs[0], c);
  BigIntSetOne(P->Coefs[1]);
  P->Degree = 1;
}

void ZPolyShl(PZPoly P, int32_t k) {
  if (k < 0) RaiseError(ModZPoly, 23, 1);
  if (k == 0 || P->Degree < 0) return;
  // The sum is formed in 64 bits so it cannot overflow before the check.
  if (static_cast<int64_t>(P->Degree) + k > ZPolyMaxSlot) RaiseError(ModZPoly, 24, 1);
  EnsureSlot(P, P->Degree + k);
  // Runs from the top down: each target slot i+k is either unused or already emptied by an earlier
  // swap. The old contents end up in the low k slots, which the next line zeroes.
  for (int32_t i = P->Degree; i >= 0; i--) BigIntSwap(P->Coefs[i + k], P->Coefs[i]);
  for (int32_t i = k - 1; i >= 0; i--) CoefSetZero(P->Coefs[i]);
  P->Degree += k;
}

void ZPolyShr(PZPoly P, int32_t k) {
  if (k < 0) RaiseError(ModZPoly, 3, 1);
  if (k == 0) return;
  // Dividing by X^k with k above the degree leaves the zero polynomial.
  if (k > P->Degree) {
    P->Degree = -1;
    return;
  }
  // Runs from the bottom up; the dropped low coefficients are swapped above the new degree.
  for (int32_t i = k; i <= P->Degree; i++) BigIntSwap(P->Coefs[i - k], P->Coefs[i]);
  P->Degree -= k;
}

void ZPolyShr3(PZPoly dest, PZPoly src, int32_t k) {
  if (k < 0) RaiseError(ModZPoly, 4, 1);
  // When the source is the destination, the shift is done in place.
  if (dest == src) {
    ZPolyShr(dest, k);
    return;
  }
  if (k == 0) {
    ZPolyAssign(dest, src);
    return;
  }
  if (k > src->Degree) {
    dest->Degree = -1;
    return;
  }
  int32_t d = src->Degree - k;
  EnsureSlot(dest, d);
  for (int32_t i = 0; i <= d; i++) BigIntAssign(dest->Coefs[i], src->Coefs[i + k]);
  dest->Degree = d;
}

void ZPolyDerivative(PZPoly P) {
  if (P->Degree < 0) return;
  // Example: 3 + 5X + 2X^2. For i = 1, slot 1 holds 5; the swap gives [5, 3, 2]. For i = 2, slot 2
  // becomes 4; the swap gives [5, 4, 3]. With degree 1 this is 5 + 4X. A non-zero leading
  // coefficient times i stays non-zero, so no normalising is needed.
  for (int32_t i = 1; i <= P->Degree; i++) {
    BigIntMulWord(P->Coefs[i], static_cast<uint64_t>(i));
    BigIntSwap(P->Coefs[i - 1], P->Coefs[i]);
  }
  P->Degree--;
}

int32_t ZPolyMaxBits(PZPoly P) {
  int32_t best = 0;
  for (int32_t i = 0; i <= P->Degree; i++) {
    int32_t b = BigIntBitLength(P->Coefs[i]);
    if (b > best) best = b;
  }
  return best;
}

void ZPolyContent(PBigInt c, PZPoly P) {
  if (P->Degree < 0) {
    CoefSetZero(c);
    return;
  }
  PBigInt lead = P->Coefs[P->Degree];
  BigIntAssign(c, lead);
  // A leading coefficient of magnitude one makes the content one, up to sign, so the gcd loop is
  // skipped.
  if (P->Degree == 0 || (c->Count == 1 && c->Limbs[0] == 1)) return;
  for (int32_t i = P->Degree - 1; i >= 0; i--)
    if (BigIntGcd(c, P->Coefs[i])) break;
  // The result takes the sign of the leading coefficient.
  c->Sign = lead->Sign;
}

void ZPolySubMod(PZPoly a, PZPoly b, PBigInt m) {
  if (b->Degree < 0) return;
  // a - a is zero, and the aliased loop below would read changing values.
  if (a == b) {
    a->Degree = -1;
    return;
  }
  int32_t da = a->Degree, db = b->Degree;
  int32_t low = da;
  if (da < db) {
    EnsureSlot(a, db);
    // Slots above a's degree receive -b_i reduced modulo m; a zero b_i is not negated.
    for (int32_t i = da + 1; i <= db; i++) {
      PBigInt x = a->Coefs[i];
      BigIntAssign(x, b->Coefs[i]);
      if (!CoefIsZero(x)) {
        x->Sign ^= 1;
        BigIntMod(x, m);
      }
    }
  } else {
    low = db;
  }
  for (int32_t i = low; i >= 0; i--) {
    // Where b_i is zero, a_i is left as it is, unreduced.
    if (CoefIsZero(b->Coefs[i])) continue;
    BigIntSub(a->Coefs[i], b->Coefs[i]);
    BigIntMod(a->Coefs[i], m);
  }
  // Only when b reaches a's degree can the top cancel; a longer a keeps its untouched leading
  // coefficient.
  if (da <= db) {
    a->Degree = db;
    ZPolyNormalize(a);
  }
}

void ZPolyDecMod(PZPoly P, PBigInt m) {
  if (P->Degree < 0) {
    EnsureSlot(P, 0);
    BigIntAssign(P->Coefs[0], m);
    BigIntDec(P->Coefs[0]);
    // The zero polynomial becomes m - 1, which is itself zero only when m = 1.
    if (!CoefIsZero(P->Coefs[0])) P->Degree = 0;
    return;
  }
  PBigInt c = P->Coefs[0];
  BigIntDec(c);
  // A negative result (the constant was 0) is lifted by m: 0 becomes m - 1.
  if (c->Sign != 0) BigIntAdd(c, m);
  if (P->Degree == 0 && CoefIsZero(c)) P->Degree = -1;
}

void ZPolySubConstMod(PZPoly P, PBigInt c, PBigInt m) {
  if (P->Degree < 0) {
    EnsureSlot(P, 0);
    PBigInt x = P->Coefs[0];
    BigIntAssign(x, c);
    if (!CoefIsZero(x)) x->Sign ^= 1;
    BigIntMod(x, m);
    if (!CoefIsZero(x)) P->Degree = 0;
    return;
  }
  PBigInt x = P->Coefs[0];
  BigIntSub(x, c);
  BigIntMod(x, m);
  if (P->Degree == 0 && CoefIsZero(x)) P->Degree = -1;
}

void ZPolySubX(PZPoly P) {
  if (P->Degree > 1) {
    BigIntDec(P->Coefs[1]);
    return;
  }
  if (P->Degree == 1) {
    BigIntDec(P->Coefs[1]);
    // If X cancels, the degree falls to 0 or, with a zero constant, to -1.
    if (CoefIsZero(P->Coefs[1])) P->Degree = CoefIsZero(P->Coefs[0]) ? -1 : 0;
    return;
  }
  EnsureSlot(P, 1);
  // A zero polynomial's slot 0 may hold a stale value, so it is cleared; a constant is kept.
  if (P->Degree < 0) CoefSetZero(P->Coefs[0]);
  BigIntSetInt(P->Coefs[1], -1);
  P->Degree = 1;
}

}  // namespace kz
