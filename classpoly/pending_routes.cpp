// Class-polynomial routes that this build does not contain yet. Each raises
// (19, 6, route) so that the pass fails visibly instead of computing
// anything; the route's own source replaces its entry here.
#include "classpoly/class_poly_errors.h"
#include "classpoly/galois_tower.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

// Not built yet: the Galois tower from the data files.
bool GaloisClassPolyRoot(PZPoly, int64_t, int32_t, int32_t, PBigInt, PBigInt, int32_t&) {
  RaiseError(ModClassPoly, ErrRouteNotBuilt, RouteGaloisTower);
}

}  // namespace kz
