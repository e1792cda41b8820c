// Single binary quadratic forms: word extended gcd, reduction, the third
// coefficient and composition. Intermediates that can leave the 64-bit range
// are carried in 128 bits; every result is the one the plain 64-bit formulas
// give wherever those fit.
#include "classpoly/kz64_quadforms.h"

#include <cstdint>
#include <limits>

#include "arith/word_div.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

using i128 = __int128;
constexpr i128 Int64Max = std::numeric_limits<int64_t>::max();

// x mod m in [0, m) for m > 0.
inline i128 ModPos(i128 x, i128 m) {
  i128 r = x % m;
  return r < 0 ? r + m : r;
}

}  // namespace

int64_t WordXGcd(int64_t a, int64_t b, int64_t& s, int64_t& t) {
  int64_t s0 = 1, s1 = 0, t0 = 0, t1 = 1;
  while (b != 0) {
    const int64_t q = a / b;
    const int64_t r = a - q * b;
    a = b;
    b = r;
    const int64_t s2 = s0 - q * s1;
    s0 = s1;
    s1 = s2;
    const int64_t t2 = t0 - q * t1;
    t0 = t1;
    t1 = t2;
  }
  if (a < 0) {
    a = -a;
    s0 = -s0;
    t0 = -t0;
  }
  s = s0;
  t = t0;
  return a;
}

int64_t WordXGcdHalf(int64_t a, int64_t b, int64_t& t) {
  int64_t s;
  return WordXGcd(a, b, s, t);
}

void QuadFormReduce(int64_t a0, int64_t b0, int64_t c0, int64_t& A, int64_t& B, int64_t& C) {
  i128 a = a0, b = b0, c = c0;
  for (;;) {
    // A first coefficient that is not positive means the form is not
    // positive definite; the loop would not end.
    if (a <= 0) RaiseError(ModQuadForms, 6, 1);
    if (b <= -a || b > a) {
      const i128 TwoA = 2 * a;
      i128 r = ModPos(b, TwoA);  // [0, 2a)
      if (r > a) r -= TwoA;      // (-a, a]
      const i128 q = (b - r) / TwoA;
      c -= (q * (b + r)) >> 1;
      b = r;
    }
    if (c < a) {
      const i128 t = a;
      a = c;
      b = -b;
      c = t;
      continue;
    }
    break;
  }
  if (a == c && b < 0) b = -b;
  if (c > Int64Max) RaiseError(ModQuadForms, 6, 1);
  A = static_cast<int64_t>(a);
  B = static_cast<int64_t>(b);
  C = static_cast<int64_t>(c);
}

int64_t QuadFormC(int64_t a, int64_t b, int64_t AbsD, int64_t& Rem) {
  if (a <= 0) RaiseError(ModQuadForms, 1, 1);
  const u128 bb = static_cast<u128>(static_cast<i128>(b) * b);
  const u128 n = (bb + static_cast<u128>(static_cast<uint64_t>(AbsD))) >> 2;
  const u128 q = n / static_cast<uint64_t>(a);
  Rem = static_cast<int64_t>(n % static_cast<uint64_t>(a));
  if (q > static_cast<u128>(Int64Max)) RaiseError(ModQuadForms, 1, 1);
  return static_cast<int64_t>(q);
}

void QuadFormCompose(int64_t a1, int64_t b1, int64_t a2, int64_t b2, int64_t c2, int64_t AbsD,
                     int64_t& A, int64_t& B, int64_t& C) {
  // The middle coefficient is only needed modulo 2A (a translation of the
  // composed form), so every product is reduced on the way and stays well
  // inside 128 bits.
  if (a1 <= 0 || a2 <= 0) RaiseError(ModQuadForms, 1, 1);
  int64_t t;
  const int64_t g = WordXGcdHalf(a1, a2, t);
  i128 AA, BB;
  if (g == 1) {
    AA = static_cast<i128>(a1) * a2;
    const i128 m = 2 * static_cast<i128>(a1);
    const i128 k = ModPos(ModPos(t, m) * ModPos(static_cast<i128>(b1) - b2, m), m);
    BB = b2 + a2 * k;  // = b2 + t*a2*(b1 - b2) (mod 2A)
  } else {
    const int64_t s = static_cast<int64_t>((static_cast<i128>(b1) + b2) / 2);
    int64_t x, y;
    const int64_t e = WordXGcd(g, s, x, y);
    const i128 u = a1 / e, v = a2 / e;
    AA = u * v;
    const i128 half = (static_cast<i128>(b1) - b2) / 2;
    i128 k = ModPos(ModPos(x, u) * ModPos(t, u), u);
    k = ModPos(k * ModPos(half, u), u);
    k = ModPos(k - ModPos(y, u) * ModPos(c2, u), u);
    BB = b2 + 2 * v * k;  // = b2 + 2(a2/e)(x t (b1-b2)/2 - y c2) (mod 2A)
  }
  if (AA <= 0 || AA > Int64Max) RaiseError(ModQuadForms, 1, 1);
  const i128 TwoA = 2 * AA;
  BB = ModPos(BB, TwoA);
  if (BB > AA) BB -= TwoA;
  int64_t Rem;
  const int64_t CC = QuadFormC(static_cast<int64_t>(AA), static_cast<int64_t>(BB), AbsD, Rem);
  if (CC < 0 || Rem != 0) RaiseError(ModQuadForms, 1, 1);
  QuadFormReduce(static_cast<int64_t>(AA), static_cast<int64_t>(BB), CC, A, B, C);
}

}  // namespace kz
