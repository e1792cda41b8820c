// Class number by the exponentially convergent series, genus count by trial
// division, and the discriminant of a squarefree kernel.
#include "classpoly/class_number.h"

#include <cmath>
#include <cstdint>

#include "arith/jacobi_lucas.h"
#include "arith/prime_table.h"

namespace kz {

int32_t ClassNumber(int64_t AbsD) {
  // Beyond these the series has no meaning (or 4*AbsD would overflow).
  if (AbsD <= 0 || AbsD > (INT64_MAX >> 2)) return 0;
  const int64_t r = AbsD % 4;
  const int64_t b = (r == 1 || r == 2) ? 4 * AbsD : AbsD;
  if (b == 3 || b == 4) return 1;

  // Every step in 80-bit extended precision.
  const long double c = PiExtended / static_cast<long double>(b);
  const long double q = expl(-c);
  const long double Terms = nearbyintl(sqrtl(6.0L - logl(c) / (2.0L * c)) + 0.5L);
  const int64_t n = static_cast<int64_t>(Terms);

  // S1: the exponential part sum (-b/i) q^(i^2) / i; S2: the trapezoid sum
  // of the partial sums A of the symbol against q^(i^2) + q^((i+1)^2).
  long double S1 = q;
  long double S2 = q + q * q * q * q;
  int64_t A = 1;
  const long double q2 = q * q;
  long double Square = q * q * q * q;  // q^(i^2), i = 2
  long double Step = Square * q;       // q^(2i+1), i = 2
  for (int64_t i = 2; i <= n; ++i) {
    const int32_t k = KroneckerInt(-b, i);
    A += k;
    const long double Next = Square * Step;  // q^((i+1)^2)
    S1 += static_cast<long double>(k) * Square / static_cast<long double>(i);
    S2 += static_cast<long double>(A) * (Square + Next);
    Square = Next;
    Step *= q2;
  }
  const long double s = sqrtl(c);
  const long double h = (S1 / s + s * S2) / sqrtl(PiExtended) + 0.5L;
  return static_cast<int32_t>(h);
}

int32_t GenusCount(uint64_t AbsD) {
  uint64_t a = AbsD;
  int32_t Count = 0;
  if (a == 0) return 0;
  if ((a & 1) != 0) {
    if (a % 4 == 1) return 0;
  } else if (a % 16 == 4) {
    a /= 4;
    Count = 1;
  } else if (a % 32 == 8 || a % 32 == 24) {
    a /= 8;
    Count = 1;
  } else {
    return 0;
  }
  // Trial division of the odd part up to its square root: by the table
  // primes, then by the odd numbers above the last of them (a composite one
  // never divides, its primes are gone). TakeOut counts p when it divides a
  // and removes it; false when p^2 divides a.
  const auto TakeOut = [&](uint64_t p) {
    if (a % p != 0) return true;
    a /= p;
    ++Count;
    return a % p != 0;
  };
  uint64_t p = 3;
  for (int32_t k = 2; k <= PrimeTableCount; ++k) {
    p = static_cast<uint64_t>(PrimeTable[k]);
    if (a / p < p) break;
    if (!TakeOut(p)) return 0;
  }
  for (p += 2; a / p >= p; p += 2)
    if (!TakeOut(p)) return 0;
  // The cofactor is 1 or a prime not yet counted.
  if (a == 1) --Count;
  return int32_t(1) << Count;
}

// With each entry of the shape of a prime discriminant and GenusCount(AbsD)
// = 2^(Count-1), D is fundamental with Count prime discriminants: 16 does
// not divide D, so at most one entry is even (-4, -8 or 8), and exactly one
// when D is even; the odd entries, none of them 1 or -1, multiply to the
// squarefree odd part of D, which has as many primes as there are odd
// entries, so each holds exactly one prime p, and 1 mod 4 fixes its sign.
// D's own prime discriminants pass. GenusCount is exact (trial division), so
// no composite entry passes as a prime.
bool ArePrimeDiscsOf(const int64_t* Discs, int32_t Count, uint64_t AbsD) {
  // Keeps the shift below inside 32 bits; no |D| below 2^64 has even 16
  // prime discriminants, so nothing that could pass is refused here.
  if (Count < 1 || Count > 31) return false;
  for (int32_t i = 0; i < Count; ++i)
    if (!PrimeDiscShape(Discs[i])) return false;
  return GenusCount(AbsD) == int32_t(1) << (Count - 1);
}

uint64_t DiscFromSquarefree(uint64_t d) {
  const uint64_t r = d % 4;
  return (r == 1 || r == 2) ? 4 * d : d;
}

}  // namespace kz
