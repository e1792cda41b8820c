// Reading the job file and writing the result file of the curve worker.
#include "curveworker/job_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "arith/bigint_storage.h"
#include "curveworker/curve_job.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

std::string JobFileName;

namespace {

// Reads or writes exactly Size bytes unless the file ends or fails; returns
// the number of bytes moved.
size_t ReadFully(int Fd, void* Buf, size_t Size) {
  size_t Done = 0;
  while (Done < Size) {
    const ssize_t r = read(Fd, static_cast<char*>(Buf) + Done, Size - Done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    Done += static_cast<size_t>(r);
  }
  return Done;
}

size_t WriteFully(int Fd, const void* Buf, size_t Size) {
  size_t Done = 0;
  while (Done < Size) {
    const ssize_t r = write(Fd, static_cast<const char*>(Buf) + Done, Size - Done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    Done += static_cast<size_t>(r);
  }
  return Done;
}

// Closes a descriptor once, on whichever path comes first.
class TFileGuard {
 public:
  explicit TFileGuard(int F) : Fd(F) {}
  ~TFileGuard() { Close(); }
  TFileGuard(const TFileGuard&) = delete;
  TFileGuard& operator=(const TFileGuard&) = delete;
  int Close() {
    int r = 0;
    if (Fd >= 0) r = close(Fd);
    Fd = -1;
    return r;
  }
  int Fd;
};

std::string ResultTempName() {
  char Suffix[32];
  std::snprintf(Suffix, sizeof Suffix, ".%08X.tmp", static_cast<unsigned>(getpid()));
  return JobFileName + Suffix;
}

}  // namespace

int32_t ReadJobFile() {
  TCurveJob& J = CurveJob;
  BigIntSetInt(J.SqrtAux, 0);
  // A FIFO or a device as the job file is refused, never waited on.
  TFileGuard File(OpenRegularFile(JobFileName, O_RDONLY | O_CLOEXEC));
  if (File.Fd < 0) RaiseError(ModMain, ErrReadJobFile, 1);

  int32_t Step = 2;
  int32_t JobCode = 0;
  try {
    TJobFileHeader H;
    if (ReadFully(File.Fd, &H, sizeof H) != sizeof H || H.Magic != JobFileMagic) throw EAbort();
    JobCode = H.JobCode;
    Step = 3;
    BigIntLoad(File.Fd, J.N);
    if (JobCode != 0) {
      Step = 4;
      BigIntLoad(File.Fd, J.Q);
      Step = 5;
      BigIntLoad(File.Fd, J.K);
      if (JobCode < -2) {
        J.AbsD = H.AbsD;
        J.ClassNumber = H.ClassNumber;
        J.GenusCount = H.GenusCount;
        Step = 6;
        BigIntLoad(File.Fd, J.SqrtAux);
        if (JobCode == JobClassPoly) {
          Step = 7;
          // The record has room for six roots only.
          if (H.RootCount < 0 || H.RootCount > MaxPrimeDiscs) throw EAbort();
          J.PrimeDiscRoots.Count = H.RootCount;
          for (int32_t i = 0; i < MaxPrimeDiscs; ++i) J.PrimeDiscRoots.PrimeDiscs[i] = H.PrimeDiscs[i];
          for (int32_t i = 0; i < H.RootCount; ++i) BigIntLoad(File.Fd, J.PrimeDiscRoots.Roots[i]);
        } else if (J.AbsD == 3 || J.AbsD == 4) {
          Step = 8;
          BigIntLoad(File.Fd, J.T);
          Step = 9;
          BigIntLoad(File.Fd, J.V);
        }
      }
    }
    File.Close();
  } catch (...) {
    File.Close();
    RaiseError(ModMain, ErrReadJobFile, Step);
  }
  return JobCode;
}

void WriteResultFile(int32_t JobCode) {
  if (JobCode >= 0) return;
  const TCurveJob& J = CurveJob;
  TJobFileHeader H;
  std::memset(&H, 0, sizeof H);
  H.Magic = JobFileMagic;
  H.JobCode = -JobCode;

  // The result goes to a new file beside the job file and replaces it by a
  // rename once it is complete and on disk.
  const std::string TempName = ResultTempName();
  unlink(TempName.c_str());
  TFileGuard File(open(TempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (File.Fd < 0) RaiseError(ModMain, ErrWriteResultFile, 1);

  int32_t Step = 2;
  try {
    if (WriteFully(File.Fd, &H, sizeof H) != sizeof H) throw EAbort();
    const auto Save = [&](int32_t S, PBigInt a) {
      Step = S;
      BigIntSave(File.Fd, a);
    };
    Save(3, J.N);
    Save(4, J.Q);
    Save(5, J.K);
    Step = 6;
    switch (H.JobCode) {
      case 1:
        Save(7, J.Base);
        break;
      case 2:
        Save(8, J.LucasQ);
        break;
      case 3:
        Save(9, J.CurveA);
        Save(10, J.CurveB);
        Save(11, J.PointX);
        break;
      case 4:
        Save(12, J.JInvariant);
        Save(13, J.PointX);
        break;
      default:
        break;
    }
    Step = ResultReplaceStep;
    if (fsync(File.Fd) != 0) throw EAbort();
    if (File.Close() != 0) throw EAbort();
    if (rename(TempName.c_str(), JobFileName.c_str()) != 0) throw EAbort();
  } catch (...) {
    File.Close();
    unlink(TempName.c_str());
    RaiseError(ModMain, ErrWriteResultFile, Step);
  }
}

}  // namespace kz
