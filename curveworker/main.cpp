// curve-worker JOBFILE SHMID: one curve-worker job over a shared block.
#include "classpoly/kz64_bigfloats.h"
#include "curveworker/curve_job.h"
#include "curveworker/shared/worker_frame.h"

int main(int argc, char** argv) {
  static const kz::TWorkerUnit FloatUnit = {kz::BigFloatUnitInit, kz::BigFloatUnitDone};
  return kz::RunWorker(kz::KindCurveWorker, argc, argv, kz::CurveWorkerMain, &FloatUnit);
}
