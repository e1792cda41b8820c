// The test controller itself: no segment it creates outlives its run, on the
// normal path or any other.
#include <fcntl.h>
#include <gmp.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "curveworker/job_file.h"
#include "tests/e2e/kzctl_runner.h"
#include "tests/support/gmp_support.h"

namespace kz::e2e {
namespace {

bool SegmentExists(const std::string& Id) {
  shmid_ds Info{};
  return shmctl(std::stoi(Id), IPC_STAT, &Info) == 0;
}

TEST(Kzctl, SegmentsNeverOutliveTheRun) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    int KzctlExit;
  };
  const std::vector<TCase> Cases = {
      {"worker ends normally", {"run", "--primes", "10", "--", "/bin/true", "{shm}"}, 0},
      {"worker cannot be started", {"run", "--primes", "3", "--", "/nonexistent/worker"}, 0},
      {"worker killed at the time limit", {"run", "--primes", "3", "--timeout", "0", "--", "/bin/sleep", "5"}, 0},
      {"bad option after the block exists", {"run", "--primes", "3", "--raw", "8000000=1", "--", "/bin/true"}, 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TKzResult R = RunKzctl(C.Args);
    EXPECT_EQ(R.ExitCode, C.KzctlExit);
    ASSERT_TRUE(R.Has("block_id"));
    EXPECT_FALSE(SegmentExists(R["block_id"]));
    if (R.Has("primes_id")) {
      EXPECT_FALSE(SegmentExists(R["primes_id"]));
    }
  }
}

// kzctl's wall-time bound on its own work besides the worker's run (showing
// a file): far above what it takes, and below the test's timeout.
constexpr int KzctlWallSeconds = 60;

// The keys of R that start with Prefix.
std::map<std::string, std::string> KeysWithPrefix(const TKzResult& R, const std::string& Prefix) {
  std::map<std::string, std::string> Out;
  for (const auto& [Key, Value] : R.Values)
    if (Key.rfind(Prefix, 0) == 0) Out[Key.substr(Prefix.size())] = Value;
  return Out;
}

// A folder where a job or result file should be is shown as no file
// (exists=0) of kind folder and nothing more, with the answer whole and exit
// code 0: kzctl show DIR, and run --job PATH with PATH a folder before the
// run or made one by the worker. The workers are bounded by --timeout.
TEST(Kzctl, AFolderIsShownAsNoFile) {
  TWorkDir Work;
  const std::string Dir = Work.Dir.string(), Job = Work.Path("job.bin");
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
  };
  const std::vector<TCase> Cases = {
      {"show a folder", {"show", Dir}},
      {"run --job a folder", {"run", "--timeout", "60", "--job", Dir, "--", "/bin/true"}},
      {"run --job a file the worker makes a folder",
       {"run", "--timeout", "60", "--job", Job, "--", "/bin/sh", "-c", "rm {job} && mkdir {job}"}},
  };
  MakeJob(Job, {});
  const std::map<std::string, std::string> Folder = {{"exists", "0"}, {"kind", "folder"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TKzResult R = RunKzctl(C.Args, KzctlWallSeconds);
    EXPECT_EQ(R.ExitCode, 0);
    if (C.Args[0] == "run") {
      EXPECT_EQ(R["exit"], "0");        // the worker did make the folder
      EXPECT_TRUE(R.Has("pdr_disc5"));  // the block's last line: the output is whole
      EXPECT_EQ(KeysWithPrefix(R, "file_"), Folder);
    } else {
      EXPECT_EQ(R.Values, Folder);
    }
  }
}

// What kzctl would wait on or read for ever, or read into memory it may not
// have, is shown at once, never read, with the answer whole and exit code
// 0: a FIFO without a writer and /dev/zero as no file of their kind, a
// sparse file one byte above the largest job or result file by its size and
// too_large=1. The same for show and for run --job after the run.
TEST(Kzctl, WhatIsNoJobFileIsShownWithoutReadingIt) {
  TWorkDir Work;
  const std::string Fifo = Work.Path("fifo"), Sparse = Work.Path("sparse.bin");
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  const int Fd = open(Sparse.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(Fd, 0);
  const uint64_t Above = MaxJobFileBytes + 1;
  ASSERT_EQ(ftruncate(Fd, static_cast<off_t>(Above)), 0);
  close(Fd);
  struct TCase {
    std::string Path;
    std::map<std::string, std::string> Shown;
  };
  const std::vector<TCase> Cases = {
      {Fifo, {{"exists", "0"}, {"kind", "fifo"}}},
      {"/dev/zero", {{"exists", "0"}, {"kind", "chardev"}}},
      {Sparse, {{"exists", "1"}, {"size", std::to_string(Above)}, {"too_large", "1"}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Path);
    const TKzResult Shown = RunKzctl({"show", C.Path}, KzctlWallSeconds);
    EXPECT_EQ(Shown.ExitCode, 0);
    EXPECT_EQ(Shown.Values, C.Shown);
    const TKzResult Run = RunKzctl({"run", "--timeout", "60", "--job", C.Path, "--", "/bin/true"}, KzctlWallSeconds);
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(Run["exit"], "0");
    EXPECT_TRUE(Run.Has("pdr_disc5"));  // the block's last line: the output is whole
    EXPECT_EQ(KeysWithPrefix(Run, "file_"), C.Shown);
  }
}

// kzctl primes: the table of the first Count primes with (N+1) mod p, held
// read-only until kzctl's input ends, then gone. Sizes cross the growth of
// the sieve (2^16) and groups of one, two and three primes per remainder.
TEST(Kzctl, HeldPrimeTableHasEveryPrimeAndResidue) {
  kz::test::Mpz N;
  mpz_ui_pow_ui(N, 10, 999);
  mpz_add_ui(N, N, 3561);
  kz::test::Mpz NPlus1;
  mpz_add_ui(NPlus1, N, 1);
  for (const long Count : {1L, 7L, 20000L}) {
    SCOPED_TRACE(Count);
    int In[2], Out[2];
    ASSERT_EQ(pipe(In), 0);
    ASSERT_EQ(pipe(Out), 0);
    const std::string Kzctl = std::string(KZ_BIN_DIR) + "/kzctl", CountText = std::to_string(Count),
                      NText = N.Dec();
    const pid_t Pid = fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
      dup2(In[0], 0);
      dup2(Out[1], 1);
      close(In[1]);
      close(Out[0]);
      execl(Kzctl.c_str(), "kzctl", "primes", "--count", CountText.c_str(), "--n", NText.c_str(), nullptr);
      _exit(127);
    }
    close(In[0]);
    close(Out[1]);
    FILE* From = fdopen(Out[0], "r");
    char Line[128] = {};
    ASSERT_NE(std::fgets(Line, sizeof Line, From), nullptr);
    ASSERT_EQ(std::string(Line).rfind("primes_id=", 0), 0u) << Line;
    const int Id = std::stoi(std::string(Line).substr(10));
    void* Addr = shmat(Id, nullptr, SHM_RDONLY);
    ASSERT_NE(Addr, reinterpret_cast<void*>(-1));
    const auto* E = static_cast<const uint32_t*>(Addr);
    EXPECT_EQ(E[1], static_cast<uint32_t>(Count));
    kz::test::Mpz P(1L);
    long Bad = 0;
    for (long k = 1; k <= Count; ++k) {
      mpz_nextprime(P, P);
      Bad += E[2 * k] != mpz_get_ui(P) || E[2 * k + 1] != mpz_fdiv_ui(NPlus1, mpz_get_ui(P));
    }
    EXPECT_EQ(Bad, 0);
    shmdt(Addr);
    close(In[1]);
    int St = 0;
    waitpid(Pid, &St, 0);
    fclose(From);
    EXPECT_TRUE(WIFEXITED(St) && WEXITSTATUS(St) == 0);
    EXPECT_FALSE(SegmentExists(std::to_string(Id)));
  }
}

// kzctl serve answers each line like the command run on its own, ends each
// answer with end=EXITCODE, and reports a bad command without stopping.
TEST(Kzctl, ServeAnswersEachLineLikeOneRun) {
  const std::string Verify = std::string(KZ_BIN_DIR) + "/verify-worker";
  const std::vector<std::string> Args = {"run",      "--extra",   "0=27",    "--extra", "1=1", "--extra", "2=1",
                                         "--extra",  "3=1",       "--extra", "4=1",     "--extra", "5=1",
                                         "--word",   "Command=3", "--",      Verify,    "{shm}"};
  std::string Run;
  for (const std::string& A : Args) Run += (Run.empty() ? "" : "\\t") + A;
  const std::string Out = kz::test::RunCommand("printf '" + Run + "\\nbogus\\n" + Run + "\\n' | " +
                                               Quote(std::string(KZ_BIN_DIR) + "/kzctl") + " serve");
  std::vector<std::string> Answers(1);
  std::istringstream In(Out);
  for (std::string L; std::getline(In, L);) {
    if (L.rfind("block_id=", 0) == 0 || L.rfind("elapsed=", 0) == 0 || L.rfind("cpu=", 0) == 0) continue;
    Answers.back() += L + "\n";
    if (L.rfind("end=", 0) == 0) Answers.emplace_back();
  }
  ASSERT_EQ(Answers.size(), 4u) << Out;
  EXPECT_EQ(Answers[0], Answers[2]);
  EXPECT_NE(Answers[0].find("status=23\n"), std::string::npos) << Answers[0];
  EXPECT_NE(Answers[0].find("end=0\n"), std::string::npos);
  EXPECT_EQ(Answers[1], "error=unknown command bogus\nend=2\n");
  const TKzResult Single = RunKzctl(Args);
  for (const char* Key : {"status", "report", "exit", "extra0"})
    EXPECT_NE(Answers[0].find(std::string(Key) + "=" + Single[Key] + "\n"), std::string::npos) << Key;
}

// --watch records the groups of progress words that Changed signals while
// the worker runs, and never the final Status as progress: a worker that
// stores its final Status right after its phase (a short job while kzctl
// waits for a processor) shows no progress at all, whatever the timing. The
// fake worker waits for kzctl where the expectation needs it.
TEST(Kzctl, WatchRecordsProgressNeverTheFinalStatus) {
  struct TCase {
    const char* Mode;
    const char* Watched;
    const char* Exit;
    const char* Status;
  };
  for (const TCase& C : {TCase{"at-once", "", "0", "0"}, TCase{"seen", "2,0,0,0", "0", "0"},
                         TCase{"killed", "2,0,0,0", "-1", "2"}}) {
    SCOPED_TRACE(C.Mode);
    const TKzResult R = RunKzctl({"run", "--watch", "--timeout", "120", "--", KZ_FAKE_WORKER, C.Mode, "{shm}"});
    EXPECT_EQ(R["timeout"], "0");
    EXPECT_EQ(R["exit"], C.Exit);
    EXPECT_EQ(R["status"], C.Status);
    EXPECT_EQ(R["watched"], C.Watched);
    EXPECT_EQ(R["watched_at"].empty(), std::string(C.Watched).empty());
  }
}

// cpu: the processor seconds of the worker as wait4 gives them, which a
// bound on a worker's work can rely on where wall time depends on the load.
TEST(Kzctl, ReportsTheWorkersCpuTime) {
  const TKzResult R = RunKzctl({"run", "--timeout", "120", "--", KZ_FAKE_WORKER, "burn", "{shm}"});
  EXPECT_EQ(R["exit"], "0");
  EXPECT_GE(std::stod(R["cpu"]), 0.3);
  EXPECT_LE(std::stod(R["cpu"]), std::stod(R["elapsed"]) + 0.05);
}

// kzctl classes lists exactly the fundamental discriminants with GP's class
// numbers and 2^(t-1) genera, t the number of prime factors of D.
// The usage goes to standard output with exit code 0 when asked for, to
// standard error with exit code 2 after a wrong command.
TEST(Kzctl, HelpPrintsTheUsage) {
  const std::string Kzctl = Quote(std::string(KZ_BIN_DIR) + "/kzctl");
  struct TCase {
    const char* Args;
    int Exit;
    bool UsageOnStdout;
  };
  for (const TCase& C : {TCase{"--help", 0, true}, TCase{"-h", 0, true}, TCase{"--bogus", 2, false}}) {
    SCOPED_TRACE(C.Args);
    FILE* P = popen((Kzctl + " " + C.Args + " 2>/dev/null </dev/null").c_str(), "r");
    ASSERT_NE(P, nullptr);
    std::string Out;
    char Buf[4096];
    for (size_t n; (n = std::fread(Buf, 1, sizeof Buf, P)) > 0;) Out.append(Buf, n);
    const int St = pclose(P);
    ASSERT_TRUE(WIFEXITED(St));
    EXPECT_EQ(WEXITSTATUS(St), C.Exit);
    EXPECT_EQ(Out.rfind("usage: kzctl run", 0) == 0, C.UsageOnStdout) << Out;
  }
}

TEST(Kzctl, ClassesMatchGp) {
  const std::string Ours = kz::test::RunCommand(Quote(std::string(KZ_BIN_DIR) + "/kzctl") + " classes 4000");
  std::string Expect;
  std::istringstream In(kz::test::RunGp(
      "for(a = 3, 4000, if(isfundamental(-a), print(a, \" \", qfbclassno(-a), \" \", 2^(omega(a) - 1))))"));
  std::istringstream Got(Ours);
  std::string Line, Want;
  long Lines = 0;
  while (std::getline(In, Want)) {
    ASSERT_TRUE(std::getline(Got, Line)) << "missing " << Want;
    std::istringstream W(Want);
    std::string A, H, G;
    W >> A >> H >> G;
    EXPECT_EQ(Line, "class_" + A + "=" + H + "," + G);
    ++Lines;
  }
  EXPECT_FALSE(std::getline(Got, Line)) << "extra " << Line;
  EXPECT_GT(Lines, 1000);
}

}  // namespace
}  // namespace kz::e2e
