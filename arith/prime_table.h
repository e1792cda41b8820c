// The table of the 6,542 primes below 2^16 (2 .. 65,521) in increasing order,
// indexed from 1: PrimeTable[1] = 2, PrimeTable[200] = 1223,
// PrimeTable[6542] = 65521. PrimeTable[0] is 0. Built at compile time.
#pragma once
#include <array>
#include <cstdint>

namespace kz {

constexpr int32_t PrimeTableCount = 6542;
extern const std::array<int32_t, PrimeTableCount + 1> PrimeTable;

}  // namespace kz
