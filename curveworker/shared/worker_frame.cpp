// The frame every worker program runs in: unit start and end, the one place
// that handles the exceptions of the start-up and the job, the final Status
// and the detach of the segments.
#include "curveworker/shared/worker_frame.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "arith/bigint_storage.h"
#include "arith/kz64_hw.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

namespace {

// Stand-in for an exception that does not derive from std::exception, so
// that it can still be logged.
class EUnknownException : public std::exception {
 public:
  const char* what() const noexcept override { return "unknown exception"; }
};

// Every exception that leaves the start-up or the job ends here.
void HandleRunException(int32_t Kind, std::exception_ptr Caught) {
  try {
    std::rethrow_exception(Caught);
  } catch (const EKZ&) {
  } catch (const EAbort&) {
  } catch (const std::exception& E) {
    LogException(E);
  } catch (...) {
    LogException(EUnknownException());
  }
  if (SharedBlock != nullptr) WriteReport(SharedBlock, Kind, ErrModule, ErrCode, ErrCheck);
  NanoSleep(5000);
  if (WorkerStatus == 0) WorkerStatus = StatusError;
}

void DetachSegments() {
  if (PrimeTableSegment != nullptr) {
    shmdt(PrimeTableSegment);
    PrimeTableSegment = nullptr;
  }
  if (SharedBlock != nullptr) {
    std::atomic_ref<int64_t>(SharedBlock->Status).store(WorkerStatus, std::memory_order_release);
    shmdt(SharedBlock);
    SharedBlock = nullptr;
  }
}

// A freshly attached segment costs a page fault at the first touch of each
// page; for a table that is read from end to end, one call that maps all its
// pages up front is several times cheaper. The block is left alone: only a
// few of its pages are touched. Kernels without the call fault the pages in
// one by one, as before.
void PrefaultForReading(void* P, uint64_t Size) {
#ifdef MADV_POPULATE_READ
  madvise(P, Size, MADV_POPULATE_READ);
#else
  (void)P;
  (void)Size;
#endif
}

void* AttachSegment(const char* Text, int64_t MinSize, bool ReadOnly) {
  const int ShmId = SegmentIdOf(Text);
  shmid_ds Info{};
  if (shmctl(ShmId, IPC_STAT, &Info) != 0) return nullptr;
  if (static_cast<uint64_t>(Info.shm_segsz) < static_cast<uint64_t>(MinSize)) return nullptr;
  void* P = shmat(ShmId, nullptr, ReadOnly ? SHM_RDONLY : 0);
  if (P == reinterpret_cast<void*>(-1)) return nullptr;
  if (ReadOnly) PrefaultForReading(P, static_cast<uint64_t>(Info.shm_segsz));
  return P;
}

}  // namespace

int RunWorker(int32_t Kind, int argc, char** argv, TWorkerJob Job, const TWorkerUnit* Extra) {
  GlobalsUnitInit();
  CPUInfoInit();
  BigIntUnitInit();
  if (Extra != nullptr && Extra->Init != nullptr) Extra->Init();

  // A write beyond the file-size limit fails with an error that the writer
  // handles (the result file, the error log) instead of killing the process.
  signal(SIGXFSZ, SIG_IGN);
  WorkerStatus = 0;
  int ExitCode = 0;
  try {
    SetExePaths(argc > 0 ? argv[0] : "");
    Job(argc, argv);
  } catch (...) {
    HandleRunException(Kind, std::current_exception());
    ExitCode = 255;
  }
  DetachSegments();

  if (Extra != nullptr && Extra->Done != nullptr) Extra->Done();
  BigIntUnitDone();
  GlobalsUnitDone();
  return ExitCode;
}

void StartupFail(int32_t Code) {
  WorkerStatus = Code;
  throw EAbort();
}

int64_t ParseSegmentId(const char* Text) {
  const std::string S = Text != nullptr ? Text : "";
  const auto Fail = [&]() -> int64_t { throw EConvertError("'" + S + "' is not a valid integer value"); };
  size_t i = 0;
  bool Negative = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) Negative = S[i++] == '-';
  if (i == S.size()) return Fail();
  // Accumulate the magnitude in unsigned form; the limit allows -2^63.
  const uint64_t Limit = Negative ? (uint64_t(1) << 63) : (uint64_t(1) << 63) - 1;
  uint64_t V = 0;
  for (; i < S.size(); ++i) {
    const char c = S[i];
    if (c < '0' || c > '9') return Fail();
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (V > (Limit - d) / 10) return Fail();
    V = V * 10 + d;
  }
  return Negative ? static_cast<int64_t>(~V + 1) : static_cast<int64_t>(V);
}

int SegmentIdOf(const char* Text) { return static_cast<int32_t>(static_cast<uint32_t>(ParseSegmentId(Text))); }

bool AttachSharedBlock(const char* Text) {
  SharedBlock = static_cast<TSharedBlock*>(AttachSegment(Text, SharedBlockSize, false));
  return SharedBlock != nullptr;
}

bool AttachPrimeTable(const char* Text, int64_t MinSize) {
  PrimeTableSegment = AttachSegment(Text, MinSize, true);
  return PrimeTableSegment != nullptr;
}

bool FileExists(const std::string& Path) {
  struct stat St{};
  return stat(Path.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

}  // namespace kz
