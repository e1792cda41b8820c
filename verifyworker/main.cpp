// verify-worker SHMID: checks one certificate step held in a shared block.
#include "classpoly/kz64_bigfloats.h"
#include "curveworker/shared/shared_block.h"
#include "curveworker/shared/worker_frame.h"
#include "verifyworker/verify_job.h"

int main(int argc, char** argv) {
  static const kz::TWorkerUnit FloatUnit = {kz::BigFloatUnitInit, kz::BigFloatUnitDone};
  return kz::RunWorker(kz::KindVerifyWorker, argc, argv, kz::VerifyWorkerMain, &FloatUnit);
}
