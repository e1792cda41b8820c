// Shared globals of all three workers: the error triple with RaiseError and
// EKZ, the abort exception, the settings, the executable's directory and
// name, the short pause and the error log.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <exception>
#include <string>

namespace kz {

// Module numbers of the raising units.
enum : int32_t {
  ModMain = 0,
  ModBigInt = 10,
  ModBigFloats = 11,
  ModCurves = 12,
  ModClassPoly = 19,
  ModRelations = 20,
  ModNumberTheory = 21,
  ModQuadForms = 23,
  ModComplexPoly = 24,
  ModFloatPoly = 25,
  ModZPoly = 26,
};

// The error triple of the last RaiseError; (0, 0, 0) at start.
extern int32_t ErrModule;
extern int32_t ErrCode;
extern int32_t ErrCheck;

// The program's exception: no fields, empty message.
class EKZ : public std::exception {
 public:
  const char* what() const noexcept override { return ""; }
};

// The abort exception (a silent stop: short reads and writes of number
// records); never logged.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// Stores the triple and throws EKZ.
[[noreturn]] void RaiseError(int32_t Module, int32_t Code, int32_t Check);

struct TSettings {
  int32_t MaxJDegree;
  int32_t PrecisionPercent;
  bool AllowOmegaInvariants;
  bool AllowDoubleEtaInvariants;
  bool UseGaloisFiles;
};
extern TSettings Settings;
void SetDefaultSettings();

// The range PrecisionPercent is clamped to when the curve job reads it from
// the block. Up to 100 the precision estimates stand as they are; above 100
// they are scaled by it. The upper end keeps every scaled precision, also
// after the pass loop's three steps of 119/100, far inside the float unit's
// limit and every product of the scaling inside its integer type.
constexpr int32_t MinPrecisionPercent = 0;
constexpr int32_t MaxPrecisionPercent = 1000;

// Directory of the executable with a trailing '/', and its file name.
extern std::string ExeDir;
extern std::string ExeName;
// Sets ExeDir and ExeName from /proc/self/exe (argv0 as fallback).
void SetExePaths(const char* Argv0);

// Unit start: heap policy, defaults, random seed. Unit end releases the
// texts.
void GlobalsUnitInit();
void GlobalsUnitDone();

// The process's pseudo-random generator, seeded from the clock at unit start
// (a fixed seed until then).
void RandomSeed(uint64_t Seed);
uint64_t RandomWord();
// Uniform draw in [0, Bound); Bound > 0.
uint64_t RandomBelow(uint64_t Bound);

void NanoSleep(int64_t ns);

// Opens Path as open(2) does with Flags (and Mode when it creates the file),
// but never waits on a FIFO or a device: the open itself does not block
// (O_NONBLOCK), anything but a regular file is closed again, and the
// descriptor of a regular file is switched back to blocking. -1 when the
// open fails or Path names no regular file. When Info is given it receives
// the status of what the open reached, from the descriptor itself (type and
// size), or all zero when the open failed.
int OpenRegularFile(const std::string& Path, int Flags, unsigned Mode = 0, struct stat* Info = nullptr);

// Error log ExeDir + "kezlo-error.log": one entry per call, written in one
// append; failures lose the entry silently.
void LogException(const std::exception& E);
void LogMessage(const std::string& Text);

// Pieces of an entry, exposed for the tests: the date-time text ("5-3-24
// 14:07:09", the date alone at 00:00:00), the whole entry for a process id,
// and the type name that LogException shows for an exception.
std::string LogDateText(const std::tm& T);
std::string LogEntryText(const std::tm& T, uint64_t Pid, const std::string& Text);
std::string ExceptionTypeName(const std::exception& E);
// Appends Entry to Path in one write; false when it could not (Path no
// regular file included).
bool LogAppend(const std::string& Path, const std::string& Entry);

}  // namespace kz
