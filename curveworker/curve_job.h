// The curve worker's job driver: the job records, RunCurveJob with its
// dispatch on the job code, and the pass loop of the general job.
#pragma once
#include <cstdint>
#include <functional>

#include "arith/kz64_types.h"
#include "curveworker/shared/root_list.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

// Job codes.
enum : int32_t {
  JobPocklington = -1,     // base of an N-1 step
  JobLucas = -2,           // Lucas parameter of an N+1 step
  JobKnownDisc = -3,       // curve of a class-number-one discriminant
  JobClassPoly = -4,       // curve from a root of a class polynomial
};

// Status while a phase of the job runs.
enum : int32_t {
  PhaseBaseSearch = 2,     // job -1
  PhaseLucasSearch = 3,    // job -2
  PhaseCurveSearch = 4,    // job -3 and the curve stage of job -4
  PhaseClassPoly = 5,      // the class-polynomial stage of job -4
};

// Error codes (module 0) of the driver.
enum : int32_t {
  ErrJobCode = 0,          // (0, 0, 1): job code 0 or more
  ErrNoCurve = 2,          // (0, 2, 100): no candidate gave a curve
  ErrClassPolyFailed = 6,  // (0, 6, 100): the class-polynomial stage failed
  ErrJobValue = 12,        // (0, 12, check): a job value no step can work with
};

// Checks of ErrJobValue, made right after the job file is read, for the
// job codes -1 to -4 (codes below -4 run nothing and are not checked).
enum : int32_t {
  CheckJobQ = 1,      // Q <= 1: the point test would pass [Q]P = O trivially
  CheckJobK = 2,      // K <= 0
  CheckJobN = 3,      // N even or N < 5: no modular step is defined for it
  CheckJobAbsD = 4,   // job -4: |D| above MaxJobAbsD
  CheckJobTrace = 5,  // job -3, |D| = 3 or 4: 4N differs from T^2 + |D| V^2
  CheckJobSplit = 6,  // job -1: K Q != N - 1; job -2: K Q != N + 1 or K odd
  CheckJobBound = 7,  // job -1: (Q + 1)^2 <= N; job -2: (Q - 1)^2 <= N
  CheckJobComposite = 8,  // job -3: the probable-prime test (strong base 2,
                          // then Lucas) proves N composite
};
// Jobs -1 and -2 refuse a split that proves nothing: a base or a Lucas
// parameter shows only that every prime of N is +-1 modulo Q, which leaves
// a composite N a prime at most sqrt(N) unless (Q -+ 1)^2 > N.

constexpr int32_t MaxPasses = 4;

// Records and values of the one job of the process. The PBigInt records are
// pool records taken by RunCurveJob for the life of the job.
struct TCurveJob {
  PBigInt N, K, Q, SqrtAux, T, V;                  // inputs
  PBigInt Base;                                    // job -1
  PBigInt LucasQ;                                  // job -2
  PBigInt CurveA, CurveB;                          // job -3
  PBigInt JInvariant;                              // job -4
  PBigInt PointX;                                  // jobs -3, -4
  int64_t AbsD;                                    // |D|
  int32_t ClassNumber;                             // h; 0 = to be computed
  int32_t GenusCount;                              // 0 = to be computed
  int32_t JobCode;
  int32_t NMod8;                                   // low three bits of N
  TRootList Roots;                                 // j-invariant candidates
  TPrimeDiscRoots PrimeDiscRoots;
  bool TowerTaken;  // a pass took a Galois tower: later passes go without
};
extern TCurveJob CurveJob;

// Settings from the six input words of SharedBlock (nothing while none is
// attached; PrecisionPercent, the low 32 bits of its word, clamped to
// MinPrecisionPercent..MaxPrecisionPercent), then the words reset in the
// order the controller relies on: MaxJDegree := -1 first, then the other
// five := 0.
void TakeSettingsFromBlock();
// The job's pool records (CurveJob's numbers, root list and prime-
// discriminant roots), taken above the caller's mark.
void TakeJobRecords();

// Refuses the job values that no step can work with, by the checks above;
// raises (0, 12, check).
void CheckJobValues(const TCurveJob& J);

// Runs the job named by the job file; raises on failure.
void RunCurveJob();

// The pass loop of job -4 over at most MaxPasses passes. ClassPolyStep
// fills the root list (its exceptions count as a failed pass); CurveStep
// searches the candidates and returns true on success (its exceptions end
// the job). Each failed pass logs one entry and scales PrecisionPercent by
// 119/100; the fourth raises (0, 6, 100) or (0, 2, 100). Job -4's
// ClassPolyStep passes CurveJob.TowerTaken to ClassPolyRoot: once a pass
// has taken a Galois tower and failed, the later passes take the general
// route.
void RunClassPolyPasses(const std::function<void()>& ClassPolyStep,
                        const std::function<bool()>& CurveStep);

// Program entry of the curve worker (start-up steps and the job), run inside
// the worker frame.
void CurveWorkerMain(int argc, char** argv);

}  // namespace kz
