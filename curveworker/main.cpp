// curve-worker JOBFILE SHMID: one curve-worker job over a shared block.
#include "curveworker/curve_job.h"
#include "curveworker/shared/worker_frame.h"

int main(int argc, char** argv) {
  return kz::RunWorker(kz::KindCurveWorker, argc, argv, kz::CurveWorkerMain);
}
