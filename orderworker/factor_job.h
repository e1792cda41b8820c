// The order worker's program and job: start-up from the command line, the
// classical and the CM task, and the results in the shared block.
#pragma once
#include <cstdint>

#include "orderworker/candidate_orders.h"

namespace kz {

// order-worker SHMID PRIMETABLEID: the start-up steps and the job, run
// inside the worker frame (which does the end-of-run protocol). A table that
// cannot be attached or used, the block itself named as the table included,
// ends with Status -65539 and the report (3, 0, 0, 0).
void OrderWorkerMain(int argc, char** argv);

// Runs the task of SharedBlock with the prime table of LastIndex entries;
// sets WorkerStatus to 1 or 2 when it ends without a result. A CM task with
// |D| (Mode) above MaxJobAbsD, with a -|D| that is no discriminant, with
// prime discriminants that do not multiply to -|D|, or with entries that
// multiply to it but are not its prime discriminants, each once, raises
// (0, 13, 1), (0, 13, 3), (0, 13, 4) or (0, 13, 5) once its pending roots are
// computed and stored
// (they do not depend on D), before Cornacchia's step and any sieve; a table
// prime that is no longer usable when the sieve meets it, (0, 13, 2).
void RunFactorJob(const TPrimeResidue* Table, int32_t LastIndex);

// Outputs of an accepted task: Numbers[0] := X, Numbers[1] := F1, for |D| 3
// and 4 Numbers[2] := OutT and Numbers[3] := OutV, Mode := 2 when Mode is 2,
// ResultA and ResultB, then the pause.
void WriteFactorResults(TOrderTask& Task, int64_t Mode, int32_t A, int32_t B);

}  // namespace kz
