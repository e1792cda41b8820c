// Schoolbook products and squares: the innermost loops of every product.
// The product runs two rows of b per pass (a times a two-limb multiplier),
// so each limb of the running row is loaded and stored once per two rows.
#include "arith/limbs_mul.h"

namespace kz {

namespace {

using u128 = unsigned __int128;

// r[0..n) := a[0..n) * v; returns the carry limb. n >= 1.
inline uint64_t RowMul1(uint64_t* r, const uint64_t* a, int32_t n, uint64_t v) {
  uint64_t c = 0;
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    u128 t0 = (u128)a[i] * v + c;
    u128 t1 = (u128)a[i + 1] * v + (uint64_t)(t0 >> 64);
    r[i] = (uint64_t)t0;
    r[i + 1] = (uint64_t)t1;
    c = (uint64_t)(t1 >> 64);
  }
  if (i < n) {
    u128 t0 = (u128)a[i] * v + c;
    r[i] = (uint64_t)t0;
    c = (uint64_t)(t0 >> 64);
  }
  return c;
}

// r[0..n) += a[0..n) * v; returns the carry limb. n >= 1.
inline uint64_t RowAddMul1(uint64_t* r, const uint64_t* a, int32_t n, uint64_t v) {
  uint64_t c = 0;
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    u128 t0 = (u128)a[i] * v + r[i] + c;
    u128 t1 = (u128)a[i + 1] * v + r[i + 1] + (uint64_t)(t0 >> 64);
    r[i] = (uint64_t)t0;
    r[i + 1] = (uint64_t)t1;
    c = (uint64_t)(t1 >> 64);
  }
  if (i < n) {
    u128 t0 = (u128)a[i] * v + r[i] + c;
    r[i] = (uint64_t)t0;
    c = (uint64_t)(t0 >> 64);
  }
  return c;
}

// r[0..n] := a[0..n) * (v0 + v1 B), n + 1 limbs written; returns limb n + 1.
inline uint64_t RowMul2(uint64_t* r, const uint64_t* a, int32_t n, uint64_t v0, uint64_t v1) {
  // c0 is pending at position i, c1 at position i + 1.
  uint64_t c0 = 0, c1 = 0;
  for (int32_t i = 0; i < n; i++) {
    uint64_t ai = a[i];
    u128 t = (u128)ai * v0 + c0;
    r[i] = (uint64_t)t;
    u128 u = (u128)ai * v1 + c1 + (uint64_t)(t >> 64);
    c0 = (uint64_t)u;
    c1 = (uint64_t)(u >> 64);
  }
  r[n] = c0;
  return c1;
}

// r[0..n) += a[0..n) * (v0 + v1 B), r[n] := the next limb; returns limb
// n + 1. r[n] and r[n+1] are not read.
inline uint64_t RowAddMul2(uint64_t* r, const uint64_t* a, int32_t n, uint64_t v0, uint64_t v1) {
  uint64_t c0 = 0, c1 = 0;
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    uint64_t a0 = a[i], a1 = a[i + 1];
    u128 t = (u128)a0 * v0 + r[i] + c0;
    r[i] = (uint64_t)t;
    u128 u = (u128)a0 * v1 + c1 + (uint64_t)(t >> 64);
    u128 t2 = (u128)a1 * v0 + r[i + 1] + (uint64_t)u;
    r[i + 1] = (uint64_t)t2;
    u128 u2 = (u128)a1 * v1 + (uint64_t)(u >> 64) + (uint64_t)(t2 >> 64);
    c0 = (uint64_t)u2;
    c1 = (uint64_t)(u2 >> 64);
  }
  if (i < n) {
    uint64_t a0 = a[i];
    u128 t = (u128)a0 * v0 + r[i] + c0;
    r[i] = (uint64_t)t;
    u128 u = (u128)a0 * v1 + c1 + (uint64_t)(t >> 64);
    c0 = (uint64_t)u;
    c1 = (uint64_t)(u >> 64);
  }
  r[n] = c0;
  return c1;
}

}  // namespace

void LimbsMulBasecase(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t an, int32_t bn) {
  int32_t j;
  if (bn & 1) {
    dst[an] = RowMul1(dst, a, an, b[0]);
    j = 1;
  } else {
    dst[an + 1] = RowMul2(dst, a, an, b[0], b[1]);
    j = 2;
  }
  for (; j < bn; j += 2) dst[j + an + 1] = RowAddMul2(dst + j, a, an, b[j], b[j + 1]);
}

void LimbsSqrBasecase(PQWord dst, const uint64_t* a, int32_t n) {
  if (n == 1) {
    u128 p = (u128)a[0] * a[0];
    dst[0] = (uint64_t)p;
    dst[1] = (uint64_t)(p >> 64);
    return;
  }
  if (n == 2) {
    u128 p00 = (u128)a[0] * a[0];
    u128 p11 = (u128)a[1] * a[1];
    u128 p01 = (u128)a[0] * a[1];
    uint64_t x0 = (uint64_t)p01, x1 = (uint64_t)(p01 >> 64);
    uint64_t x2 = x1 >> 63;  // 2 * p01 as three limbs
    x1 = (x1 << 1) | (x0 >> 63);
    x0 <<= 1;
    dst[0] = (uint64_t)p00;
    u128 s = (u128)(uint64_t)(p00 >> 64) + x0;
    dst[1] = (uint64_t)s;
    s = (u128)(uint64_t)p11 + x1 + (uint64_t)(s >> 64);
    dst[2] = (uint64_t)s;
    dst[3] = (uint64_t)(p11 >> 64) + x2 + (uint64_t)(s >> 64);
    return;
  }
  // Cross products a[i] * a[j], i < j, into t[1..2n-1), row by row.
  uint64_t t[2 * 35];
  t[0] = 0;
  t[n] = RowMul1(t + 1, a + 1, n - 1, a[0]);
  for (int32_t i = 1; i < n - 1; i++) t[n + i] = RowAddMul1(t + 2 * i + 1, a + i + 1, n - 1 - i, a[i]);
  t[2 * n - 1] = 0;
  // dst := 2 t + the squares on the diagonal, two limbs at a time.
  uint64_t shiftIn = 0;  // top bit of the previous limb of t
  uint64_t c = 0;
  for (int32_t i = 0; i < n; i++) {
    uint64_t lo = t[2 * i], hi = t[2 * i + 1];
    uint64_t dlo = (lo << 1) | shiftIn;
    uint64_t dhi = (hi << 1) | (lo >> 63);
    shiftIn = hi >> 63;
    u128 sq = (u128)a[i] * a[i];
    u128 s = (u128)(uint64_t)sq + dlo + c;
    dst[2 * i] = (uint64_t)s;
    s = (u128)(uint64_t)(sq >> 64) + dhi + (uint64_t)(s >> 64);
    dst[2 * i + 1] = (uint64_t)s;
    c = (uint64_t)(s >> 64);
  }
}

}  // namespace kz
