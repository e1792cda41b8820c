// Progress rules shared by the class-polynomial routes.
#pragma once
#include <cstdint>
#include <functional>

namespace kz {

// Class numbers from this one on make a long class-polynomial stage: it is
// announced as such (SubStage -2), reports the precision estimate (SubStage
// -3 and -4) and its per-form progress.
constexpr int32_t BigClassNumber = 1024;
// Working precisions (bits) from this one on report per-form progress.
constexpr int32_t ReportPrecisionBits = 4096;

// The values of a class number h at a working precision of Bits report
// their per-form progress.
inline bool RouteReportsProgress(int32_t h, int32_t Bits) {
  return h >= BigClassNumber || Bits >= ReportPrecisionBits;
}

// Progress of form i (from 0) of Count: the integer part of (i + 1) * 100 /
// Count in single precision.
inline int64_t FormProgressPercent(int32_t i, int32_t Count) {
  return static_cast<int64_t>(static_cast<float>(i + 1) * 100.0f / static_cast<float>(Count));
}

// Writes that percentage to the block's Progress, then Changed.
void ReportFormProgress(int32_t i, int32_t Count);

// The precision step of a route for class number h: SubStage -3 and -4
// around Estimate() when h >= BigClassNumber, then the working precision
// set to the estimate. True when the values are to report their progress
// (h >= BigClassNumber or a precision of ReportPrecisionBits or more).
bool RoutePrecisionStep(int32_t h, const std::function<int32_t()>& Estimate);

}  // namespace kz
