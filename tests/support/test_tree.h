// Which tree the tests run in. The sanitizer tree runs every test of the
// Release tree, with each case several times slower; tests that sweep large
// inputs there take a representative part of the sweep, and the Release
// tree keeps the whole of it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kz::test {

// True in the AddressSanitizer and UndefinedBehaviorSanitizer tree.
inline constexpr bool SanitizerTree = KZ_SANITIZER_TREE != 0;

// The largest modulus, in decimal digits, of a whole job run in the
// sanitizer tree: larger ones come down to it there (every case still runs,
// on a smaller number). The arithmetic at larger sizes has its own tests.
inline constexpr int32_t SanitizerTreeDigits = 100;

// Digits as the case gives them (Release tree) or at most
// SanitizerTreeDigits (sanitizer tree).
inline int32_t SweepDigits(int32_t Digits) {
  return SanitizerTree ? std::min(Digits, SanitizerTreeDigits) : Digits;
}

// The sanitizer tree's part of a sweep over many cases: every
// SanitizerTreeStride-th case from the first, and the last. Odd, so that
// cases that alternate two ways keep both.
inline constexpr size_t SanitizerTreeStride = 3;

// Whether case i of a sweep of n cases runs in this tree (all of them in the
// Release tree).
inline bool InSweepPart(size_t i, size_t n) {
  return !SanitizerTree || i % SanitizerTreeStride == 0 || i + 1 == n;
}

}  // namespace kz::test
