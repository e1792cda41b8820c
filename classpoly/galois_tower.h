// The root of a class polynomial modulo N by the Galois tower of the class
// group, from the data files.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"
#include "classpoly/zpoly.h"

namespace kz {

// True: P (created by the caller) is X + c0 modulo N, -c0 a root of the class
// polynomial of the invariant returned in Code, for the squarefree kernel d
// with class number h and genus count f. False: the method does not apply or
// gave up (P may have been overwritten).
bool GaloisClassPolyRoot(PZPoly P, int64_t d, int32_t h, int32_t f, PBigInt N, PBigInt SqrtAux,
                         int32_t& Code);

}  // namespace kz
