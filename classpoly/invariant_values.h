// Values of class invariants at a reduced form, as multi-precision complex
// numbers: the Weber functions and the invariants of one eta quotient with
// real class polynomial (gamma2/32 and the eta quotients of prime level, of
// level 9 and of level 3p), the eta product all of them rest on, and the
// starting precision chosen from the class number.
//
// P(u) is the product of (1 - u^n) over n >= 1 for |u| < 1. Everything runs
// at the current BigFloatPrecision; temporaries come from the float and
// complex pools and are given back on every path. Errors are raised with
// module 19 (classpoly/class_poly_errors.h).
#pragma once
#include <cstdint>

#include "classpoly/kz64_bigfloats.h"
#include "classpoly/kz64_quadforms.h"

namespace kz {

// u := P(u), summed over the pentagonal exponents with terms built by
// products only; the sum ends at the first term that changes neither part.
// s1..s5 are scratch records (distinct from u and from each other).
void EtaSeries(PBigComplex u, PBigComplex s1, PBigComplex s2, PBigComplex s3, PBigComplex s4,
               PBigComplex s5);
// u := P(u) and v := P(u^2) from one run of the series (the squares of the
// terms of the first give the second). s1..s6 scratch.
void EtaSeries2(PBigComplex u, PBigComplex v, PBigComplex s1, PBigComplex s2, PBigComplex s3,
                PBigComplex s4, PBigComplex s5, PBigComplex s6);

// (Variant, Power) of a Weber code: -1, -3 give (3, 1); -2, -6 give (3, 2);
// -4, -12 give (6, 4). Any other code raises (19, 1, 1).
void WeberParams(int32_t Code, int32_t& Variant, int32_t& Power);

// z := the Weber invariant at the form A X^2 + 2B XY + C Y^2 of
// discriminant -4d (Form.Reserved = d, B >= 0), x = sqrt(d): f, f1 or f2 at
// tau = (B + i x)/A raised to Power (1, 2 or 4), times the root of unity of
// the form, divided by sqrt(2) (Variant 3) or by 2 (Variant 6), cubed when 3
// divides d. A Variant other than 3 or 6 raises (19, 2, 1).
void WeberValue(PBigComplex z, PBigFloat x, const TQuadForm64E& Form, int32_t Variant,
                int32_t Power);

// z := the eta-quotient invariant named by the code in the low 32 bits of
// Form.Reserved at the form A X^2 + B XY + C Y^2 of discriminant -|D|
// (x = sqrt(|D|), B >= 0): gamma2/32 (code 2), or the s-th power of
// eta(tau/p)/eta(tau) for the codes of prime level 3..109, of level 9 (p = 3)
// and of level 3p (15, 33, 51, 87, 123), at tau = (B + i x)/(2A) of the form
// moved so that its coefficients suit the level. Another code raises
// (19, 3, 1); a form that the moves cannot bring into shape within a full
// period (the code does not suit the discriminant) raises (19, 3, 2).
void EtaQuotientValue(PBigComplex z, PBigFloat x, const TQuadForm64E& Form);

// BigFloatPrecision from the class number: 256 bits for h in 0..511, 384 up
// to 1023, 512 up to 2047, 640 up to 4095, 768 up to 8192, else (also for a
// negative h) 896.
void SetPrecisionForSize(int32_t h);

}  // namespace kz
