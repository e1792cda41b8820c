// Start-up and end-of-run protocol shared by the three worker programs:
// unit start and end, ExeDir/ExeName, the handling of every exception that
// leaves the job, the error report, the final Status, the detach and the
// exit code.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace kz {

// The run-time conversion error of a non-numeric segment identifier.
class EConvertError : public std::exception {
 public:
  explicit EConvertError(std::string Msg) : Message(std::move(Msg)) {}
  const char* what() const noexcept override { return Message.c_str(); }
 private:
  std::string Message;
};

// The worker's start-up and job, run inside the frame; it receives the
// command line unchanged and raises on every failure.
using TWorkerJob = void (*)(int argc, char** argv);

// Optional extra unit of a program (the float unit): started after the
// shared units, ended before them.
struct TWorkerUnit {
  void (*Init)();
  void (*Done)();
};

// Runs a worker program: units started in order, SIGXFSZ ignored (a write
// past the file-size limit fails with an error), WorkerStatus := 0, ExeDir
// and ExeName, Job, then the end-of-run protocol with the given Kind.
// Returns the process exit status: 0, or 255 after a handled exception.
int RunWorker(int32_t Kind, int argc, char** argv, TWorkerJob Job,
              const TWorkerUnit* Extra = nullptr);

// A failed start-up step: WorkerStatus := Code, then the abort exception.
[[noreturn]] void StartupFail(int32_t Code);

// The standard text-to-integer conversion of a segment identifier (64-bit,
// decimal, optional sign); anything else raises EConvertError.
int64_t ParseSegmentId(const char* Text);
// The System V identifier that Text names: the low 32 bits of its number.
int SegmentIdOf(const char* Text);

// Attaches the block named by Text read-write into SharedBlock; false (and
// SharedBlock nil) when the identifier names no segment, the segment is
// smaller than the block, or the attach fails. A non-numeric Text raises
// EConvertError.
bool AttachSharedBlock(const char* Text);
// Attaches a read-only segment of at least MinSize bytes into
// PrimeTableSegment, with the same rules.
bool AttachPrimeTable(const char* Text, int64_t MinSize);

// True when Path names an existing file that is not a directory.
bool FileExists(const std::string& Path);

}  // namespace kz
