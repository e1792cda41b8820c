// Products and squares of TBigInt numbers, products by machine words and
// integer powers. Operands of MulLargeThreshold limbs or more on both sides
// go through the balanced limb product (LimbsMulN) in equal-size pieces.
#pragma once
#include "arith/kz64_types.h"
#include "arith/thresholds.h"
#include "arith/word_div.h"

namespace kz {

// MulLargeThreshold: arith/thresholds.h.

// dest := a * b (Sign the xor of the signs). dest may be a or b, a may be b.
void BigIntMul(PBigInt dest, PBigInt a, PBigInt b);
// a := a * b (b may be a).
void BigIntMulInPlace(PBigInt a, PBigInt b);
// dest := a^2 (dest may be a); a := a^2.
void BigIntSqr(PBigInt dest, PBigInt a);
void BigIntSqrInPlace(PBigInt a);
// a := a * w for an unsigned or signed word; dest := a * w (dest may be a).
void BigIntMulWord(PBigInt a, uint64_t w);
void BigIntMulInt(PBigInt a, int64_t w);
void BigIntMulInt3(PBigInt dest, PBigInt a, int64_t w);
// a := a^e; 0^0 = 1. Raises (10, 20, 1) when the power of two of the base
// times e reaches 2^28 bits.
void BigIntPowWord(PBigInt a, uint64_t e);
// dest := a * b for a, b of at least MulLargeThreshold limbs each; dest is
// distinct from both. The shorter operand's buffer may be zero-padded above
// its Count (its value is unchanged).
void BigIntMulLarge(PBigInt dest, PBigInt a, PBigInt b);

// 128-bit product and square of words.
inline void WordMulWide(uint64_t& lo, uint64_t& hi, uint64_t x, uint64_t y) {
  u128 p = (u128)x * y;
  lo = (uint64_t)p;
  hi = (uint64_t)(p >> 64);
}
inline void WordSqrWide(uint64_t& lo, uint64_t& hi, uint64_t x) { WordMulWide(lo, hi, x, x); }

}  // namespace kz
