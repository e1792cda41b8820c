// Signed addition and subtraction of TBigInt numbers and machine words,
// comparisons, bit routines and shifts. Everything works on the magnitude
// and keeps Sign unless said otherwise; a zero result always has Sign 0.
// The in-place forms take the result record first and grow its buffer only
// when the result outgrows it.
#pragma once
#include "arith/kz64_types.h"

namespace kz {

// BitMasks[j] = 2^(j+1) - 1, BitValues[j] = 2^j, j = 0..63.
extern const uint64_t BitMasks[64];
extern const uint64_t BitValues[64];

// Magnitude helpers. BigIntAddAbs: |a| := |a| + |b| (Sign of a untouched;
// b may be a). BigIntSubAbsFrom: |a| := |b| - |a|, requires |b| > |a|.
void BigIntAddAbs(PBigInt a, PBigInt b);
void BigIntSubAbsFrom(PBigInt a, PBigInt b);

// a := -a in place (zero stays zero with Sign 0).
inline void BigIntNegate(PBigInt a) {
  if (a->Count != 0) a->Sign ^= 1;
}

// a := a / 2 modulo the odd N for a in (-N, N): a + N first when a is odd.
void BigIntHalfMod(PBigInt a, PBigInt N);

// a := a + b, a := a - b (b may be a).
void BigIntAdd(PBigInt a, PBigInt b);
void BigIntSub(PBigInt a, PBigInt b);
// dest := a + b, dest := a - b; any of the three may be the same record.
void BigIntAdd3(PBigInt dest, PBigInt a, PBigInt b);
void BigIntSub3(PBigInt dest, PBigInt a, PBigInt b);

// a := a + w, a := a - w for an unsigned word w; a := a + 1, a := a - 1.
void BigIntAddWord(PBigInt a, uint64_t w);
void BigIntSubWord(PBigInt a, uint64_t w);
void BigIntInc(PBigInt a);
void BigIntDec(PBigInt a);

// -1, 0, 1 comparing the signed values, the magnitudes, or a with the
// unsigned word w (any negative a gives -1).
int32_t BigIntCompare(PBigInt a, PBigInt b);
int32_t BigIntCompareAbs(PBigInt a, PBigInt b);
int32_t BigIntCompareWord(PBigInt a, uint64_t w);
bool BigIntEqual(PBigInt a, PBigInt b);
bool BigIntEqualAbs(PBigInt a, PBigInt b);

// Bits of |a|: length (0 for zero), test (false beyond Count limbs), set
// (index >= 2^30 raises (10, 2, 1); zero becomes +2^n).
int32_t BigIntBitLength(PBigInt a);
bool BigIntTestBit(PBigInt a, uint32_t n);
void BigIntSetBit(PBigInt a, uint32_t n);
// |a| := |a| mod 2^n (n <= 0 gives 0); dest := |a| mod 2^n with a's Sign.
void BigIntTruncBits(PBigInt a, int32_t n);
void BigIntLowBits(PBigInt dest, PBigInt a, int32_t n);
// |a| := |a| or |b|, |a| := |a| xor |b|; Sign of a kept.
void BigIntOr(PBigInt a, PBigInt b);
void BigIntXor(PBigInt a, PBigInt b);

// Shifts of |a| by n bits, n taken unsigned: counts above 2^30 raise
// (10, 32, 1) BigIntShl, (10, 33, 1) BigIntShl3, (10, 34, 1) BigIntShr,
// (10, 35, 1) BigIntShr3. Right shifts truncate toward zero.
void BigIntShl(PBigInt a, uint32_t n);
void BigIntShl1(PBigInt a);
void BigIntShl3(PBigInt dest, PBigInt a, uint32_t n);
void BigIntDouble(PBigInt dest, PBigInt a);
void BigIntShr(PBigInt a, uint32_t n);
bool BigIntShr1(PBigInt a);                 // returns the bit shifted out
void BigIntShr3(PBigInt dest, PBigInt a, uint32_t n);
bool BigIntHalf(PBigInt dest, PBigInt a);   // returns the low bit of a
// Removes the trailing zero bits of |a| and returns their number; -1 for 0.
int32_t BigIntRemoveTwos(PBigInt a);

}  // namespace kz
