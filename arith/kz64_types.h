// kz64_types: the integer record shared by every layer above the limbs.
#pragma once
#include <cstdint>

namespace kz {

using PQWord = uint64_t*;  // pointer to 64-bit limbs, least significant first

// Signed multi-precision integer. Invariants on every result of the
// arithmetic core: Count > 0 implies Limbs[Count-1] != 0; zero is Count 0,
// Sign 0; Count <= Capacity; Capacity is 0 or a multiple of 4 and only grows
// (except BigIntClear). Reserved is never touched by integer code: the float
// type keeps its binary exponent there.
struct TBigInt {
  PQWord Limbs;
  int32_t Capacity;
  int32_t Count;
  int32_t Sign;
  int32_t Reserved;
};
using PBigInt = TBigInt*;

static_assert(sizeof(TBigInt) == 24, "TBigInt layout");

}  // namespace kz
