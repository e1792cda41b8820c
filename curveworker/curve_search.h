// The curve stage of the curve worker: the search over the j-invariant
// candidates of the general job, and job -3, the curves of the discriminants
// of class number one (with the twists of -3 and -4 chosen from the trace).
// The curve a result names is always the one encoded by (CurveA, CurveB,
// PointX) as in arith/point_test.h.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"
#include "curveworker/curve_job.h"

namespace kz {

// Every routine works on the job records of a TCurveJob (the expected curve
// order is K*Q with Q the large prime; for |D| = 3 and 4, 4N = T^2 + |D|V^2
// and the curve wanted has trace T, so K*Q = N + 1 - T). T and V are
// working records: CurveForD4 halves T, both make V non-negative, and
// ClassNumberOneSign overwrites T with a scratch value.

// Takes the candidates of the root list in order; the first whose curve
// passes the point test gives CurveA, CurveB, JInvariant and PointX and the
// result true. Every entry tried becomes 0. A candidate whose curve is
// singular modulo N is skipped. False when the list ends or is exhausted.
bool FindCurve(TCurveJob& Job);

// Job -3: the curve of |D| of class number one with its point test. Raises
// (12, 10, 1) for a |D| outside the nine, (0, 5, 1) when the point test
// fails for |D| other than 3 and 4, and the errors of CurveForD3/CurveForD4.
void RunKnownDiscJob(TCurveJob& Job);

// The Jacobi sign (-1, 0 or 1) that f must have for the fixed curve of |D|
// in 7, 8, 11, 19, 43, 67, 163 to carry the order K*Q; 0 for other |D|.
// Uses T as scratch.
int32_t ClassNumberOneSign(TCurveJob& Job);

// |D| = 3: CurveB := the b of y^2 = x^3 + b with trace T, then the point
// test. Raises (0, 3, 1) when the search for b runs out, (0, 3, 2) when the
// point test fails.
void CurveForD3(TCurveJob& Job);

// |D| = 4: CurveA := the a of y^2 = x^3 + a*x with trace T, then the point
// test. Raises (0, 4, 1) / (0, 4, 2) when a search for a runs out, (0, 4, 3)
// when the point test fails.
void CurveForD4(TCurveJob& Job);

}  // namespace kz
