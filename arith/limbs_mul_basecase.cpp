// Schoolbook products and squares: the innermost loops of every product.
// Both sum the product column by column in a three-limb accumulator held in
// registers, so every limb of the result is written once and nothing is
// read back. Multipliers of up to FixedLimbs limbs have a routine of their
// own per length, with the column loops unrolled completely (no branch
// inside a column); a longer multiplier is cut into pieces of at most
// FixedLimbs limbs, each added in at its offset. Squares sum the cross
// products of a column once, double them and add the diagonal square; a
// square longer than FixedLimbs is split in two halves.
#include "arith/limbs.h"
#include "arith/limbs_mul.h"
#include "arith/word_div.h"

#include <array>
#include <type_traits>
#include <utility>

namespace kz {

namespace {

// Multipliers up to FixedLimbs limbs (every schoolbook call of the Toom
// routines and of the integer products) have their own unrolled routine;
// pieces of longer ones use the accumulating routines up to PieceLimbs.
constexpr int32_t FixedLimbs = 27;
constexpr int32_t PieceLimbs = 16;

// Forced unrolling of the column loops. The sanitizer and fuzz trees build
// this file with KZ_NO_FORCED_UNROLL: fully unrolled and instrumented, the
// 27 lengths take minutes to compile, while the plain loops run the same
// accesses through the same checks.
#define KZ_PRAGMA(x) _Pragma(#x)
#if defined(KZ_NO_FORCED_UNROLL)
#define KZ_UNROLL(n)
#else
#define KZ_UNROLL(n) KZ_PRAGMA(GCC unroll n)
#endif

// The column accumulator: lo + top * B^2.
#define KZ_MAC(x, y)           \
  do {                         \
    u128 p_ = (u128)(x) * (y); \
    lo += p_;                  \
    top += lo < p_;            \
  } while (0)
#define KZ_ADD(x)      \
  do {                 \
    u128 w_ = (x);     \
    lo += w_;          \
    top += lo < w_;    \
  } while (0)
// Stores the finished column and moves the accumulator down one limb.
#define KZ_NEXT(slot)                          \
  do {                                         \
    (slot) = (uint64_t)lo;                     \
    lo = (lo >> 64) | ((u128)top << 64);       \
    top = 0;                                   \
  } while (0)

// dst[0..an+BN) := a * b (Acc false) or dst[0..an) + a * b with
// dst[an..an+BN) written (Acc true); an >= BN.
template <int BN, bool Acc>
void MulFixed(PQWord dst, const uint64_t* a, int32_t an, const uint64_t* b) {
  u128 lo = 0;
  uint64_t top = 0;
  KZ_UNROLL(32)
  for (int k = 0; k < BN - 1; k++) {
    if (Acc) KZ_ADD(dst[k]);
    KZ_UNROLL(32)
    for (int j = 0; j <= k; j++) KZ_MAC(a[k - j], b[j]);
    KZ_NEXT(dst[k]);
  }
  for (int32_t k = BN - 1; k < an; k++) {
    if (Acc) KZ_ADD(dst[k]);
    const uint64_t* ak = a + k;
    KZ_UNROLL(32)
    for (int j = 0; j < BN; j++) KZ_MAC(ak[-j], b[j]);
    KZ_NEXT(dst[k]);
  }
  const uint64_t* ae = a + an - 1;
  PQWord de = dst + an - 1;
  KZ_UNROLL(32)
  for (int t = 1; t < BN; t++) {
    KZ_UNROLL(32)
    for (int j = t; j < BN; j++) KZ_MAC(ae[t - j], b[j]);
    KZ_NEXT(de[t]);
  }
  de[BN] = (uint64_t)lo;
}

using MulFixedFn = void (*)(PQWord, const uint64_t*, int32_t, const uint64_t*);

template <int... N>
constexpr auto MakeMulTable(std::integer_sequence<int, N...>, std::bool_constant<false>) {
  return std::array<MulFixedFn, sizeof...(N)>{&MulFixed<N + 1, false>...};
}
template <int... N>
constexpr auto MakeMulTable(std::integer_sequence<int, N...>, std::bool_constant<true>) {
  return std::array<MulFixedFn, sizeof...(N)>{&MulFixed<N + 1, true>...};
}
// Index BN - 1.
constexpr auto MulSet = MakeMulTable(std::make_integer_sequence<int, FixedLimbs>{}, std::bool_constant<false>{});
constexpr auto MulAdd = MakeMulTable(std::make_integer_sequence<int, PieceLimbs>{}, std::bool_constant<true>{});

// The inner unrolling of a square column. GCC's sanitizer build cannot
// honour it inside the unrolled column loop and says so; there it is left out.
#if defined(__SANITIZE_ADDRESS__)
#define KZ_UNROLL_COLUMN
#else
#define KZ_UNROLL_COLUMN KZ_UNROLL(32)
#endif

// Square column k of an n-limb a: twice the cross products, the diagonal
// square when k is even, and the carry from below.
#define KZ_SQR_COLUMN(k, n, i0, i1)                                         \
  do {                                                                     \
    u128 lo = 0;                                                           \
    uint64_t top = 0;                                                      \
    KZ_UNROLL_COLUMN                                                       \
    for (int32_t i = (i0); i <= (i1); i++) KZ_MAC(a[i], a[(k) - i]);       \
    top = (top << 1) | (uint64_t)(lo >> 127);                              \
    lo <<= 1;                                                              \
    if (((k) & 1) == 0) KZ_MAC(a[(k) / 2], a[(k) / 2]);                    \
    lo += carry;                                                           \
    top += lo < carry;                                                     \
    dst[k] = (uint64_t)lo;                                                 \
    carry = (lo >> 64) | ((u128)top << 64);                                \
  } while (0)

// dst[0..2N) := a^2, unrolled completely.
template <int N>
void SqrFixed(PQWord dst, const uint64_t* a) {
  u128 carry = 0;  // below B^2: the doubled column sum stays under B^3
  KZ_UNROLL(64)
  for (int k = 0; k < 2 * N - 1; k++)
    KZ_SQR_COLUMN(k, N, (k < N ? 0 : k - N + 1), ((k - 1) >> 1));
  dst[2 * N - 1] = (uint64_t)carry;
}

using SqrFixedFn = void (*)(PQWord, const uint64_t*);
template <int... N>
constexpr auto MakeSqrTable(std::integer_sequence<int, N...>) {
  return std::array<SqrFixedFn, sizeof...(N)>{&SqrFixed<N + 1>...};
}
constexpr auto SqrSet = MakeSqrTable(std::make_integer_sequence<int, FixedLimbs>{});

#undef KZ_SQR_COLUMN
#undef KZ_UNROLL_COLUMN
#undef KZ_UNROLL
#undef KZ_PRAGMA
#undef KZ_NEXT
#undef KZ_ADD
#undef KZ_MAC

}  // namespace

void LimbsMulBasecase(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t an, int32_t bn) {
  if (bn <= FixedLimbs) {
    MulSet[bn - 1](dst, a, an, b);
    return;
  }
  // Pieces of near-equal length, at most PieceLimbs each.
  int32_t pieces = (bn + PieceLimbs - 1) / PieceLimbs;
  int32_t len = bn / pieces, extra = bn % pieces;
  int32_t first = len + (extra > 0 ? 1 : 0);
  MulSet[first - 1](dst, a, an, b);
  for (int32_t p = 1, off = first; p < pieces; p++) {
    int32_t m = len + (p < extra ? 1 : 0);
    MulAdd[m - 1](dst + off, a, an, b + off);
    off += m;
  }
}

void LimbsSqrBasecase(PQWord dst, const uint64_t* a, int32_t n) {
  if (n <= FixedLimbs) {
    SqrSet[n - 1](dst, a);
    return;
  }
  // a = a0 + a1 B^l: a^2 = a0^2 + a1^2 B^2l + 2 a0 a1 B^l, with the squares
  // in place and the cross product added in doubled.
  int32_t h = n / 2, l = n - h;
  uint64_t cross[2 * 35];
  LimbsSqrBasecase(dst, a, l);
  LimbsSqrBasecase(dst + 2 * l, a + l, h);
  LimbsMulBasecase(cross, a, a + l, l, h);
  uint64_t cy = LimbsAddLsh1N(dst + l, dst + l, cross, n);
  LimbsAdd1(dst + l + n, n - l, cy);
}

}  // namespace kz
