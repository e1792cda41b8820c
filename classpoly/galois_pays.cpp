// Whether the tower of a Galois data entry is worth building for a given N.
#include "classpoly/galois_pays.h"

#include <algorithm>
#include <cmath>

#include "classpoly/kz64_bigfloats.h"

namespace kz {

namespace {

// The degree of the general route's polynomial of one genus: h/f.
int32_t GenusDegree(int32_t h, int32_t f) { return h / std::max(f, 1); }

}  // namespace

// E.g. degree 8 weighs 8^1.6, about 27.9.
double GaloisRootCost(int32_t Degree) { return std::pow(static_cast<double>(Degree), GaloisRootCostExponent); }

double GaloisFloatCost(ClassInvariantCode Code, int32_t h, int32_t Bits) {
  const double Scale = IsTwoPrimeInvariant(Code) ? GaloisTwoPrimeFloatScale : GaloisFloatScale;
  // Bits are raised to BigFloatMinPrecision first; 640 bits give W = 10 when that floor is lower,
  // and a cost of h * Scale * (10 + 100/20).
  const double Words = static_cast<double>(std::max(Bits, BigFloatMinPrecision)) / 64.0;
  return static_cast<double>(h) * Scale * (Words + Words * Words / GaloisFloatSquareWords);
}

double GaloisModRootCost(int32_t Degree, int32_t NBits) {
  if (Degree < 2) return 0;
  // NBits below 64 count as one word, so V is at least 1.
  const double V = static_cast<double>(std::max(NBits, 64)) / 64.0;
  return std::pow(static_cast<double>(Degree), GaloisModRootExponent) *
         (GaloisModLinearScale * V + GaloisModCubeScale * V * V * V);
}

int32_t GaloisGeneralFloatBits(int32_t HeightBits, int32_t f) {
  // An f below 1 counts as 1.
  return HeightBits / std::max(f, 1);
}

double GaloisTowerMarginFor(ClassInvariantCode Code, int32_t f) {
  return f >= 8 && IsTwoPrimeInvariant(Code) ? GaloisTwoPrimeGenera8Margin : GaloisTowerMargin;
}

int32_t GaloisGeneralDegree(int32_t h, int32_t f) {
  const int32_t g = GenusDegree(h, f);
  // E.g. h = 48, f = 4: h/f = 12 halves to 6; h = 60, f = 4 keeps 15.
  return g % 2 == 0 ? g / 2 : g;
}

bool GaloisTowerPaysFor(const TGaloisEntry& E, int32_t h, int32_t f, int32_t HeightBits, int32_t NBits) {
  if (HeightBits <= 0) return false;
  // The tower's float stage is costed at its own stored precision, 64 bits per word, independent
  // of HeightBits.
  double Tower = GaloisFloatCost(E.InvariantCode, h, 64 * E.PrecisionWords);
  // Levels of degree 1 add nothing through GaloisModRootCost.
  for (int32_t k = 0; k < E.LevelCount; ++k) Tower += GaloisModRootCost(E.LevelDegrees[k], NBits);
  const int32_t g = GenusDegree(h, f);
  const double General = GaloisFloatCost(E.InvariantCode, h, GaloisGeneralFloatBits(HeightBits, f)) +
                         GaloisModRootCost(g, NBits) * (g % 2 == 0 && f <= 4 ? GaloisEvenDegreeShare : 1.0);
  return GaloisTowerMarginFor(E.InvariantCode, f) * Tower <= General;
}

}  // namespace kz
