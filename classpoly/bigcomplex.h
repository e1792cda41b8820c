// Complex arithmetic on TBigComplex: each operation is a fixed sequence of
// real float operations, each rounded to the working precision on its own;
// the complex result is never rounded as a whole. Products take three real
// multiplications, squares two; inverses and divisions go through one real
// division by the norm.
//
// Records are passed destination first; in-place forms compute a := a op b;
// every combination of equal arguments is allowed. Temporaries come from the
// float and complex pools and are given back on every path. A value is zero
// when both parts are zero.
#pragma once
#include <cstdint>

#include "classpoly/kz64_bigfloats.h"

namespace kz {

// The additive forms return true when the real-part or the imaginary-part
// operation returned true; both are always performed.
bool BigComplexAdd(PBigComplex a, PBigComplex b);   // a := a + b
bool BigComplexSub(PBigComplex a, PBigComplex b);   // a := a - b
void BigComplexAdd3(PBigComplex dest, PBigComplex a, PBigComplex b);

void BigComplexMulInPlace(PBigComplex a, PBigComplex b);   // a := a * b
void BigComplexMul(PBigComplex dest, PBigComplex a, PBigComplex b);
void BigComplexSqrInPlace(PBigComplex a);
void BigComplexSqr(PBigComplex dest, PBigComplex a);
// The float dest := Re(a)^2 + Im(a)^2; dest may be a part of a.
void BigComplexNorm(PBigFloat dest, PBigComplex a);

void BigComplexInvert(PBigComplex a);                     // (11, 101, 1) a = 0
void BigComplexReciprocal(PBigComplex dest, PBigComplex b);  // (11, 102, 1) b = 0
void BigComplexDiv(PBigComplex a, PBigComplex b);         // (11, 100, 1) b = 0

// a := a * 2^k for k >= 0 (exponent steps, no rounding); (11, 103, 1) k < 0.
void BigComplexMulPow2(PBigComplex a, int32_t k);
// a := a^n; n = 0 gives 1 (also for a zero a), a zero a stays zero for any
// other n.
void BigComplexPowInt(PBigComplex a, int64_t n);
// a := e^a = e^Re(a) (cos Im(a), sin Im(a)).
void BigComplexExp(PBigComplex a);

// Part-wise steps that need no rounding beyond the working precision of the
// copies: dest := src, a := 1, a := 0, a := -a, dest := conj(src).
inline void BigComplexAssign(PBigComplex dest, PBigComplex src) {
  BigFloatAssign(dest->Re, src->Re);
  BigFloatAssign(dest->Im, src->Im);
}
inline void BigComplexSetOne(PBigComplex a) {
  BigFloatSetOne(a->Re);
  BigFloatSetZero(a->Im);
}
inline void BigComplexSetZero(PBigComplex a) {
  BigFloatSetZero(a->Re);
  BigFloatSetZero(a->Im);
}
inline void BigComplexNegate(PBigComplex a) {
  BigFloatNegate(a->Re);
  BigFloatNegate(a->Im);
}
inline void BigComplexConjugate(PBigComplex dest, PBigComplex src) {
  BigComplexAssign(dest, src);
  BigFloatNegate(dest->Im);
}

}  // namespace kz
