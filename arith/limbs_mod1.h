// Remainder of a limb vector by one non-zero 64-bit word, without a quotient.
// Every method rests on the reciprocal of the normalised divisor (division by
// invariant integers); hardware division is used only for vectors of at most
// two limbs. Nothing here allocates, checks or raises: a zero divisor is
// outside the contract (callers test for it and raise their own errors).
//
// Notation: B = 2^64; for a divisor d, Shift = its leading zero bits (0..63)
// and dn = d << Shift has its top bit set.
#pragma once
#include "arith/kz64_types.h"
#include "arith/word_div.h"

namespace kz {

// Entry i = floor((2^19 - 3*2^8) / (256 + i)): 2045 down to 1024. The seed of
// WordInvert, indexed by bits 55..62 of the normalised divisor.
extern const uint16_t InvLimbTable[256];

// Record of LimbsMod1Fold1. B1ModD (congruent to B mod d, shifted right by
// Shift) is only written when Shift > 0. B2ModD is congruent to B^2 modulo dn,
// in 1..dn, and is not shifted.
struct TLimbsMod1Pre {
  uint64_t Inverse;
  uint64_t Shift;
  uint64_t B1ModD;
  uint64_t B2ModD;
};

// Record of LimbsMod1Fold2 (d < 2^63): values congruent to B, B^2, B^3 mod d.
struct TLimbsMod1Pre2 {
  uint64_t Inverse;
  uint64_t Shift;
  uint64_t B1ModD;
  uint64_t B2ModD;
  uint64_t B3ModD;
};

// Record of LimbsMod1Fold4 (d < 2^62): values congruent to B .. B^5 mod d.
struct TLimbsMod1Pre4 {
  uint64_t Inverse;
  uint64_t Shift;
  uint64_t B1ModD;
  uint64_t B2ModD;
  uint64_t B3ModD;
  uint64_t B4ModD;
  uint64_t B5ModD;
};

// p mod d for n >= 0 limbs (n = 0 gives 0); d > 0. Picks the method by n and d.
uint64_t LimbsMod1(const uint64_t* p, int32_t n, uint64_t d);
// p mod d by hardware division, top limb first; n = 0 gives 0; d > 0.
uint64_t LimbsMod1Div(const uint64_t* p, int32_t n, uint64_t d);

// Folding by B^2 mod dn: pre for any d > 0; n >= 2.
void LimbsMod1Fold1Init(TLimbsMod1Pre& pre, uint64_t d);
uint64_t LimbsMod1Fold1(const uint64_t* p, int32_t n, uint64_t d, const TLimbsMod1Pre& pre);
// Two limbs per step: 0 < d < 2^63; n >= 1.
void LimbsMod1Fold2Init(TLimbsMod1Pre2& pre, uint64_t d);
uint64_t LimbsMod1Fold2(const uint64_t* p, int32_t n, uint64_t d, const TLimbsMod1Pre2& pre);
// Four limbs per step: 0 < d < 2^62; n >= 1.
void LimbsMod1Fold4Init(TLimbsMod1Pre4& pre, uint64_t d);
uint64_t LimbsMod1Fold4(const uint64_t* p, int32_t n, uint64_t d, const TLimbsMod1Pre4& pre);

}  // namespace kz
