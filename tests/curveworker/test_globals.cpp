// Shared globals: error triple, settings, executable paths, the pause and
// the error log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "curveworker/runtime/kz64_globals.h"

using namespace kz;

// Runs first in this program: the globals hold their defaults without any
// unit start.
TEST(Globals, ValidWithoutUnitStart) {
  // The defaults expected here are the same ones DefaultsRestored expects after
  // SetDefaultSettings, so a change to a default must be made in both tests.
  EXPECT_EQ(ExeDir, "./");
  EXPECT_EQ(Settings.MaxJDegree, 3);
  EXPECT_EQ(Settings.PrecisionPercent, 100);
  EXPECT_TRUE(Settings.AllowOmegaInvariants);
  EXPECT_TRUE(Settings.AllowDoubleEtaInvariants);
  EXPECT_TRUE(Settings.UseGaloisFiles);
  EXPECT_EQ(ErrModule, 0);
  EXPECT_EQ(ErrCode, 0);
  EXPECT_EQ(ErrCheck, 0);
}

TEST(Globals, RaiseErrorKeepsTripleAfterCatch) {
  try {
    // The triple is kept in the globals rather than in the exception, whose what() is empty, so
    // the checks below can still read it after the handler has finished.
    RaiseError(0, 8, 1);
  } catch (const EKZ& e) {
    EXPECT_STREQ(e.what(), "");
  }
  EXPECT_EQ(ErrModule, 0);
  EXPECT_EQ(ErrCode, 8);
  EXPECT_EQ(ErrCheck, 1);
  // A second raise replaces all three fields, the module as well as the code and check.
  EXPECT_THROW(RaiseError(26, 3, 2), EKZ);
  EXPECT_EQ(ErrModule, 26);
  EXPECT_EQ(ErrCode, 3);
  EXPECT_EQ(ErrCheck, 2);
}

TEST(Globals, DefaultsRestored) {
  Settings.MaxJDegree = 9;
  Settings.PrecisionPercent = 250;
  Settings.UseGaloisFiles = false;
  Settings.AllowOmegaInvariants = false;
  Settings.AllowDoubleEtaInvariants = false;
  SetDefaultSettings();
  EXPECT_EQ(Settings.MaxJDegree, 3);
  EXPECT_EQ(Settings.PrecisionPercent, 100);
  EXPECT_TRUE(Settings.AllowOmegaInvariants && Settings.AllowDoubleEtaInvariants && Settings.UseGaloisFiles);
}

TEST(Globals, ExePathsFromRunningExecutable) {
  std::string dir = ExeDir, name = ExeName;
  // The argument does not decide the result: the name and the directory come from the running test
  // executable, and the directory is absolute and ends in a slash.
  SetExePaths("ignored");
  EXPECT_EQ(ExeName, "test_curveworker_test_globals");
  ASSERT_FALSE(ExeDir.empty());
  EXPECT_EQ(ExeDir.back(), '/');
  EXPECT_EQ(ExeDir.front(), '/');
  // The saved paths are put back because later tests build their log path from ExeDir and ExeName.
  ExeDir = dir;
  ExeName = name;
}

namespace {
void OnAlarm(int) {}
}  // namespace

TEST(Globals, NanoSleepResumesAfterSignal) {
  struct sigaction sa {};
  sa.sa_handler = OnAlarm;  // no SA_RESTART: nanosleep returns EINTR
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
  struct itimerval it {};
  // The timer fires every 20 ms, so the 150 ms pause is interrupted about seven times; the sleep
  // reaches 150 ms only if each interruption is resumed with the time still left.
  it.it_value.tv_usec = 20000;
  it.it_interval.tv_usec = 20000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &it, nullptr), 0);
  auto t0 = std::chrono::steady_clock::now();
  NanoSleep(150000000);
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
  // The timer is stopped and the old handler restored before the expectation, so a failure does
  // not leave SIGALRM armed for the tests that follow.
  struct itimerval off {};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(ns, 150000000) << "the whole pause is slept despite the interruptions";
  // A short pause with no timer running, which does not depend on any interruption.
  NanoSleep(5000);
}

TEST(ErrorLog, DateFormat) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so the text shows the day, the month plus one and
  // a two-digit year, with no padding on day or month.
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  EXPECT_EQ(LogDateText(t), "5-3-24 14:07:09");
  std::tm m{};
  m.tm_year = 105;
  m.tm_mon = 10;
  m.tm_mday = 17;
  EXPECT_EQ(LogDateText(m), "17-11-05") << "midnight shows the date alone";
  // A single non-zero second is enough to bring the time back.
  m.tm_sec = 1;
  EXPECT_EQ(LogDateText(m), "17-11-05 00:00:01");
  // A tm_year of 100 prints as 00, so the year is shown modulo 100.
  m.tm_year = 100;
  m.tm_mon = 11;
  m.tm_mday = 31;
  m.tm_hour = 23;
  m.tm_min = 59;
  m.tm_sec = 59;
  EXPECT_EQ(LogDateText(m), "31-12-00 23:59:59");
}

TEST(ErrorLog, EntryLayoutAndPidPadding) {
  std::string name = ExeName;
  ExeName = "curve-worker";
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  // The id is printed in upper-case hex padded to eight digits. The entry is the bracketed date
  // and id, the program line taken from ExeName, the text and then an empty line.
  EXPECT_EQ(LogEntryText(t, 0x1a2b, "HD = 71 (Pass = 1): Cannot J invariant"),
            "[5-3-24 14:07:09, PID: 00001A2B]\nProgram: curve-worker\nHD = 71 (Pass = 1): Cannot J invariant\n\n");
  EXPECT_NE(LogEntryText(t, 0x123456789ULL, "x").find("PID: 123456789]"), std::string::npos)
      << "a longer id is printed in full";
  ExeName = name;
}

class ErrorLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedDir = ExeDir;
    SavedName = ExeName;
    // mkdtemp fills in the X's, so each test gets its own directory. ExeDir points into it, so the
    // log file is written there.
    char tmpl[] = "/tmp/kz_log_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    ExeDir = Dir + "/";
    ExeName = "order-worker";
  }
  void TearDown() override {
    // Write permission is restored first because a test may leave the directory read-only, and
    // rmdir needs the log file to be gone.
    chmod(Dir.c_str(), 0755);
    unlink(LogPath().c_str());
    rmdir(Dir.c_str());
    ExeDir = SavedDir;
    ExeName = SavedName;
  }
  std::string LogPath() const { return Dir + "/kezlo-error.log"; }
  std::string ReadLog() const {
    std::ifstream in(LogPath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Dir, SavedDir, SavedName;
};

TEST_F(ErrorLogFile, CreatesThenAppends) {
  LogMessage("first");
  std::string one = ReadLog();
  ASSERT_FALSE(one.empty()) << "the first entry creates the file";
  char pid[16];
  // This uses the same form as the PID field: eight upper-case hex digits.
  snprintf(pid, sizeof pid, "%08X", (unsigned)getpid());
  EXPECT_EQ(one.front(), '[');
  EXPECT_NE(one.find(std::string(", PID: ") + pid + "]\nProgram: order-worker\nfirst\n\n"), std::string::npos) << one;
  LogException(EAbort());
  LogException(std::bad_alloc());
  std::string all = ReadLog();
  // Appending leaves the first entry unchanged at the start of the file.
  EXPECT_EQ(all.substr(0, one.size()), one);
  // An exception is logged as its class name and message, and std::bad_alloc appears as
  // EOutOfMemory.
  EXPECT_NE(all.find("\nkz::EAbort: Operation aborted\n\n"), std::string::npos) << all;
  EXPECT_NE(all.find("\nEOutOfMemory: std::bad_alloc\n\n"), std::string::npos) << all;
}

TEST_F(ErrorLogFile, UnwritableDirectoryLosesEntrySilently) {
  ExeDir = "/proc/";  // no file can be created there, not even by root
  EXPECT_NO_THROW(LogMessage("lost"));
  ExeDir = Dir + "/missing/";
  EXPECT_NO_THROW(LogException(EAbort()));
  ExeDir = Dir + "/";
  ASSERT_EQ(chmod(Dir.c_str(), 0555), 0);
  // Root ignores the mode bits, so the lost entry can only be checked for other users.
  if (geteuid() != 0) {
    LogMessage("lost too");
    EXPECT_NE(access(LogPath().c_str(), F_OK), 0);
  }
  chmod(Dir.c_str(), 0755);
  // Once the directory is writable again, a later entry is written as usual.
  LogMessage("kept");
  EXPECT_NE(ReadLog().find("\nkept\n\n"), std::string::npos) << "the worker goes on unchanged";
}

TEST_F(ErrorLogFile, EntriesOfConcurrentWritersNeverMix) {
  const int kWriters = 4, kEntries = 150;
  for (int w = 0; w < kWriters; ++w) {
    // The children write at the same time, each 150 entries of 3000 copies of its own letter, so
    // any entry that lands inside another one shows up in the parse below.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string body(3000, (char)('a' + w));
      for (int i = 0; i < kEntries; ++i) LogMessage(body);
      // _exit ends the child without running the test framework's exit handling, so only the
      // parent reports results.
      _exit(0);
    }
  }
  for (int w = 0; w < kWriters; ++w) {
    int status = 0;
    // Each wait collects one child, so all the writers have finished before the log is read.
    wait(&status);
  }
  std::string log = ReadLog();
  // Every entry is: header line, program line, one body of a single letter,
  // an empty line.
  std::istringstream in(log);
  std::string header, program, body, empty;
  int count = 0;
  while (std::getline(in, header)) {
    ASSERT_EQ(header.front(), '[');
    ASSERT_TRUE(std::getline(in, program));
    ASSERT_EQ(program, "Program: order-worker");
    ASSERT_TRUE(std::getline(in, body));
    ASSERT_EQ(body.size(), 3000u);
    // A letter from another writer inside a body would mean that entries were mixed.
    ASSERT_EQ(body.find_first_not_of(body[0]), std::string::npos);
    ASSERT_TRUE(std::getline(in, empty));
    ASSERT_EQ(empty, "");
    ++count;
  }
  EXPECT_EQ(count, kWriters * kEntries);
}

// A FIFO, a device or a directory in place of a file is refused at once,
// never waited on (a FIFO without a writer or reader would block the open);
// a regular file comes back as a blocking descriptor.
TEST_F(ErrorLogFile, NoRegularFileIsNeverWaitedOn) {
  const std::string Fifo = Dir + "/fifo";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  // Each path is tried for reading, for appending and for both, the three ways a log could be
  // opened.
  for (const std::string& Path : {Fifo, std::string("/dev/null"), Dir})
    for (int Flags : {O_RDONLY, O_WRONLY | O_APPEND, O_RDWR}) {
      EXPECT_EQ(OpenRegularFile(Path, Flags | O_CLOEXEC), -1) << Path << " " << Flags;
    }
  unlink(Fifo.c_str());

  const int Fd = OpenRegularFile(LogPath(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(Fd, 0);
  // The descriptor is left blocking, so a write to it waits rather than failing with EAGAIN.
  EXPECT_EQ(fcntl(Fd, F_GETFL) & O_NONBLOCK, 0);
  close(Fd);
  unlink(LogPath().c_str());

  // The error log as a FIFO: the entry is lost, the caller goes on.
  ASSERT_EQ(mkfifo(LogPath().c_str(), 0600), 0);
  // LogAppend reports the refused file with false, while LogMessage, which writes to the same log
  // path, carries on without throwing.
  EXPECT_FALSE(LogAppend(LogPath(), "lost\n"));
  EXPECT_NO_THROW(LogMessage("lost"));
}
