// The list of j-invariant candidates of a curve job: ten pool records,
// filled from entry 0 and ended by the first entry whose value is zero.
#pragma once
#include "arith/kz64_types.h"

namespace kz {

constexpr int32_t RootListSize = 10;

struct TRootList {
  PBigInt Items[RootListSize];
  PBigInt& operator[](int32_t i) { return Items[i]; }
  PBigInt operator[](int32_t i) const { return Items[i]; }
};

}  // namespace kz
