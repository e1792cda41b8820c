// Machine-word routines of the Euclidean family: bit lengths, binary gcds of
// one- and two-word numbers, a two-word remainder by a word, the word modular
// inverse and the 2-adic inverse of an odd word.
#include "arith/bigint_gcd.h"
#include "arith/word_div.h"

#include <array>

#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

constexpr std::array<uint8_t, 128> MakeInvTable8() {
  std::array<uint8_t, 128> t{};
  for (unsigned i = 0; i < 128; ++i) {
    const unsigned d = 2 * i + 1;
    unsigned x = 1;
    while ((x * d) % 256 != 1) x += 2;
    t[i] = static_cast<uint8_t>(x);
  }
  return t;
}

constexpr std::array<uint8_t, 128> InvTable8Data = MakeInvTable8();
static_assert(InvTable8Data[0] == 1 && InvTable8Data[1] == 171);

inline u128 ToU128(TWord2 x) { return (static_cast<u128>(x.Hi) << 64) | x.Lo; }

inline int Ctz128(u128 x) {
  const uint64_t lo = static_cast<uint64_t>(x);
  return lo != 0 ? __builtin_ctzll(lo) : 64 + __builtin_ctzll(static_cast<uint64_t>(x >> 64));
}

}  // namespace

const uint8_t InvTable8[128] = {
#define KZ_ROW(i) InvTable8Data[i], InvTable8Data[i + 1], InvTable8Data[i + 2], InvTable8Data[i + 3], \
                  InvTable8Data[i + 4], InvTable8Data[i + 5], InvTable8Data[i + 6], InvTable8Data[i + 7]
    KZ_ROW(0),  KZ_ROW(8),  KZ_ROW(16), KZ_ROW(24), KZ_ROW(32),  KZ_ROW(40),  KZ_ROW(48),  KZ_ROW(56),
    KZ_ROW(64), KZ_ROW(72), KZ_ROW(80), KZ_ROW(88), KZ_ROW(96),  KZ_ROW(104), KZ_ROW(112), KZ_ROW(120),
#undef KZ_ROW
};

int32_t WordBitLength(uint64_t x) { return x == 0 ? 0 : 64 - __builtin_clzll(x); }

int32_t IntBitLength(int32_t x) {
  const uint32_t u = static_cast<uint32_t>(x);
  return u == 0 ? 0 : 32 - __builtin_clz(u);
}

uint64_t WordGcd(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  const int za = __builtin_ctzll(a), zb = __builtin_ctzll(b);
  const int k = za < zb ? za : zb;
  a >>= za;
  b >>= zb;
  while (a != b) {
    if (a > b) {
      a -= b;
      a >>= __builtin_ctzll(a);
    } else {
      b -= a;
      b >>= __builtin_ctzll(b);
    }
  }
  return a << k;
}

TWord2 Word2Gcd(TWord2 x, TWord2 y) {
  u128 a = ToU128(x), b = ToU128(y);
  if (a == 0) return y;
  if (b == 0) return x;
  const int za = Ctz128(a), zb = Ctz128(b);
  const int k = za < zb ? za : zb;
  a >>= za;
  b >>= zb;
  while (a != b) {
    // Once both fit in a word the rest is the one-word gcd.
    if ((a >> 64) == 0 && (b >> 64) == 0) {
      a = WordGcd(static_cast<uint64_t>(a), static_cast<uint64_t>(b));
      break;
    }
    if (a > b) {
      a -= b;
      a >>= Ctz128(a);
    } else {
      b -= a;
      b >>= Ctz128(b);
    }
  }
  a <<= k;
  return TWord2{static_cast<uint64_t>(a), static_cast<uint64_t>(a >> 64)};
}

uint64_t Word2ModWord(TWord2 x, uint64_t d) {
  uint64_t r = x.Hi < d ? x.Hi : x.Hi % d;
  uint64_t q, lo = x.Lo;
  // (r:lo) / d cannot overflow since r < d.
  __asm__("divq %[d]" : "=a"(q), "+d"(r) : "a"(lo), [d] "rm"(d) : "cc");
  (void)q;
  return r;
}

uint64_t WordModInverse(uint64_t a, uint64_t m) {
  if (m == 0) RaiseError(ModBigInt, 42, 1);
  if (m == 1 || a == 0 || a == m) return 0;
  // r_i = x_i*m + s_i*a with |s_{i+1}| = |s_{i-1}| + q_i*|s_i|; the signs of
  // s_i alternate, s_1 = 1 being positive.
  uint64_t r0 = m, r1 = a, s0 = 0, s1 = 1;
  bool odd = true;  // the sign of s1 is positive
  if (r1 >= r0) {
    r1 %= r0;
    if (r1 == 0) return 0;
  }
  while (r1 != 0) {
    const uint64_t q = r0 / r1;
    const uint64_t r2 = r0 - q * r1;
    const uint64_t s2 = s0 + q * s1;
    r0 = r1;
    r1 = r2;
    s0 = s1;
    s1 = s2;
    odd = !odd;
  }
  // r0 = gcd with cofactor s0, whose sign is positive when !odd (one step
  // behind s1).
  if (r0 != 1) return 0;
  return odd ? m - s0 : s0;
}

uint64_t WordInverse2Adic(uint64_t a) {
  if ((a & 1) == 0) return 0;
  uint64_t x = InvTable8[(a >> 1) & 127];
  x = 2 * x - x * x * a;  // 16 bits
  x = 2 * x - x * x * a;  // 32 bits
  x = 2 * x - x * x * a;  // 64 bits
  return x;
}

}  // namespace kz
