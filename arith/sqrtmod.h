// Square roots modulo an odd prime p (error module 21).
//
// SqrtAux is the caller's per-modulus cache (it may be nil): zero means not
// yet known; the Tonelli-Shanks branch fills a zero SqrtAux with z^q mod p,
// where p - 1 = 2^e*q with q odd and z is the least non-residue from 2 up,
// and trusts a non-zero SqrtAux to hold that value. One SqrtAux belongs to
// one modulus. A nil SqrtAux caches nothing.
//
// Beyond the checks below p is trusted to be prime: for a composite p that
// passes them the value returned need not be a square root. A p for which no
// non-residue exists (a perfect square) fails the non-residue search.
#pragma once
#include <cstdint>
#include "arith/kz64_types.h"

namespace kz {

// Largest multiplier c tried by the Lucas branch of BigIntSqrtModP and the
// bound of every non-residue search of this unit.
constexpr int64_t SqrtModPSearchLimit = 268435456;

// a := a square root of a mod p in [0, p), in place; a = 0 mod p gives 0.
// p negative, zero, even or below 3 raises (21, 7, 1); a not a square mod p
// raises (21, 7, 2); a failed non-residue search (21, 7, 3); a failed
// Tonelli-Shanks order search (21, 7, 4).
void BigIntSqrtModP(PBigInt a, PBigInt p, PBigInt SqrtAux);

// r := a square root of the signed word D mod p in [0, p); D = 0 mod p gives
// 0. Failures as above with code 8: (21, 8, 1) to (21, 8, 4).
void SqrtIntModP(PBigInt r, PBigInt p, int64_t D, PBigInt SqrtAux);

// The branches, called after the checks with the operand reduced (a in
// [1, p), D not 0 mod p) and a square. The chosen branch decides which of
// the two roots comes back.
void SqrtModP3Mod4(PBigInt a, PBigInt p);
void SqrtModPAtkin(PBigInt a, PBigInt p);
void SqrtModP1Mod8(PBigInt a, PBigInt p, PBigInt SqrtAux);
void SqrtIntModP3Mod4(PBigInt r, PBigInt p, int64_t D);
void SqrtIntModPAtkin(PBigInt r, PBigInt p, int64_t D);
void SqrtIntModP1Mod8(PBigInt r, PBigInt p, int64_t D, PBigInt SqrtAux);

}  // namespace kz
