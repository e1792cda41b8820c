// Shared globals of the three workers: error triple, settings, executable
// paths, the short pause, the random generator and the error log.
#include "curveworker/runtime/kz64_globals.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <typeinfo>

namespace kz {

int32_t ErrModule = 0;
int32_t ErrCode = 0;
int32_t ErrCheck = 0;

// EKZ carries no fields, so the triple is stored before the throw; a handler that catches EKZ
// learns the cause of the raise only from these three globals.
void RaiseError(int32_t Module, int32_t Code, int32_t Check) {
  ErrModule = Module;
  ErrCode = Code;
  ErrCheck = Check;
  throw EKZ();
}

// The defaults hold from load time, so code that runs before (or without)
// the unit start sees valid settings.
TSettings Settings = {3, 100, true, true, true};

// Sets the same values as the load-time initialiser above; GlobalsUnitInit calls it, so any
// setting changed before the unit start is reset here.
void SetDefaultSettings() {
  Settings.MaxJDegree = 3;
  Settings.PrecisionPercent = 100;
  Settings.AllowOmegaInvariants = true;
  Settings.AllowDoubleEtaInvariants = true;
  Settings.UseGaloisFiles = true;
}

std::string ExeDir = "./";
std::string ExeName;

void SetExePaths(const char* Argv0) {
  std::string path;
  char buf[4096];
  // readlink writes no terminating zero, so the text is taken by its returned length; on failure
  // (-1) or an empty result the argv0 text is used instead, and with neither the path stays empty.
  ssize_t len = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (len > 0) {
    path.assign(buf, (size_t)len);
  } else if (Argv0 != nullptr) {
    path = Argv0;
  }
  // Split at the last '/': "/usr/bin/w" gives ExeDir "/usr/bin/" and ExeName "w"; a path without
  // any '/' keeps ExeDir at "./" and the whole path as the name.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    ExeDir = "./";
    ExeName = path;
  } else {
    ExeDir = path.substr(0, slash + 1);
    ExeName = path.substr(slash + 1);
  }
}

namespace {
// A fixed seed until GlobalsUnitInit reseeds from the clock, so draws made before the unit start
// repeat from run to run.
std::mt19937_64 Generator(0x6B657A6C6FULL);
}

void RandomSeed(uint64_t Seed) { Generator.seed(Seed); }

uint64_t RandomWord() { return Generator(); }

uint64_t RandomBelow(uint64_t Bound) {
  // The distribution includes both ends, hence Bound - 1: a Bound of 6 draws from 0..5.
  std::uniform_int_distribution<uint64_t> dist(0, Bound - 1);
  return dist(Generator);
}

void GlobalsUnitInit() {
  // Without a new-handler, operator new throws std::bad_alloc when the heap
  // cannot meet a request; the limb buffers check realloc the same way.
  std::set_new_handler(nullptr);
  SetDefaultSettings();
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // Seconds and nanoseconds are folded into one seed: 2 s and 5 ns give 2000000005.
  RandomSeed((uint64_t)ts.tv_sec * 1000000000ULL + (uint64_t)ts.tv_nsec);
}

void GlobalsUnitDone() {
  // clear followed by shrink_to_fit releases the storage of the texts, not only empties them.
  ExeDir.clear();
  ExeDir.shrink_to_fit();
  ExeName.clear();
  ExeName.shrink_to_fit();
}

void NanoSleep(int64_t ns) {
  struct timespec req;
  // tv_sec stays 0, so ns must lie in 0..999999999 for nanosleep to accept it; any error other
  // than EINTR ends the pause at once.
  req.tv_sec = 0;
  req.tv_nsec = ns;
  struct timespec rem;
  while (::nanosleep(&req, &rem) != 0) {
    if (errno != EINTR) return;
    // An interrupted sleep resumes with the time still left, not with the full request.
    req = rem;
  }
}

std::string LogDateText(const std::tm& T) {
  char buf[64];
  if (T.tm_hour == 0 && T.tm_min == 0 && T.tm_sec == 0) {
    // tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900; % 100 keeps two year
    // digits. A time of exactly 00:00:00 drops the clock part.
    std::snprintf(buf, sizeof buf, "%d-%d-%02d", T.tm_mday, T.tm_mon + 1, (T.tm_year + 1900) % 100);
  } else {
    std::snprintf(buf, sizeof buf, "%d-%d-%02d %02d:%02d:%02d", T.tm_mday, T.tm_mon + 1,
                  (T.tm_year + 1900) % 100, T.tm_hour, T.tm_min, T.tm_sec);
  }
  return buf;
}

std::string LogEntryText(const std::tm& T, uint64_t Pid, const std::string& Text) {
  char pid[32];
  // The process id is shown as at least eight uppercase hex digits: pid 255 shows as 000000FF.
  std::snprintf(pid, sizeof pid, "%08llX", (unsigned long long)Pid);
  std::string s;
  s.reserve(Text.size() + ExeName.size() + 64);
  s += '[';
  s += LogDateText(T);
  s += ", PID: ";
  s += pid;
  s += "]\nProgram: ";
  s += ExeName;
  s += '\n';
  s += Text;
  s += "\n\n";
  return s;
}

std::string ExceptionTypeName(const std::exception& E) {
  if (dynamic_cast<const std::bad_alloc*>(&E) != nullptr) return "EOutOfMemory";
  const char* raw = typeid(E).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free below; when it fails (status
  // not 0) the mangled name is shown as it is.
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : raw;
  std::free(demangled);
  return name;
}

int OpenRegularFile(const std::string& Path, int Flags, unsigned Mode, struct stat* Info) {
  // Info is zeroed before the open, so a failed open leaves it all zero.
  struct stat St{};
  if (Info != nullptr) *Info = St;
  // O_NONBLOCK on the open keeps a FIFO without a writer from blocking it; the mode is put back
  // below only for regular files.
  const int Fd = ::open(Path.c_str(), Flags | O_NONBLOCK, static_cast<mode_t>(Mode));
  if (Fd < 0) return -1;
  const int Status = ::fcntl(Fd, F_GETFL);
  const bool Known = ::fstat(Fd, &St) == 0;
  if (Known && Info != nullptr) *Info = St;
  // The blocking mode is restored only when the caller did not ask for O_NONBLOCK itself; a failed
  // fstat, F_GETFL or F_SETFL closes the descriptor just as a non-regular file does.
  if (!Known || !S_ISREG(St.st_mode) || Status < 0 ||
      ((Flags & O_NONBLOCK) == 0 && ::fcntl(Fd, F_SETFL, Status & ~O_NONBLOCK) != 0)) {
    ::close(Fd);
    return -1;
  }
  return Fd;
}

bool LogAppend(const std::string& Path, const std::string& Entry) {
  // One write on a descriptor opened for appending: entries of several
  // workers sharing the log never interleave.
  int fd = OpenRegularFile(Path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ssize_t w;
  do {
    w = ::write(fd, Entry.data(), Entry.size());
  } while (w < 0 && errno == EINTR);
  ::close(fd);
  // A short write is reported as false and not continued, since a second write could land after
  // another worker's entry.
  return w == (ssize_t)Entry.size();
}

namespace {

void LogEntry(const std::string& Text) {
  try {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // Without a local time the entry is dropped rather than written with no date.
    if (::localtime_r(&now, &local) == nullptr) return;
    LogAppend(ExeDir + "kezlo" + "-error" + ".log", LogEntryText(local, (uint64_t)::getpid(), Text));
  } catch (...) {
    // The log never raises: the entry is lost.
  }
}

}  // namespace

void LogException(const std::exception& E) {
  std::string text;
  try {
    // The text is built under its own try, so a failure in ExceptionTypeName or in the
    // concatenation drops the entry instead of raising out of the logger.
    text = ExceptionTypeName(E) + ": " + E.what();
  } catch (...) {
    return;
  }
  LogEntry(text);
}

void LogMessage(const std::string& Text) { LogEntry(Text); }

}  // namespace kz
