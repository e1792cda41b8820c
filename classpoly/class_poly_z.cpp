// Class polynomial over the integers from the values at the reduced forms.
#include "classpoly/class_poly_z.h"

#include <vector>

#include "classpoly/bigcomplex.h"
#include "classpoly/genus_poly.h"
#include "classpoly/invariant_values.h"
#include "classpoly/kz64_bigfloats.h"
#include "classpoly/root_products.h"
#include "classpoly/route_precision.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

namespace {

// One factor per list entry at the current precision: X - Re(v) for an
// ambiguous form, X^2 - 2 Re(v) X + |v|^2 for a form and its inverse. With
// Report, Progress before each value and SubStage -1 after the last.
void AddClassFactors(TFloatPolyList& Factors, const TFormList& List, bool Report) {
  TBigComplexTempGuard KeepComplex;
  std::vector<PBigComplex> V(static_cast<size_t>(List.Count));
  BigComplexTempGetN(V.data(), List.Count);
  ClassInvariantValues(V.data(), List, Report);
  FloatPolyListClear(Factors, List.Count);
  for (int32_t i = 0; i < List.Count; ++i) {
    if (List.Items[i].Ambiguous)
      FloatPolyListAddRoot(Factors, V[i]->Re);
    else
      FloatPolyListAddPair(Factors, V[i]);
  }
}

}  // namespace

int32_t RoutePrecisionBits(int32_t B, long double c, int32_t MinExtra) {
  long long Extra = static_cast<long long>(c * static_cast<long double>(B));
  if (Extra < MinExtra) Extra = MinExtra;
  long long Bits = B + Extra;
  const int32_t Percent = Settings.PrecisionPercent;
  if (Percent > 100)
    Bits = static_cast<long long>((static_cast<long double>(Percent) * 0.01L) *
                                  static_cast<long double>(Bits));
  return static_cast<int32_t>(Bits);
}

int32_t ClassPolyBitsFromSize(int32_t B) { return RoutePrecisionBits(B, 0.21L, 64); }

int32_t ClassPolyPrecision(const TFormList& List) {
  SetPrecisionForSize(List.ClassCount);
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  TFloatPolyListHolder Factors;
  AddClassFactors(Factors.L, List, false);
  return ClassPolyBitsFromSize(FloatPolyListProductBits(Factors.L));
}

void ClassPolyZ(PZPoly P, const TFormList& List) {
  const bool Report = RoutePrecisionStep(List.ClassCount, [&] { return ClassPolyPrecision(List); });
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  TFloatPolyListHolder Factors;
  AddClassFactors(Factors.L, List, Report);
  FloatPolyListProductZ(Factors.L, P);
}

}  // namespace kz
