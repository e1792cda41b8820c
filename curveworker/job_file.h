// The curve worker's job file and result file: a 112-byte header followed
// by number records. ReadJobFile fills the job records of CurveJob;
// WriteResultFile replaces the job file with the result.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "arith/bigint_storage.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

constexpr uint64_t JobFileMagic = 0x2106195601000001ull;

struct TJobFileHeader {
  uint64_t Magic;
  int64_t AbsD;
  int32_t ClassNumber;
  int32_t GenusCount;
  int64_t Reserved0;
  int32_t JobCode;       // ResultCode (= -JobCode) in a result file
  int32_t RootCount;
  int64_t PrimeDiscs[6];
  int64_t Reserved1[3];
};
static_assert(sizeof(TJobFileHeader) == 112, "TJobFileHeader size");
static_assert(offsetof(TJobFileHeader, AbsD) == 8);
static_assert(offsetof(TJobFileHeader, ClassNumber) == 16);
static_assert(offsetof(TJobFileHeader, GenusCount) == 20);
static_assert(offsetof(TJobFileHeader, JobCode) == 32);
static_assert(offsetof(TJobFileHeader, RootCount) == 36);
static_assert(offsetof(TJobFileHeader, PrimeDiscs) == 40);
static_assert(offsetof(TJobFileHeader, Reserved1) == 88);

// The largest job or result file the curve worker reads or writes: the
// header and MaxJobFileNumbers number records (job -4: N, Q, K, SqrtAux and
// up to MaxPrimeDiscs roots; job -3 reads six, a result holds six at most),
// each a 32-bit count and sign and at most MaxNumberLimbs limbs. kzctl
// decodes no larger file. The job files that the tests and the tools make
// with kzctl mkjob and show stay below it: mkjob passes it only when asked
// for more records than a job holds, or for trailing bytes beside the
// largest ones, and none of them asks for that.
constexpr int32_t MaxJobFileNumbers = 4 + MaxPrimeDiscs;
constexpr uint64_t MaxJobFileBytes =
    sizeof(TJobFileHeader) +
    MaxJobFileNumbers * (2 * sizeof(int32_t) + sizeof(uint64_t) * static_cast<uint64_t>(MaxNumberLimbs));

// Error codes (module 0) of the two file routines; the check is the step.
enum : int32_t {
  ErrReadJobFile = 7,
  ErrWriteResultFile = 10,
};
// Step of WriteResultFile when the finished result cannot be put in place
// of the job file.
constexpr int32_t ResultReplaceStep = 14;

// Path of the job file (the first argument of the curve worker).
extern std::string JobFileName;

// Reads the job into CurveJob and returns the job code. Raises (0, 7, step):
// (0, 7, 1) also when the job file is a FIFO, a device or anything else but
// a regular file (it is never waited on); a RootCount outside 0..6 is
// rejected as (0, 7, 7) before any root is read.
int32_t ReadJobFile();

// Replaces the job file by the result of JobCode (nothing for a code of 0 or
// more). The result is written to a new file in the same directory and
// renamed over the job file, so the file holds either the whole job or the
// whole result. Raises (0, 10, step), also when a limit on the file size
// cuts the write short (the workers ignore SIGXFSZ); the temporary file is
// removed and the job file left as it was.
void WriteResultFile(int32_t JobCode);

}  // namespace kz
