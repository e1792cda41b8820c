// The values of a class invariant at every class of the discriminant, placed
// in the mixed-radix numbering of the class group that a data-file basis
// gives (QuadFormsGroupOrder).
#pragma once
#include <cstdint>

#include "classpoly/class_invariant.h"
#include "classpoly/kz64_bigfloats.h"
#include "classpoly/kz64_quadforms.h"

namespace kz {

// V[i] := the invariant Code at the class of position i, i = 0..h-1, at the
// working precision; d the squarefree kernel. A form list that does not
// count h classes raises (19, 100, 1) (Weber codes and 2), (19, 101, 1)
// (simple eta quotients) or (19, 102, 1) (double eta quotients); errors of
// the lists, systems, walk and values pass through.
void GaloisValues(PBigComplex* V, int64_t d, int32_t h, ClassInvariantCode Code,
                  const TClassGroupBasis& Basis);

}  // namespace kz
