// order-worker SHMID PRIMETABLEID: one order-factoring job over a shared block
// and a read-only prime table.
#include "curveworker/shared/worker_frame.h"
#include "orderworker/factor_job.h"

int main(int argc, char** argv) {
  return kz::RunWorker(kz::KindOrderWorker, argc, argv, kz::OrderWorkerMain);
}
