// Progress rules shared by the class-polynomial routes.
#pragma once
#include <cstdint>

namespace kz {

// Class numbers from this one on report the precision estimate (SubStage -3
// and -4) and their per-form progress.
constexpr int32_t BigClassNumber = 1024;
// Working precisions (bits) from this one on report per-form progress.
constexpr int32_t ReportPrecisionBits = 4096;

// Progress of form i (from 0) of Count: the integer part of (i + 1) * 100 /
// Count in single precision.
inline int64_t FormProgressPercent(int32_t i, int32_t Count) {
  return static_cast<int64_t>(static_cast<float>(i + 1) * 100.0f / static_cast<float>(Count));
}

}  // namespace kz
