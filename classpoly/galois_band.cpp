// The precision band of a Galois data entry.
#include "classpoly/galois_band.h"

#include <algorithm>
#include <cmath>

#include "classpoly/class_number.h"
#include "classpoly/class_poly_z.h"
#include "classpoly/kz64_quadforms.h"

namespace kz {

int32_t GaloisHeightBits(int64_t d, int32_t h, ClassInvariantCode Code) {
  const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
  TFormList List;
  FormListInit(List);
  TFormListGuard KeepList(List);
  FormListBuild(List, AbsD, Code);
  if (List.ClassCount != h) return 0;
  // log |j| at the class of (a, b, c) is about pi sqrt(|D|) / a; a list
  // entry that is not ambiguous stands for two classes.
  const double RootD = std::sqrt(static_cast<double>(List.AbsD));
  double Sum = 0;
  for (int32_t i = 0; i < List.Count; ++i)
    Sum += (List.Items[i].Ambiguous != 0 ? 1.0 : 2.0) * RootD / static_cast<double>(List.Items[i].A);
  const double Bits = Sum * static_cast<double>(PiExtended) / std::log(2.0) * ClassInvariantSizeFactor(Code) / 10000.0 + h;
  return RoutePrecisionBits(static_cast<int32_t>(std::min(Bits, 1e9)), 0.0L, 0);
}

bool GaloisPrecisionInBand(int64_t d, int32_t h, const TGaloisEntry& E) {
  const int64_t G = GaloisHeightBits(d, h, E.InvariantCode);
  if (G <= 0) return false;
  const int64_t Scaled = 64 * static_cast<int64_t>(E.PrecisionWords) * 100;
  const int64_t High = std::max(GaloisBandHighPercent * G, 100 * GaloisBandHighFloorBits);
  return Scaled >= GaloisBandLowPercent * G && Scaled <= High;
}

}  // namespace kz
