// Progress rules shared by the class-polynomial routes.
#include "classpoly/route_precision.h"

#include "classpoly/kz64_bigfloats.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

void ReportFormProgress(int32_t i, int32_t Count) {
  // For i = 0 of Count = 4 this writes 25; Changed is signalled only after the percentage is
  // written.
  ProgressPercent(FormProgressPercent(i, Count));
  ProgressChanged();
}

bool RoutePrecisionStep(int32_t h, const std::function<int32_t()>& Estimate) {
  const bool Big = h >= BigClassNumber;
  if (Big) {
    ProgressSubStage(-3);
    ProgressChanged();
  }
  // Estimate may change the working precision itself, so the precision is set only after it
  // returns.
  const int32_t Bits = Estimate();
  BigFloatSetPrecision(Bits);
  if (Big) {
    ProgressSubStage(-4);
    ProgressChanged();
  }
  return RouteReportsProgress(h, Bits);
}

}  // namespace kz
