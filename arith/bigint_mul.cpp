// Products and squares of TBigInt numbers: choice of the limb routine by
// operand sizes, the driver that cuts an unbalanced product into balanced
// pieces, word products and integer powers.
#include "arith/bigint_mul.h"

#include <memory>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "arith/limbs.h"
#include "arith/limbs_mul.h"
#include "arith/word_div.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Zero is Count 0 with Sign 0; the limb buffer and its capacity stay as they were.
inline void SetZero(PBigInt a) {
  a->Count = 0;
  a->Sign = 0;
}

// Appends a non-zero carry limb (growing by 4 limbs when full).
inline void AppendCarry(PBigInt a, uint64_t carry) {
  // A zero carry leaves Count unchanged, so a product's length grows only when its top limb is
  // non-zero.
  if (carry == 0) return;
  if (a->Count == a->Capacity) BigIntGrow(a);
  a->Limbs[a->Count++] = carry;
}

// dest[0..n) := a * b for short operands (dest distinct from both); returns
// the limb count n = na + nb (the top limb may be zero).
int32_t MulShort(PQWord dest, PBigInt a, PBigInt b) {
  int32_t na = a->Count, nb = b->Count;
  int32_t n = na + nb;
  // When either operand has fewer than 3 limbs, the longer one is the row and the short one the
  // multiplier. In the last branch na must be 2 and nb at least 3, since every other case was
  // taken above.
  if (na < 3 || nb < 3) {
    uint64_t top;
    if (nb == 1)
      top = LimbsMul1(dest, a->Limbs, na, b->Limbs[0]);
    else if (na == 1)
      top = LimbsMul1(dest, b->Limbs, nb, a->Limbs[0]);
    else if (nb == 2)
      top = LimbsMul2(dest, a->Limbs, na, b->Limbs);
    else
      top = LimbsMul2(dest, b->Limbs, nb, a->Limbs);
    // The returned top limb becomes limb n - 1; it may be zero, which callers trim by one limb.
    dest[n - 1] = top;
  } else if (na >= nb) {
    // The basecase is called with the longer operand first.
    LimbsMulBasecase(dest, a->Limbs, b->Limbs, na, nb);
  } else {
    LimbsMulBasecase(dest, b->Limbs, a->Limbs, nb, na);
  }
  return n;
}

// Negating in unsigned arithmetic gives 2^63 for INT64_MIN, where negating the signed value would
// overflow.
inline uint64_t Magnitude(int64_t w) { return w < 0 ? 0 - (uint64_t)w : (uint64_t)w; }

// rp[0..rn) + carry * B^rn += sp[0..sn): the accumulation step of the
// unbalanced driver. Returns the new rn (max of the two); carry is updated.
int32_t AccumulatePiece(PQWord rp, int32_t rn, const uint64_t* sp, int32_t sn, uint64_t& carry) {
  // Longer accumulator: add the piece to its low sn limbs, carry through the rest, and add any
  // carry out to the pending carry.
  if (rn > sn) {
    uint64_t cy = LimbsAddN(rp, sp, sn);
    carry += LimbsAdd1(rp + sn, rn - sn, cy);
    return rn;
  }
  uint64_t cy = LimbsAddN(rp, sp, rn);
  if (rn < sn) {
    // carry + cy <= 2 cannot wrap
    carry = LimbsCopyAdd1(rp + rn, sp + rn, sn - rn, carry + cy);
    return sn;
  }
  carry += cy;
  return rn;
}

}  // namespace

void BigIntMulLarge(PBigInt dest, PBigInt a, PBigInt b) {
  PBigInt U = a, V = b;
  // U is the operand with more limbs and V the one with fewer.
  if (b->Count > a->Count) {
    U = b;
    V = a;
  }
  int32_t un = U->Count, vn = V->Count;
  int32_t sign = a->Sign ^ b->Sign;

  // Near balance: pad the shorter operand with zeros in its own buffer.
  int32_t d = un - vn;
  // Example: un = 64, vn = 60 gives d = 4 <= 8, so V is padded to 64 limbs and one balanced
  // product covers everything; un > vn is then false.
  if (d > 0 && d <= un / 8 && V->Capacity >= un) {
    LimbsFill(V->Limbs + vn, d, 0);
    vn = un;
  }
  int32_t total = un + vn;
  BigIntReserve(dest, total);
  PQWord r = dest->Limbs;
  // The first balanced product fills r[0..2vn). The rest of U is added into the top part, starting
  // at rp = r + vn, with rn = vn limbs already there.
  LimbsMulN(r, U->Limbs, V->Limbs, vn);

  if (un > vn) {
    PQWord rp = r + vn;
    const uint64_t* up = U->Limbs + vn;  // the operand walked in pieces
    const uint64_t* vp = V->Limbs;       // the multiplier
    un -= vn;
    int32_t rn = vn;
    uint64_t carry = 0;
    // If less of U remains than V has, the roles swap so vp always names the shorter operand.
    if (un < vn) {
      std::swap(up, vp);
      std::swap(un, vn);
    }
    int32_t scratchSize = vn >= MulLargeThreshold ? 2 * vn : un + vn;
    std::unique_ptr<uint64_t[]> scratch(new uint64_t[scratchSize]);
    PQWord sp = scratch.get();

    // Each round accumulates a vn-by-vn product at rp and slides the window up by vn limbs. rn
    // drops by vn because those low limbs are final.
    while (vn >= MulLargeThreshold) {
      LimbsMulN(sp, up, vp, vn);
      rn = AccumulatePiece(rp, rn, sp, 2 * vn, carry);
      rp += vn;
      up += vn;
      un -= vn;
      rn -= vn;
      if (un < vn) {
        std::swap(up, vp);
        std::swap(un, vn);
      }
    }
    // vn is 0 here when the remaining limbs divided evenly into balanced pieces.
    if (vn > 0) {
      if (vn == 1)
        sp[un] = LimbsMul1(sp, up, un, vp[0]);
      else if (vn == 2)
        sp[un + 1] = LimbsMul2(sp, up, un, vp);
      else
        LimbsMulBasecase(sp, up, vp, un, vn);
      rn = AccumulatePiece(rp, rn, sp, un + vn, carry);
    }
    // What is left of the carry lands above the accumulated part.
    PQWord end = r + total;
    // The carry goes into the limbs above the accumulated part, and only when such limbs lie
    // inside the product.
    if (carry != 0 && rp + rn < end) LimbsAdd1(rp + rn, (int32_t)(end - (rp + rn)), carry);
  }

  dest->Count = total;
  while (dest->Count > 0 && r[dest->Count - 1] == 0) dest->Count--;
  dest->Sign = dest->Count ? sign : 0;
}

void BigIntMul(PBigInt dest, PBigInt a, PBigInt b) {
  // Aliased operands go to the squaring or in-place routines, which work through a temporary.
  if (a == b) {
    BigIntSqr(dest, a);
    return;
  }
  if (dest == a) {
    BigIntMulInPlace(dest, b);
    return;
  }
  if (dest == b) {
    BigIntMulInPlace(dest, a);
    return;
  }
  int32_t na = a->Count, nb = b->Count;
  if (na >= MulLargeThreshold && nb >= MulLargeThreshold) {
    BigIntMulLarge(dest, a, b);
    return;
  }
  if (na == 0 || nb == 0) {
    SetZero(dest);
    return;
  }
  BigIntReserve(dest, na + nb);
  int32_t n = MulShort(dest->Limbs, a, b);
  // A product of na and nb limbs has na + nb or na + nb - 1 limbs. Example: 2 * 3 over one limb
  // each gives n = 2 with a zero top limb, so Count is 1.
  dest->Count = dest->Limbs[n - 1] == 0 ? n - 1 : n;
  dest->Sign = a->Sign ^ b->Sign;
}

void BigIntMulInPlace(PBigInt a, PBigInt b) {
  if (a == b) {
    BigIntSqrInPlace(a);
    return;
  }
  int32_t na = a->Count, nb = b->Count;
  if (na == 0) return;
  if (nb == 0) {
    SetZero(a);
    return;
  }
  int32_t sign = a->Sign ^ b->Sign;
  // The guard gives t back to the pool; after the swap t holds a's old buffer.
  TBigIntTempGuard guard;
  if (na >= MulLargeThreshold && nb >= MulLargeThreshold) {
    PBigInt t;
    BigIntTempGet(t);
    BigIntMulLarge(t, a, b);
    BigIntSwap(a, t);
    return;
  }
  if (nb == 1) {
    AppendCarry(a, LimbsMul1InPlace(a->Limbs, na, b->Limbs[0]));
  } else if (na == 1) {
    // The word is read before the reserve, because the product over b's limbs overwrites a's
    // limbs.
    uint64_t w = a->Limbs[0];
    BigIntReserve(a, na + nb);
    uint64_t top = LimbsMul1(a->Limbs, b->Limbs, nb, w);
    a->Limbs[nb] = top;
    a->Count = top ? nb + 1 : nb;
  } else {
    PBigInt t;
    BigIntTempGet(t);
    BigIntReserve(t, na + nb);
    int32_t n = MulShort(t->Limbs, a, b);
    t->Count = t->Limbs[n - 1] == 0 ? n - 1 : n;
    BigIntSwap(a, t);
  }
  // The sign is set last, since the swaps replace a's record contents.
  a->Sign = sign;
}

void BigIntSqr(PBigInt dest, PBigInt a) {
  if (dest == a) {
    BigIntSqrInPlace(a);
    return;
  }
  int32_t n = a->Count;
  if (n == 0) {
    SetZero(dest);
    return;
  }
  if (n == 1) {
    // A one-limb square needs one limb, or two when the high word is non-zero.
    if (dest->Capacity == 0) BigIntGrow(dest);
    uint64_t lo, hi;
    WordSqrWide(lo, hi, a->Limbs[0]);
    dest->Limbs[0] = lo;
    if (hi) {
      if (dest->Capacity < 2) BigIntGrow(dest);
      dest->Limbs[1] = hi;
    }
    dest->Count = hi ? 2 : 1;
    dest->Sign = 0;
    return;
  }
  BigIntReserve(dest, 2 * n);
  LimbsSqr(dest->Limbs, a->Limbs, n);
  // The square of n limbs has 2n or 2n - 1 limbs.
  dest->Count = dest->Limbs[2 * n - 1] == 0 ? 2 * n - 1 : 2 * n;
  dest->Sign = 0;
}

void BigIntSqrInPlace(PBigInt a) {
  int32_t n = a->Count;
  if (n == 0) return;
  if (n == 1) {
    uint64_t lo, hi;
    WordSqrWide(lo, hi, a->Limbs[0]);
    a->Limbs[0] = lo;
    a->Limbs[1] = hi;  // capacities are multiples of 4
    a->Count = hi ? 2 : 1;
    a->Sign = 0;
    return;
  }
  TBigIntTempGuard guard;
  PBigInt t;
  BigIntTempGet(t);
  // The value moves into t so that LimbsSqr's destination is a buffer distinct from its source.
  BigIntSwap(a, t);
  BigIntReserve(a, 2 * n);
  LimbsSqr(a->Limbs, t->Limbs, n);
  a->Count = a->Limbs[2 * n - 1] == 0 ? 2 * n - 1 : 2 * n;
  a->Sign = 0;
}

void BigIntMulWord(PBigInt a, uint64_t w) {
  if (a->Count == 0) return;
  if (w == 0) {
    SetZero(a);
    return;
  }
  if (w == 1) return;
  AppendCarry(a, LimbsMul1InPlace(a->Limbs, a->Count, w));
}

void BigIntMulInt(PBigInt a, int64_t w) {
  if (a->Count == 0) return;
  if (w == 0) {
    SetZero(a);
    return;
  }
  // The sign flips before the m == 1 test, so w = -1 just negates a.
  if (w < 0) a->Sign ^= 1;
  uint64_t m = Magnitude(w);
  if (m == 1) return;
  AppendCarry(a, LimbsMul1InPlace(a->Limbs, a->Count, m));
}

void BigIntMulInt3(PBigInt dest, PBigInt a, int64_t w) {
  if (dest == a) {
    BigIntMulInt(a, w);
    return;
  }
  if (a->Count == 0 || w == 0) {
    SetZero(dest);
    return;
  }
  int32_t sign = a->Sign ^ (w < 0 ? 1 : 0);
  uint64_t m = Magnitude(w);
  if (m == 1) {
    BigIntAssign(dest, a);
    dest->Sign = sign;
    return;
  }
  int32_t n = a->Count;
  // Capacity must exceed n to hold the carry limb written at index n.
  if (dest->Capacity <= n) BigIntReserve(dest, n + 1);
  uint64_t top = LimbsMul1(dest->Limbs, a->Limbs, n, m);
  dest->Limbs[n] = top;
  dest->Count = top ? n + 1 : n;
  dest->Sign = sign;
}

void BigIntPowWord(PBigInt a, uint64_t e) {
  if (e == 0) {
    BigIntSetOne(a);
    return;
  }
  if (a->Count == 0) return;
  // The result is negative only for a negative base with an odd exponent.
  int32_t sign = a->Sign & (int32_t)(e & 1);
  // The trailing zero bits are stripped into t so only the odd part is powered. Example: 12^3
  // becomes 3^3 = 27, then a shift by 2 * 3 = 6 gives 1728.
  int32_t t = BigIntRemoveTwos(a);
  a->Sign = 0;
  int top = 63 - __builtin_clzll(e);
  if (a->Count > 1) {
    TBigIntTempGuard guard;
    PBigInt b;
    BigIntTempGet(b);
    BigIntAssign(b, a);
    // Left-to-right binary powering from the bit below the top one, multiplying by the saved base
    // b.
    for (int i = top - 1; i >= 0; i--) {
      BigIntSqrInPlace(a);
      if ((e >> i) & 1) BigIntMulInPlace(a, b);
    }
  } else if (a->Limbs[0] > 1) {
    uint64_t w = a->Limbs[0];
    for (int i = top - 1; i >= 0; i--) {
      BigIntSqrInPlace(a);
      if ((e >> i) & 1) BigIntMulWord(a, w);
    }
  }
  a->Sign = sign;
  if (t > 0) {
    // The shift t * e is formed in 128 bits so it cannot wrap before the 2^28 limit is tested.
    u128 shift = (u128)(uint64_t)t * e;
    if (shift >= ((u128)1 << 28)) RaiseError(ModBigInt, 20, 1);
    BigIntShl(a, (uint32_t)shift);
  }
}

}  // namespace kz
