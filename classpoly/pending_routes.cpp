// Class-polynomial routes that this build does not contain yet. Each raises
// (19, 6, route) so that the pass fails visibly instead of computing
// anything; the route's own source replaces its entry here.
#include "classpoly/class_poly_errors.h"
#include "classpoly/double_eta.h"
#include "classpoly/galois_tower.h"
#include "classpoly/genus_poly.h"
#include "classpoly/simple_eta.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

// Not built yet: the genus decomposition modulo N.
void GenusClassPolyModN(PZPoly, TFormList&, PBigInt, PBigInt, TPrimeDiscRoots&) {
  RaiseError(ModClassPoly, ErrRouteNotBuilt, RouteGenus);
}

// Not built yet: simple eta quotients with coefficients in Z[omega].
void SimpleEtaPolyModN(PZPoly, TFormList&, TEtaSystem&, PBigInt, PBigInt, TPrimeDiscRoots&) {
  RaiseError(ModClassPoly, ErrRouteNotBuilt, RouteSimpleEta);
}
void SimpleEtaGenusPolyModN(PZPoly, TFormList&, TEtaSystem&, PBigInt, PBigInt,
                            TPrimeDiscRoots&) {
  RaiseError(ModClassPoly, ErrRouteNotBuilt, RouteSimpleEtaGenus);
}

// Not built yet: double eta quotients.
void DoubleEtaClassPolyZ(PZPoly, TDoubleEtaSystem&) {
  RaiseError(ModClassPoly, ErrRouteNotBuilt, RouteDoubleEta);
}
void DoubleEtaGenusPolyModN(PZPoly, TFormList&, TDoubleEtaSystem&, PBigInt, PBigInt,
                            TPrimeDiscRoots&) {
  RaiseError(ModClassPoly, ErrRouteNotBuilt, RouteDoubleEtaGenus);
}

// Not built yet: the Galois tower from the data files.
bool GaloisClassPolyRoot(PZPoly, int64_t, int32_t, int32_t, PBigInt, PBigInt, int32_t&) {
  RaiseError(ModClassPoly, ErrRouteNotBuilt, RouteGaloisTower);
}

}  // namespace kz
