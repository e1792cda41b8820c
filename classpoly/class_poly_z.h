// The class polynomial over the integers of an invariant with a real class
// polynomial (a Weber code, gamma2/32 or a simple eta quotient whose prime
// divides D): the values at the forms of a form list, multiplied as real
// factors and rounded to a monic TZPoly, at a precision measured by one
// product at the starting precision. Progress goes into the shared block.
#pragma once
#include <cstdint>

#include "classpoly/kz64_quadforms.h"
#include "classpoly/zpoly.h"

namespace kz {

// The working precision of a class-polynomial route from the size B (bits of
// the largest coefficient at the starting precision): B + max(trunc(c*B),
// MinExtra), then, when PrecisionPercent exceeds 100, trunc((PrecisionPercent
// * 0.01) * bits); all in 80-bit extended precision with c given as such.
int32_t RoutePrecisionBits(int32_t B, long double c, int32_t MinExtra);

// RoutePrecisionBits with c = 0.21 and at least 64 extra bits: the precision
// of ClassPolyZ for coefficients of B bits.
int32_t ClassPolyBitsFromSize(int32_t B);

// Bits for the evaluation of the class polynomial of the list: the product
// of all values at the precision of SetPrecisionForSize(h), measured.
// BigFloatPrecision is left at that starting precision.
int32_t ClassPolyPrecision(const TFormList& List);

// P (created by the caller) := the monic class polynomial of degree h of the
// list's invariant. BigFloatPrecision is left at the precision used. For
// h >= 1024 writes SubStage -3 and -4 around the precision estimate; for
// h >= 1024 or a precision of 4096 bits or more Progress per form and
// SubStage -1 after the last value.
void ClassPolyZ(PZPoly P, const TFormList& List);

}  // namespace kz
