// The curve worker's job-file reader on arbitrary file contents: either the
// job comes back with valid numbers, or the read ends with (0, 7, step).
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "curveworker/curve_job.h"
#include "curveworker/job_file.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::StartUnits();
  // One file in memory for the whole run, rewritten for each input.
  static const int Fd = memfd_create("job", MFD_CLOEXEC);
  KZ_FUZZ_CHECK(Fd >= 0);
  KZ_FUZZ_CHECK(ftruncate(Fd, 0) == 0);
  KZ_FUZZ_CHECK(pwrite(Fd, Data, Size, 0) == static_cast<ssize_t>(Size));
  JobFileName = "/proc/self/fd/" + std::to_string(Fd);

  const int32_t Mark = BigIntTempMark();
  {
    TBigIntTempGuard Guard;
    CurveJob = TCurveJob{};
    TakeJobRecords();
    const TCurveJob& J = CurveJob;
    ErrModule = ErrCode = ErrCheck = 0;
    try {
      ReadJobFile();
      for (PBigInt a : {J.N, J.Q, J.K, J.SqrtAux, J.T, J.V}) KZ_FUZZ_CHECK(fuzz::IsValidNumber(a));
      KZ_FUZZ_CHECK(J.PrimeDiscRoots.Count >= 0 && J.PrimeDiscRoots.Count <= MaxPrimeDiscs);
      for (int32_t i = 0; i < J.PrimeDiscRoots.Count; ++i)
        KZ_FUZZ_CHECK(fuzz::IsValidNumber(J.PrimeDiscRoots.Roots[i]));
    } catch (const EKZ&) {
      KZ_FUZZ_CHECK(fuzz::TripleIs(ModMain, ErrReadJobFile));
      KZ_FUZZ_CHECK(ErrCheck >= 2 && ErrCheck <= 9);
    }
  }
  KZ_FUZZ_CHECK(BigIntTempMark() == Mark);
  return 0;
}
