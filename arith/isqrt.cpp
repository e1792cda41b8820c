#include "arith/isqrt.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/word_div.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Bit-pair square root of a 128-bit value whose high half is non-zero.
// Returns the root (it fits one word) and leaves the remainder in rem.
uint64_t Sqrt128(u128 x, u128& rem) {
  // Starting trial bit: the highest even position not above the top bit.
  int32_t top = 127 - __builtin_clzll(static_cast<uint64_t>(x >> 64));
  u128 bit = static_cast<u128>(1) << (top & ~1);
  u128 root = 0;
  while (bit != 0) {
    u128 trial = root + bit;
    root >>= 1;
    if (x >= trial) {
      x -= trial;
      root += bit;
    }
    bit >>= 2;
  }
  rem = x;
  return static_cast<uint64_t>(root);
}

// A 192-bit unsigned value for the remainder of the four-word root.
struct TU192 {
  uint64_t Hi;
  u128 Lo;
};

inline bool GreaterEqual(const TU192& a, const TU192& b) {
  return a.Hi != b.Hi ? a.Hi > b.Hi : a.Lo >= b.Lo;
}

}  // namespace

bool WordSqrt(uint64_t& x) {
  if (x == 0) return true;
  uint64_t bit;
  if (x > 0xFFFFFFFFull)
    bit = 1ull << 62;
  else if (x > 0xFFFFull)
    bit = 1ull << 30;
  else if (x > 0xFFull)
    bit = 1ull << 14;
  else
    bit = 1ull << 6;
  while (bit > x) bit >>= 2;
  uint64_t rem = x, root = 0;
  while (bit != 0) {
    uint64_t trial = root + bit;
    root >>= 1;
    if (rem >= trial) {
      rem -= trial;
      root += bit;
    }
    bit >>= 2;
  }
  x = root;
  return rem == 0;
}

bool Word2Sqrt(PQWord x) {
  if (x[1] == 0) return WordSqrt(x[0]);
  u128 rem;
  x[0] = Sqrt128((static_cast<u128>(x[1]) << 64) | x[0], rem);
  x[1] = 0;
  return rem == 0;
}

// Digit-by-digit on 256 bits: the root stays below 2^128 and the remainder
// below 2^129, so root and trial values take two words and the remainder
// three.
bool Word4Sqrt(PQWord x) {
  if (x[3] == 0 && x[2] == 0) return Word2Sqrt(x);
  TU192 rem{0, 0};
  u128 root = 0;
  int32_t top = x[3] != 0 ? 255 - __builtin_clzll(x[3]) : 191 - __builtin_clzll(x[2]);
  for (int32_t pos = top & ~1; pos >= 0; pos -= 2) {
    uint64_t pair = (x[pos >> 6] >> (pos & 63)) & 3;
    // rem := 4*rem + next two bits; trial := 4*root + 1.
    rem.Hi = (rem.Hi << 2) | static_cast<uint64_t>(rem.Lo >> 126);
    rem.Lo = (rem.Lo << 2) | pair;
    TU192 trial{static_cast<uint64_t>(root >> 126), (root << 2) | 1};
    root <<= 1;
    if (GreaterEqual(rem, trial)) {
      uint64_t borrow = rem.Lo < trial.Lo;
      rem.Lo -= trial.Lo;
      rem.Hi -= trial.Hi + borrow;
      root |= 1;
    }
  }
  x[0] = static_cast<uint64_t>(root);
  x[1] = static_cast<uint64_t>(root >> 64);
  x[2] = 0;
  x[3] = 0;
  return rem.Hi == 0 && rem.Lo == 0;
}

void BigIntSqrtRem(PBigInt s, PBigInt r, PBigInt a) {
  int32_t n = a->Count;
  if (n == 0) {
    BigIntSetWord(s, 0);
    BigIntSetWord(r, 0);
    return;
  }
  if (n == 1) {
    uint64_t x = a->Limbs[0];
    bool exact = WordSqrt(x);
    BigIntSetWord(s, x);
    BigIntSetWord(r, exact ? 0 : a->Limbs[0] - x * x);
    return;
  }
  if (n == 2) {
    uint64_t w[2] = {a->Limbs[0], a->Limbs[1]};
    bool exact = Word2Sqrt(w);
    BigIntSetWord(s, w[0]);
    if (exact) {
      BigIntSetWord(r, 0);
    } else {
      u128 v = (static_cast<u128>(a->Limbs[1]) << 64) | a->Limbs[0];
      u128 rem = v - static_cast<u128>(w[0]) * w[0];
      BigIntSetWord2(r, static_cast<uint64_t>(rem), static_cast<uint64_t>(rem >> 64), 0);
    }
    return;
  }
  if (n <= 4) {
    uint64_t w[4] = {a->Limbs[0], a->Limbs[1], a->Limbs[2], n == 4 ? a->Limbs[3] : 0};
    bool exact = Word4Sqrt(w);
    BigIntSetWord2(s, w[0], w[1], 0);
    if (exact) {
      BigIntSetWord(r, 0);
    } else {
      BigIntSqr(r, s);
      BigIntSub3(r, a, r);
    }
    return;
  }

  // One Karatsuba step on bit quarters: a = a3*2^3k + a2*2^2k + a1*2^k + a0.
  // The top half a >> 2k has at least 2k bits, so its root s' has at least
  // k bits and one correction of the estimate suffices.
  TBigIntTempGuard guard;
  PBigInt sh, rh, q, u;
  BigIntTempGet2(sh, rh);
  BigIntTempGet2(q, u);
  int64_t k = BigIntBitLength(a) / 4;
  BigIntShr3(q, a, static_cast<uint32_t>(2 * k));
  BigIntSqrtRem(sh, rh, q);
  // q := r' * 2^k + a1
  BigIntShr3(u, a, static_cast<uint32_t>(k));
  BigIntTruncBits(u, static_cast<int32_t>(k));
  BigIntShl3(q, rh, static_cast<uint32_t>(k));
  BigIntOr(q, u);
  // (q, u) := q divmod 2s'
  BigIntDouble(rh, sh);
  BigIntDivMod(s, r, q, rh);
  BigIntSwap(s, q);
  // r := u*2^k + a0 - q^2, s := s'*2^k + q
  BigIntShl(r, static_cast<uint32_t>(k));
  BigIntLowBits(u, a, static_cast<int32_t>(k));
  BigIntOr(r, u);
  BigIntSqr(u, q);
  BigIntSub(r, u);
  BigIntShl3(s, sh, static_cast<uint32_t>(k));
  BigIntAdd(s, q);
  if (r->Sign != 0) {
    BigIntAdd(r, s);
    BigIntAdd(r, s);
    BigIntDec(r);
    BigIntDec(s);
  }
}

bool BigIntSqrtIsExact(PBigInt a) {
  if (a->Sign != 0) RaiseError(ModBigInt, 36, 1);
  TBigIntTempGuard guard;
  PBigInt s, r;
  BigIntTempGet2(s, r);
  BigIntSqrtRem(s, r, a);
  BigIntSwap(a, s);
  return r->Count == 0;
}

}  // namespace kz
