// Word division by invariant divisors (Moller and Granlund): the reciprocal
// of a normalised one- or two-limb divisor, and the 2-by-1 and 3-by-2 steps
// that divide with it, plus the 128-bit integer type they are written in.
// The one home of these primitives for the limb layer, division, remainders
// and powering. B = 2^64; a normalised divisor has its top bit set.
#pragma once
#include <cstdint>

namespace kz {

using u128 = unsigned __int128;

// floor((B^2 - 1) / d) - B for a normalised d (limbs_mod1.cpp; table seed
// and Newton steps, no hardware division).
uint64_t WordInvert(uint64_t d);

// Quotient and remainder of nh*B + nl by the normalised dn (nh < dn), with
// v = WordInvert(dn). Returns the quotient word, the remainder in *rem.
inline uint64_t WordDiv2By1(uint64_t nh, uint64_t nl, uint64_t dn, uint64_t v, uint64_t* rem) {
  u128 q = (u128)nh * v;
  q += ((u128)(nh + 1) << 64) | nl;
  uint64_t q1 = (uint64_t)(q >> 64);
  uint64_t q0 = (uint64_t)q;
  uint64_t r = nl - q1 * dn;
  if (r > q0) {
    q1 -= 1;
    r += dn;
  }
  if (r >= dn) {
    q1 += 1;
    r -= dn;
  }
  *rem = r;
  return q1;
}

// The remainder alone of the same step.
inline uint64_t WordRem2By1(uint64_t nh, uint64_t nl, uint64_t dn, uint64_t v) {
  u128 q = (u128)nh * v;
  q += ((u128)(nh + 1) << 64) | nl;
  uint64_t q1 = (uint64_t)(q >> 64);
  uint64_t q0 = (uint64_t)q;
  uint64_t r = nl - q1 * dn;
  if (r > q0) r += dn;
  if (r >= dn) r -= dn;
  return r;
}

// Reciprocal of the normalised two-limb divisor (d1, d0) for the 3-by-2
// step: floor((B^3 - 1) / (d1*B + d0)) - B.
inline uint64_t WordInvert3By2(uint64_t d1, uint64_t d0) {
  uint64_t v = WordInvert(d1);
  uint64_t p = d1 * v + d0;
  if (p < d0) {
    v--;
    if (p >= d1) {
      v--;
      p -= d1;
    }
    p -= d1;
  }
  u128 t = (u128)v * d0;
  uint64_t t1 = (uint64_t)(t >> 64), t0 = (uint64_t)t;
  p += t1;
  if (p < t1) {
    v--;
    if (p > d1 || (p == d1 && t0 >= d0)) v--;
  }
  return v;
}

// Quotient of (n2, n1, n0) by the normalised (d1, d0), for (n2, n1) < (d1, d0),
// with v = WordInvert3By2(d1, d0); the two-limb remainder goes to (r1, r0).
inline uint64_t WordDiv3By2(uint64_t& r1, uint64_t& r0, uint64_t n2, uint64_t n1, uint64_t n0,
                            uint64_t d1, uint64_t d0, uint64_t v) {
  u128 q = (u128)n2 * v + (((u128)n2 << 64) | n1);
  uint64_t q1 = (uint64_t)(q >> 64), q0 = (uint64_t)q;
  const u128 d = ((u128)d1 << 64) | d0;
  u128 r = ((u128)(n1 - q1 * d1) << 64) | n0;
  r -= (u128)d0 * q1;
  r -= d;
  q1++;
  if ((uint64_t)(r >> 64) >= q0) {
    q1--;
    r += d;
  }
  if (r >= d) {
    q1++;
    r -= d;
  }
  r1 = (uint64_t)(r >> 64);
  r0 = (uint64_t)r;
  return q1;
}

}  // namespace kz
