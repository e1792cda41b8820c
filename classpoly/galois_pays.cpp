// Whether the tower of a Galois data entry is worth building for a given N.
#include "classpoly/galois_pays.h"

#include <algorithm>
#include <cmath>

#include "classpoly/class_number.h"
#include "classpoly/kz64_bigfloats.h"
#include "classpoly/kz64_quadforms.h"

namespace kz {

double GaloisRootCost(int32_t Degree) { return std::pow(static_cast<double>(Degree), GaloisRootCostExponent); }

int32_t GaloisHeightBits(int64_t d, int32_t h, ClassInvariantCode Code) {
  const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
  TFormList List;
  FormListInit(List);
  TFormListGuard KeepList(List);
  FormListBuild(List, AbsD, Code);
  if (List.ClassCount != h) return 0;
  // log |j| at the class of (a, b, c) is about pi sqrt(|D|) / a.
  const double RootD = std::sqrt(static_cast<double>(List.AbsD));
  double Sum = 0;
  for (int32_t i = 0; i < List.Count; ++i)
    Sum += (List.Items[i].Ambiguous != 0 ? 1.0 : 2.0) * RootD / static_cast<double>(List.Items[i].A);
  const double Pi = 3.14159265358979323846;
  return static_cast<int32_t>(Sum * Pi / std::log(2.0) * ClassInvariantSizeFactor(Code) / 10000.0) + h;
}

double GaloisFloatCost(ClassInvariantCode Code, int32_t h, int32_t Bits) {
  const double Scale = IsTwoPrimeInvariant(Code) ? GaloisTwoPrimeFloatScale : GaloisFloatScale;
  const double Words = static_cast<double>(std::max(Bits, BigFloatMinPrecision)) / 64.0;
  return static_cast<double>(h) * Scale * (Words + Words * Words / GaloisFloatSquareWords);
}

double GaloisModRootCost(int32_t Degree, int32_t NBits) {
  if (Degree < 2) return 0;
  const double V = static_cast<double>(std::max(NBits, 64)) / 64.0;
  return GaloisRootCost(Degree) * (GaloisModLinearScale * V + GaloisModCubeScale * V * V * V);
}

int32_t GaloisGeneralFloatBits(int32_t HeightBits, int32_t f) {
  return HeightBits / std::max(f, 1);
}

int32_t GaloisGeneralDegree(int32_t h, int32_t f) {
  const int32_t g = h / std::max(f, 1);
  return g % 2 == 0 ? g / 2 : g;
}

bool GaloisTowerPaysFor(const TGaloisEntry& E, int32_t h, int32_t f, int32_t HeightBits, int32_t NBits) {
  if (HeightBits <= 0) return false;
  double Tower = GaloisFloatCost(E.InvariantCode, h, 64 * E.PrecisionWords);
  for (int32_t k = 0; k < E.LevelCount; ++k) Tower += GaloisModRootCost(E.LevelDegrees[k], NBits);
  const int32_t g = h / std::max(f, 1);
  const double General = GaloisFloatCost(E.InvariantCode, h, GaloisGeneralFloatBits(HeightBits, f)) +
                         GaloisModRootCost(g, NBits) *
                             (g % 2 != 0 ? 1.0 : f >= 8 ? GaloisGenera8EvenDegreeShare : GaloisEvenDegreeShare);
  return GaloisTowerMargin * Tower <= General;
}

}  // namespace kz
