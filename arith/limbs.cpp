// Limb-vector primitives. Plain loops over 64-bit limbs; carries go through
// the add-with-carry intrinsics so the compiler keeps them in the carry flag,
// products through unsigned __int128.
#include "arith/limbs.h"

#include <x86intrin.h>

namespace kz {

namespace {

using u128 = unsigned __int128;
using cc = unsigned char;

inline uint64_t MulHi(uint64_t a, uint64_t b, uint64_t& lo) {
  u128 p = (u128)a * b;
  lo = (uint64_t)p;
  return (uint64_t)(p >> 64);
}

// a + b + c with carry out, c in {0, 1}.
inline cc AddC(cc c, uint64_t a, uint64_t b, uint64_t& r) {
  unsigned long long t;
  c = _addcarry_u64(c, a, b, &t);
  r = t;
  return c;
}

inline cc SubB(cc c, uint64_t a, uint64_t b, uint64_t& r) {
  unsigned long long t;
  c = _subborrow_u64(c, a, b, &t);
  r = t;
  return c;
}

// dst := a + b + c over n limbs (dst may equal a or b).
inline cc AddLoop(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n, cc c) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t r0, r1, r2, r3;
    c = AddC(c, a[i], b[i], r0);
    c = AddC(c, a[i + 1], b[i + 1], r1);
    c = AddC(c, a[i + 2], b[i + 2], r2);
    c = AddC(c, a[i + 3], b[i + 3], r3);
    dst[i] = r0;
    dst[i + 1] = r1;
    dst[i + 2] = r2;
    dst[i + 3] = r3;
  }
  for (; i < n; ++i) c = AddC(c, a[i], b[i], dst[i]);
  return c;
}

// dst := a - b - c over n limbs (dst may equal a or b).
inline cc SubLoop(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n, cc c) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t r0, r1, r2, r3;
    c = SubB(c, a[i], b[i], r0);
    c = SubB(c, a[i + 1], b[i + 1], r1);
    c = SubB(c, a[i + 2], b[i + 2], r2);
    c = SubB(c, a[i + 3], b[i + 3], r3);
    dst[i] = r0;
    dst[i + 1] = r1;
    dst[i + 2] = r2;
    dst[i + 3] = r3;
  }
  for (; i < n; ++i) c = SubB(c, a[i], b[i], dst[i]);
  return c;
}

// Reciprocal of a normalised divisor: floor((B^2 - 1) / d) - B.
inline uint64_t Reciprocal(uint64_t d) {
  u128 num = ((u128)~d << 64) | ~(uint64_t)0;
  return (uint64_t)(num / d);
}

// Two-by-one division of (nh, nl) by the normalised d, nh < d, with the
// reciprocal v (Moller and Granlund).
inline uint64_t DivStep(uint64_t nh, uint64_t nl, uint64_t d, uint64_t v, uint64_t& r) {
  u128 p = (u128)v * nh;
  p += ((u128)(nh + 1) << 64) | nl;
  uint64_t q1 = (uint64_t)(p >> 64);
  uint64_t q0 = (uint64_t)p;
  uint64_t rr = nl - q1 * d;
  if (rr > q0) {
    --q1;
    rr += d;
  }
  if (rr >= d) {
    ++q1;
    rr -= d;
  }
  r = rr;
  return q1;
}

}  // namespace

uint64_t LimbsAddN(PQWord p, const uint64_t* q, int32_t n) { return AddLoop(p, p, q, n, 0); }

uint64_t LimbsAddNC(PQWord p, const uint64_t* q, int32_t n, uint64_t cin) {
  return AddLoop(p, p, q, n, (cc)(cin & 1));
}

uint64_t LimbsAddN3(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  return AddLoop(dst, a, b, n, 0);
}

uint64_t LimbsAdd(PQWord dst, const uint64_t* a, int32_t an, const uint64_t* b, int32_t bn) {
  uint64_t c = AddLoop(dst, a, b, bn, 0);
  for (int32_t i = bn; i < an; ++i) {
    uint64_t x = a[i] + c;
    c = x < c;
    dst[i] = x;
  }
  return c;
}

uint64_t LimbsAdd1(PQWord p, int32_t n, uint64_t w) {
  for (int32_t i = 0; i < n; ++i) {
    uint64_t x = p[i] + w;
    p[i] = x;
    if (x >= w) return 0;
    w = 1;
  }
  return n == 0 ? w : 1;
}

uint64_t LimbsCopyAdd1(PQWord dst, const uint64_t* src, int32_t n, uint64_t w) {
  LimbsCopy(dst, src, n);
  return LimbsAdd1(dst, n, w);
}

void LimbsIncr(PQWord p, uint64_t w) {
  uint64_t x = *p + w;
  *p = x;
  if (x >= w) return;
  while (++*++p == 0) {
  }
}

uint64_t LimbsAddLshN(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n, uint32_t s) {
  if (n <= 0) return 0;
  const uint32_t rs = 64 - s;
  uint64_t prev = 0;
  cc c = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t bi = b[i];
    uint64_t sh = (bi << s) | (prev >> rs);
    prev = bi;
    c = AddC(c, a[i], sh, dst[i]);
  }
  return (prev >> rs) + c;
}

uint64_t LimbsAddLsh1N(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  uint64_t prev = 0;
  cc c = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t bi = b[i];
    uint64_t sh = (bi << 1) | (prev >> 63);
    prev = bi;
    c = AddC(c, a[i], sh, dst[i]);
  }
  return (prev >> 63) + c;
}

uint64_t LimbsAddLsh2N(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  uint64_t prev = 0;
  cc c = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t bi = b[i];
    uint64_t sh = (bi << 2) | (prev >> 62);
    prev = bi;
    c = AddC(c, a[i], sh, dst[i]);
  }
  return (prev >> 62) + c;
}

uint64_t LimbsAddMul1(PQWord p, const uint64_t* q, int32_t n, uint64_t w) {
  uint64_t carry = 0;
  for (int32_t i = 0; i < n; ++i) {
    u128 t = (u128)q[i] * w + p[i] + carry;
    p[i] = (uint64_t)t;
    carry = (uint64_t)(t >> 64);
  }
  return carry;
}

uint64_t LimbsSubN(PQWord p, const uint64_t* q, int32_t n) { return SubLoop(p, p, q, n, 0); }

uint64_t LimbsRSubN(PQWord p, const uint64_t* q, int32_t n) { return SubLoop(p, q, p, n, 0); }

uint64_t LimbsSubN3(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  return SubLoop(dst, a, b, n, 0);
}

uint64_t LimbsSub(PQWord p, const uint64_t* q, int32_t pn, int32_t qn) {
  uint64_t b = SubLoop(p, p, q, qn, 0);
  if (b == 0) return 0;
  return LimbsSub1(p + qn, pn - qn, 1);
}

uint64_t LimbsSub1(PQWord p, int32_t n, uint64_t w) {
  for (int32_t i = 0; i < n; ++i) {
    uint64_t x = p[i];
    p[i] = x - w;
    if (x >= w) return 0;
    w = 1;
  }
  return n == 0 ? w : 1;
}

void LimbsDecr(PQWord p, uint64_t w) {
  uint64_t x = *p;
  *p = x - w;
  if (x >= w) return;
  while ((*++p)-- == 0) {
  }
}

uint64_t LimbsSubLsh1N(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  uint64_t prev = 0;
  cc c = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t bi = b[i];
    uint64_t sh = (bi << 1) | (prev >> 63);
    prev = bi;
    c = SubB(c, a[i], sh, dst[i]);
  }
  return (prev >> 63) + c;
}

uint64_t LimbsSubMul1(PQWord p, const uint64_t* q, int32_t n, uint64_t w) {
  uint64_t borrow = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t lo;
    uint64_t hi = MulHi(q[i], w, lo);
    lo += borrow;
    hi += lo < borrow;
    uint64_t x = p[i];
    p[i] = x - lo;
    borrow = hi + (x < lo);
  }
  return borrow;
}

uint64_t LimbsMul1(PQWord dst, const uint64_t* src, int32_t n, uint64_t w) {
  uint64_t carry = 0;
  for (int32_t i = 0; i < n; ++i) {
    u128 t = (u128)src[i] * w + carry;
    dst[i] = (uint64_t)t;
    carry = (uint64_t)(t >> 64);
  }
  return carry;
}

uint64_t LimbsMul1InPlace(PQWord p, int32_t n, uint64_t w) { return LimbsMul1(p, p, n, w); }

uint64_t LimbsMul2(PQWord dst, const uint64_t* src, int32_t n, const uint64_t* v) {
  dst[n] = LimbsMul1(dst, src, n, v[0]);
  return LimbsAddMul1(dst + 1, src, n, v[1]);
}

uint64_t LimbsShl1(PQWord dst, const uint64_t* src, int32_t n) {
  uint64_t prev = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t x = src[i];
    dst[i] = (x << 1) | (prev >> 63);
    prev = x;
  }
  return prev >> 63;
}

uint64_t LimbsShl1InPlace(PQWord p, int32_t n) { return LimbsShl1(p, p, n); }

uint64_t LimbsShl(PQWord dst, const uint64_t* src, int32_t n, uint32_t s) {
  const uint32_t rs = 64 - s;
  uint64_t high = src[n - 1];
  uint64_t out = high >> rs;
  for (int32_t i = n - 1; i > 0; --i) {
    uint64_t low = src[i - 1];
    dst[i] = (high << s) | (low >> rs);
    high = low;
  }
  dst[0] = high << s;
  return out;
}

uint64_t LimbsShr(PQWord dst, const uint64_t* src, int32_t n, uint32_t s) {
  const uint32_t ls = 64 - s;
  uint64_t low = src[0];
  uint64_t out = low << ls;
  for (int32_t i = 0; i + 1 < n; ++i) {
    uint64_t high = src[i + 1];
    dst[i] = (low >> s) | (high << ls);
    low = high;
  }
  dst[n - 1] = low >> s;
  return out;
}

uint64_t LimbsRsh1AddN(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  uint64_t prev;
  cc c = AddC(0, a[0], b[0], prev);
  uint64_t low = prev & 1;
  for (int32_t i = 1; i < n; ++i) {
    uint64_t x;
    c = AddC(c, a[i], b[i], x);
    dst[i - 1] = (prev >> 1) | (x << 63);
    prev = x;
  }
  dst[n - 1] = (prev >> 1) | ((uint64_t)c << 63);
  return low;
}

uint64_t LimbsRsh1SubN(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  uint64_t prev;
  cc c = SubB(0, a[0], b[0], prev);
  uint64_t low = prev & 1;
  for (int32_t i = 1; i < n; ++i) {
    uint64_t x;
    c = SubB(c, a[i], b[i], x);
    dst[i - 1] = (prev >> 1) | (x << 63);
    prev = x;
  }
  dst[n - 1] = (prev >> 1) | ((uint64_t)c << 63);
  return low;
}

int32_t LimbsCmp(const uint64_t* p, const uint64_t* q, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) {
    if (p[i] != q[i]) return p[i] > q[i] ? 1 : -1;
  }
  return 0;
}

int32_t LimbsScan1(const uint64_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] != 0) return i * 64 + __builtin_ctzll(p[i]);
  }
  return -1;
}

void LimbsCopy(PQWord dst, const uint64_t* src, int32_t n) {
  if (dst == src) return;
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
}

void LimbsCopyDown(PQWord dst, const uint64_t* src, int32_t n) {
  if (dst == src) return;
  for (int32_t i = n - 1; i >= 0; --i) dst[i] = src[i];
}

void LimbsFill(PQWord p, int32_t n, uint64_t v) {
  for (int32_t i = 0; i < n; ++i) p[i] = v;
}

void LimbsOr(PQWord p, const uint64_t* q, int32_t n) {
  for (int32_t i = 0; i < n; ++i) p[i] |= q[i];
}

void LimbsXor(PQWord p, const uint64_t* q, int32_t n) {
  for (int32_t i = 0; i < n; ++i) p[i] ^= q[i];
}

uint64_t LimbsDivRem1(PQWord p, int32_t n, uint64_t d) {
  if (n <= 0) return 0;
  uint64_t r;
  const int sh = __builtin_clzll(d);
  if (sh == 0) {
    const uint64_t v = Reciprocal(d);
    uint64_t top = p[n - 1];
    uint64_t qtop = top >= d;
    r = qtop ? top - d : top;
    p[n - 1] = qtop;
    for (int32_t i = n - 2; i >= 0; --i) p[i] = DivStep(r, p[i], d, v, r);
    return r;
  }
  r = 0;
  if (p[n - 1] < d) {
    r = p[n - 1];
    p[n - 1] = 0;
    --n;
    if (n == 0) return r;
  }
  d <<= sh;
  const uint64_t v = Reciprocal(d);
  const int rs = 64 - sh;
  uint64_t n1 = p[n - 1];
  r = (r << sh) | (n1 >> rs);
  for (int32_t i = n - 2; i >= 0; --i) {
    uint64_t n0 = p[i];
    p[i + 1] = DivStep(r, (n1 << sh) | (n0 >> rs), d, v, r);
    n1 = n0;
  }
  p[0] = DivStep(r, n1 << sh, d, v, r);
  return r >> sh;
}

void LimbsDivExactBy3(PQWord p, int32_t n) { LimbsDivExact1(p, n, 3, 0xAAAAAAAAAAAAAAABULL); }

void LimbsDivExact1(PQWord p, int32_t n, uint64_t d, uint64_t dinv) {
  uint64_t borrow = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t x = p[i];
    uint64_t t = x - borrow;
    uint64_t b1 = x < borrow;
    uint64_t q = t * dinv;
    p[i] = q;
    uint64_t lo;
    borrow = MulHi(q, d, lo) + b1;
  }
}

void LimbsDivExact1Shift(PQWord dst, const uint64_t* src, int32_t n, uint32_t s, uint64_t d, uint64_t dinv) {
  if (s == 0) {
    LimbsCopy(dst, src, n);
    LimbsDivExact1(dst, n, d, dinv);
    return;
  }
  const uint32_t ls = 64 - s;
  uint64_t borrow = 0;
  uint64_t low = src[0];
  for (int32_t i = 0; i < n; ++i) {
    uint64_t high = i + 1 < n ? src[i + 1] : 0;
    uint64_t x = (low >> s) | (i + 1 < n ? high << ls : 0);
    low = high;
    uint64_t t = x - borrow;
    uint64_t b1 = x < borrow;
    uint64_t q = t * dinv;
    dst[i] = q;
    uint64_t lo;
    borrow = MulHi(q, d, lo) + b1;
  }
}

uint64_t LimbsMod3(const uint64_t* p, int32_t n) {
  uint64_t sum = 0;
  uint64_t c = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t x = sum + p[i];
    uint64_t c1 = x < sum;
    sum = x + c;
    c = c1 + (sum < x);
  }
  uint64_t x = sum + c;
  if (x < sum) ++x;  // end-around: 2^64 is 1 modulo 2^64 - 1
  return x % 3;
}

int32_t WordJacobi(uint64_t a, uint64_t b) {
  if (a >= b) a %= b;
  if (a == 0) return 0;
  unsigned sgn = 0;
  int tz = __builtin_ctzll(a);
  a >>= tz;
  if (tz & 1) sgn ^= ((b ^ (b >> 1)) >> 1) & 1;
  while (a != 1) {
    if (a < b) {
      uint64_t t = a;
      a = b;
      b = t;
      sgn ^= ((a & b) >> 1) & 1;
    }
    a -= b;
    if (a == 0) return 0;
    tz = __builtin_ctzll(a);
    a >>= tz;
    if (tz & 1) sgn ^= ((b ^ (b >> 1)) >> 1) & 1;
  }
  return sgn ? -1 : 1;
}

}  // namespace kz
