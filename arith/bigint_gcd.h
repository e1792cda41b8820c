// Greatest common divisors, least common multiples, modular inverses (single
// and batched) and the machine-word routines under them: bit lengths, binary
// gcd of one- and two-word numbers, a two-word remainder by a word, the word
// modular inverse and the 2-adic inverse of an odd word.
#pragma once
#include <cstdint>
#include "arith/kz64_types.h"

namespace kz {

// An unsigned 128-bit number as two words.
struct TWord2 {
  uint64_t Lo;
  uint64_t Hi;
};

// Entry i is the inverse modulo 256 of the odd number 2i + 1.
extern const uint8_t InvTable8[128];

// a := gcd(|a|, |b|) with Sign 0; true when it is 1. b is unchanged and may
// be the same record as a.
bool BigIntGcd(PBigInt a, PBigInt b);
// gcd(a, b) = 1; both unchanged.
bool BigIntCoprime(PBigInt a, PBigInt b);
// a := lcm(|a|, |b|) >= 0; a zero operand gives 0. b may be a.
void BigIntLcm(PBigInt a, PBigInt b);

// a := a^-1 mod m in [1, m); false with a := 0 when a is 0 mod m or not
// invertible. m <= 0 or m = 1 raises (10, 12, 1).
bool BigIntModInverse(PBigInt a, PBigInt m);
// Items[0..High] := their inverses modulo m with one inversion; false leaves
// every item unchanged. High < 0 raises (10, 12, 2); m <= 0 or m = 1 raises
// (10, 12, 3). Items should lie in [1, m); each must be a distinct record.
bool BigIntModInverseBatch(PBigInt* Items, int32_t High, PBigInt m);

// The Lehmer matrix for a >= b >= 0 from their top 127 bits: new a =
// M[0]*a + M[2]*b, new b = M[1]*a + M[3]*b. False when no step is possible
// (b = 0, the sizes are too far apart, or no quotient was accepted).
bool BigIntLehmerStep(int64_t* M, PBigInt a, PBigInt b);
// a := a^-1 mod m for 0 < a < m, m > 1; false with a := 0 when gcd > 1.
// Takes pool temporaries and gives them back on its normal path.
bool BigIntModInverseCore(PBigInt a, PBigInt m);

// Binary gcd of two words; gcd(0, b) = b, gcd(a, 0) = a.
uint64_t WordGcd(uint64_t a, uint64_t b);
// Binary gcd of two 128-bit numbers; a zero operand gives the other.
TWord2 Word2Gcd(TWord2 a, TWord2 b);
// x mod d for a 128-bit x and a word d > 0, by two hardware divisions.
uint64_t Word2ModWord(TWord2 x, uint64_t d);
// a^-1 mod m in [1, m); 0 when gcd(a, m) != 1, a = 0 or m = 1. a > m is
// accepted. m = 0 raises (10, 42, 1).
uint64_t WordModInverse(uint64_t a, uint64_t m);
// a^-1 mod 2^64 for odd a; 0 for even a.
uint64_t WordInverse2Adic(uint64_t a);
// Bits of x, 0 to 64 (0 for 0).
int32_t WordBitLength(uint64_t x);
// Bits of x taken as unsigned 32-bit, 0 to 32.
int32_t IntBitLength(int32_t x);

}  // namespace kz
