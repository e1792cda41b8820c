// The precision band of a Galois data entry.
#include "classpoly/galois_band.h"

#include <algorithm>

#include "classpoly/class_number.h"
#include "classpoly/class_poly_z.h"
#include "classpoly/double_eta.h"
#include "classpoly/kz64_bigfloats.h"
#include "classpoly/kz64_quadforms.h"

namespace kz {

int32_t GaloisGeneralEstimateBits(int64_t d, int32_t h, ClassInvariantCode Code) {
  const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
  TBigFloatPrecisionGuard KeepPrecision;
  TFormList List;
  FormListInit(List);
  TFormListGuard KeepList(List);
  FormListBuild(List, AbsD, Code);
  if (List.ClassCount != h) return 0;
  if (!IsTwoPrimeInvariant(Code)) return ClassPolyPrecision(List);
  TDoubleEtaSystem System;
  DoubleEtaSystemInit(System);
  TDoubleEtaSystemGuard KeepSystem(System);
  DoubleEtaSystemBuild(System, List);
  return DoubleEtaPrecision(System, h);
}

bool GaloisPrecisionInBand(int64_t d, int32_t h, const TGaloisEntry& E) {
  const int64_t G = GaloisGeneralEstimateBits(d, h, E.InvariantCode);
  if (G <= 0) return false;
  const int64_t Scaled = 64 * static_cast<int64_t>(E.PrecisionWords) * 100;
  const int64_t High = std::max(GaloisBandHighPercent * G, 100 * GaloisBandHighFloorBits);
  return Scaled >= GaloisBandLowPercent * G && Scaled <= High;
}

}  // namespace kz
