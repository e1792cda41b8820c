// Invariant values in class-group order.
#include "classpoly/galois_values.h"

#include "curveworker/runtime/kz64_globals.h"

namespace kz {

// The value routines of the invariants are not in this tree yet: until they
// are, every code is refused as a form list of the wrong size would be.
void GaloisValues(PBigComplex* V, int64_t d, int32_t h, ClassInvariantCode Code,
                  const TClassGroupBasis& Basis) {
  RaiseError(ModClassPoly, 100, 1);
}

}  // namespace kz
