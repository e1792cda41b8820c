// The probable-prime test of the workers: the strong test to base 2, then a
// Lucas test with Q = 1 on the Lucas ladder under it, with the perfect-square
// test and the residue filters of small primes it uses.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"

namespace kz {

// n passes the strong test to base 2: with n - 1 = d 2^s, d odd, 2^d = 1
// or 2^(d 2^r) = -1 mod n for some r < s. n odd and at least 3; n is
// unchanged. For n of BarrettMinLimbs limbs or more the powering goes by
// doublings and is fastest with n in the Barrett cache (correct without).
bool BigIntStrongBaseTwo(PBigInt n);

// Result codes of IsProbablePrime besides the signed Lucas discriminant of a
// failed Lucas test.
enum : int64_t {
  PrpProbablePrime = 0,
  PrpCompositeBase2 = 1,
  PrpSquare = 2,
  PrpNoParameter = -1,
};
// The first Lucas discriminant tried; the search goes on over the odd
// numbers from it.
constexpr int64_t PrpFirstLucasD = 5;

// 0 when the odd n > 1 passes the strong test to base 2 and the Lucas test
// with the first usable discriminant of 5, 7, 9, ...; otherwise a code above.
// n = 1 gives -1. n is unchanged. For n of 98 limbs or more the Barrett
// cache holds n during the test; it is empty afterwards unless it held n
// already when the test began (then it is left so).
// When Composite is given it receives whether the test proved n composite:
// - code 1: every odd prime passes the strong test to base 2;
// - code 2: n is a square above 1;
// - a Lucas discriminant D* (|D*| >= 5): for a prime n with (D*/n) = -1 and
//   Q prime to n, the sequence of the test reaches 0 at (n + 1)/2;
// - code -1 from a D (or Q) that shares a factor with n while n > D: the
//   common factor lies strictly between 1 and n.
// Code 0 and the other -1 prove nothing: a small prime n meets D = n in the
// search, and the search may run out of discriminants.
int64_t IsProbablePrime(PBigInt n, bool* Composite = nullptr);

// V := 2*V_(k+1)(x) - x*V_k(x) mod n in [0, n), the Lucas sequence with
// Q = 1 (V_0 = 2, V_1 = x); this is (x^2 - 4)*U_k(x). k >= 1; x in [0, n).
// V is distinct from x, k and n.
void LucasVModN(PBigInt V, PBigInt x, PBigInt k, PBigInt n);

// n is a perfect square (0 is; negative numbers are not).
bool BigIntIsSquare(PBigInt n);

// The product 3*5*...*53 of the odd primes below 59, and whether r mod each
// of them is a square modulo it (0 counts).
constexpr uint64_t SmallOddPrimorial = 0xE221F97C30E94E1DULL;
bool SquareModSmallPrimes(uint64_t r);

}  // namespace kz
