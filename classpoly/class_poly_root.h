// The class-polynomial root driver of the general curve job: one root modulo
// N of a class polynomial of D = -AbsD, turned into j-invariant candidates.
// The discriminants of class number 2 are answered from a table of Hilbert
// class polynomials; every other D goes through the choice of an invariant,
// its form list and one of the polynomial routes (over Z, modulo N by
// genera, with coefficients in Z[omega], double eta quotients, or the Galois
// tower of the data files), then the root finder and the relations.
//
// Nothing is caught here: every failure reaches the pass loop of the job.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"
#include "curveworker/shared/root_list.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

// Roots := the j-invariant candidates (entries after the last candidate
// zero). h = 0 and f = 0 (class number, genus count 2^(t-1)) are computed
// here. JobRec holds the square roots of the prime discriminants that the
// job file gives. Writes StageInfo, SubStage and Progress as it goes
// (nothing on the class-number-2 table). Raises (19, 4, 1) when the form
// list counts a class number other than h, (19, 5, 2) when the polynomial
// has no root modulo N, (19, 5, 1) when the root finder gives up, and
// passes on the errors of the routes (among them (19, 1, 1) for
// the class-number-one kernels, whose invariant code is 0).
// TowerTaken true on entry keeps the Galois tower out: an earlier pass of
// the job took it, and that pass failed (its descent gave up, it raised or
// its root gave no curve), so a later one takes the general route; a tower
// built at too low a precision can pass its descent and would fail the same
// way again. It is set when this call starts to build a tower, and stays
// set when the build or what follows raises.
void ClassPolyRoot(TRootList& Roots, PBigInt N, PBigInt SqrtAux, int64_t AbsD, int32_t h,
                   int32_t f, TPrimeDiscRoots& JobRec, bool& TowerTaken);

// For the eighteen |D| of class number 2: Roots[0] := a root modulo N in
// [0, N) of the Hilbert class polynomial x^2 + Bx + C of D and true
// ((21, 7, 2) when its discriminant is not a square modulo N). Any other
// AbsD: nothing written, false.
bool ClassNumber2Root(TRootList& Roots, PBigInt N, PBigInt SqrtAux, int64_t AbsD);

// Whether the second invariant of a large class number replaces the first
// one: the ratio of their size factors, in single precision, below 1.075
// (held in extended precision).
bool PreferSecondInvariant(int32_t SizeFactor2, int32_t SizeFactor1);

}  // namespace kz
