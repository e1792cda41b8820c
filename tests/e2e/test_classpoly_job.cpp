// Job -4 of the curve worker end to end through the test controller: the
// eighteen discriminants of class number 2 and odd class numbers over the
// integers, N of 100, 300 and 1,000 digits, the prime-discriminant roots
// given in the job file or left to the worker, each result checked with
// PARI/GP; and the four-pass loop on a wrong class number, a class-number-one
// kernel and an order that no curve of D has.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/arith/test_curves_support.h"
#include "tests/e2e/classpoly_job_support.h"
#include "tests/e2e/kzctl_runner.h"
#include "tests/support/gmp_support.h"
#include "tests/support/test_tree.h"

namespace kz::e2e {
namespace {

using curvetest::Lines;
using curvetest::Words;

// The settings words of the runs that keep to the invariants with a relation
// of degree 1 in j (EveryModularRelation sets its own). The Galois tower is
// not in this build.
const std::vector<std::string> JobSettings = {
    "--word", "MaxJDegree=1",    "--word", "AllowOmegaInvariants=1",     "--word",
    "PrecisionPercent=100",      "--word", "UseGaloisFiles=0",           "--word",
    "AuxValue=0",                "--word", "AllowDoubleEtaInvariants=0"};

class ClassPolyJobTest : public ::testing::Test {
 protected:
  TWorkDir Dir;
  std::string Worker = Dir.Worker("curve-worker");
  std::string Job = Dir.Path("job.bin");
  std::vector<std::string> Settings = JobSettings;

  // Runs job -4; with GiveRoots the prime-discriminant roots go into the
  // job file. h and the genus count 0 leave them to the worker.
  TKzResult Run(const TInstance& In, int32_t h, bool GiveRoots, const std::string& Q = "") {
    std::vector<std::string> Args = {"--code", "-4", "--absd", std::to_string(In.AbsD), "--h",
                                     std::to_string(h), "--genus", "0", "--n", In.N, "--q",
                                     Q.empty() ? In.Q : Q, "--k", In.K, "--sqrtaux", "0"};
    if (GiveRoots) {
      Args.insert(Args.end(), {"--root-count", std::to_string(In.Roots.size())});
      for (size_t i = 0; i < In.Roots.size(); ++i) {
        Args.insert(Args.end(), {"--pdisc", std::to_string(i) + "=" + In.PrimeDiscs[i]});
        Args.insert(Args.end(), {"--root", std::to_string(i) + "=" + In.Roots[i]});
      }
    }
    MakeJob(Job, Args);
    std::vector<std::string> Options = Settings;
    Options.insert(Options.end(), {"--job", Job});
    return RunWorker(Options, Worker, {Job, "{shm}"});
  }

  // Runs every instance (the sanitizer tree a part of them) and checks each
  // result with GP; Pol gives the class polynomial that j must be a root of.
  void RunAndCheck(const std::vector<TInstance>& Ins, const std::function<int32_t(long long)>& H) {
    std::string S = std::string(GpJobFunctions) + "default(parisizemax, 1000000000);\n";
    std::vector<size_t> Ran;
    for (size_t i = 0; i < Ins.size(); ++i) {
      if (!test::InSweepPart(i, Ins.size())) continue;
      Ran.push_back(i);
      const TInstance& In = Ins[i];
      SCOPED_TRACE("|D| = " + std::to_string(In.AbsD) + ", " + std::to_string(In.Digits) +
                   " digits");
      const TKzResult R = Run(In, H(In.AbsD), i % 2 == 0);
      ASSERT_EQ(R["exit"], "0") << "report " << R["report"] << "\n" << Dir.Log();
      EXPECT_EQ(R["status"], "0");
      EXPECT_EQ(R["file_code"], "4");
      EXPECT_EQ(R["file_num0"], In.N);
      EXPECT_EQ(R["file_num1"], In.Q);
      EXPECT_EQ(R["file_num2"], In.K);
      const long long d = In.AbsD % 4 == 0 ? In.AbsD / 4 : In.AbsD;
      // The Weber codes of d = 7 (mod 8) give the j of the order of
      // conductor 2; either class polynomial names a curve of D's trace.
      std::string P = "polclass(" + std::to_string(-In.AbsD) + ")";
      if (d % 8 == 7) P += "*polclass(" + std::to_string(-4 * d) + ")";
      S += "chk(" + In.N + "," + R["file_num3"] + "," + R["file_num4"] + "," + In.K + "," + In.Q +
           "," + P + ");\n";
    }
    const std::vector<std::string> Got = Lines(test::RunGp(S));
    ASSERT_EQ(Got.size(), Ran.size());
    for (size_t k = 0; k < Ran.size(); ++k)
      EXPECT_EQ(Got[k], "1 1 1 1") << "|D| = " << Ins[Ran[k]].AbsD << ", " << Ins[Ran[k]].Digits << " digits";
  }
};

// The settings words with every route that this build has: the defaults but
// for the Galois tower.
const std::vector<std::string> RouteSettings = {
    "--word", "MaxJDegree=3",    "--word", "AllowOmegaInvariants=1",     "--word",
    "PrecisionPercent=100",      "--word", "UseGaloisFiles=0",           "--word",
    "AuxValue=0",                "--word", "AllowDoubleEtaInvariants=1"};

// The job's prime discriminants with the even one (-4, -8 or 8) first, as the
// controller lists them; or last, which no genus route can use.
std::vector<TInstance> EvenPrimeDiscFirst(std::vector<TInstance> Ins, bool First = true) {
  for (TInstance& In : Ins) {
    for (size_t i = 0; i < In.PrimeDiscs.size(); ++i) {
      const std::string& p = In.PrimeDiscs[i];
      if (p != "-4" && p != "-8" && p != "8") continue;
      const size_t To = First ? 0 : In.PrimeDiscs.size() - 1;
      std::swap(In.PrimeDiscs[i], In.PrimeDiscs[To]);
      std::swap(In.Roots[i], In.Roots[To]);
      break;
    }
  }
  return Ins;
}

const long long ClassNumber2[] = {15,  20,  24,  35,  40,  51,  52,  88,  91,
                                  115, 123, 148, 187, 232, 235, 267, 403, 427};

}  // namespace

// The table of Hilbert class polynomials: N of 100, 300 and 1,000 digits,
// h given as 2 or left to the worker.
TEST_F(ClassPolyJobTest, ClassNumberTwoDiscriminants) {
  std::vector<std::pair<long long, int32_t>> Cases;
  const int32_t Sizes[] = {100, 300, 100, 300, 100, 1000};
  for (size_t i = 0; i < std::size(ClassNumber2); ++i) Cases.push_back({ClassNumber2[i], Sizes[i % 6]});
  const std::vector<TInstance> Ins = MakeInstances(Cases, 41);
  ASSERT_EQ(Ins.size(), Cases.size());
  RunAndCheck(Ins, [](long long AbsD) { return AbsD % 2 ? 2 : 0; });
}

// Odd class numbers over the integers: the Weber codes, gamma2/32 and the eta
// quotients of prime level that the small class numbers choose, up to
// h = 105 at |D| = 1,000,003.
TEST_F(ClassPolyJobTest, OddClassNumbersOverTheIntegers) {
  const std::vector<std::pair<long long, int32_t>> Cases = {
      {23, 100},  {71, 300},   {199, 1000}, {983, 100},   {1000003, 100}, {1000003, 300},
      {47, 1000}, {59, 100},   {31, 300},   {4027, 100},  {9923, 300},    {83, 100},
      {3299, 300}, {14983, 100}};
  const std::vector<TInstance> Ins = MakeInstances(Cases, 43);
  ASSERT_EQ(Ins.size(), Cases.size());
  RunAndCheck(Ins, [](long long) { return 0; });
}

// Every modular relation in use: MaxJDegree 10 and the double eta quotients
// allowed reach each level from h = 16 on, and from h = 128 on the Z[omega]
// invariants of the codes 2p.
TEST_F(ClassPolyJobTest, EveryModularRelation) {
  Settings = {"--word", "MaxJDegree=10",        "--word", "AllowOmegaInvariants=1",
              "--word", "PrecisionPercent=100", "--word", "UseGaloisFiles=0",
              "--word", "AuxValue=0",           "--word", "AllowDoubleEtaInvariants=1"};
  // |D| and the invariant code that it chooses.
  const std::vector<std::pair<long long, int32_t>> Cases = {
      {23307, 100},  // 17   (h 24)
      {4883, 300},   // 19   (h 18)
      {19923, 100},  // 29   (h 20)
      {8587, 100},   // 31   (h 18)
      {12067, 100},  // 33, level 11 (h 18)
      {17131, 300},  // 37   (h 18)
      {69987, 100},  // 41   (h 36)
      {19651, 100},  // 43   (h 18)
      {10523, 100},  // 51, level 17 (h 18)
      {12139, 100},  // 61   (h 20)
      {9563, 100},   // 73   (h 18)
      {5539, 100},   // 87, level 29 (h 18)
      {32883, 100},  // 97   (h 24)
      {16459, 100},  // 109  (h 22)
      {14227, 100},  // 123, level 41 (h 18)
      {1571, 100},   // 35   (h 17)
      {2644, 300},   // 35   (h 18)
      {1091, 100},   // 39   (h 17)
      {519, 100},    // 39   (h 18)
      {3323, 100},   // 42   (h 17)
      {8403, 100},   // 42   (h 18)
      {2459, 100},   // 45   (h 19)
      {3651, 100},   // 45   (h 18)
      {6484, 100},   // 52   (h 18)
      {6203, 300},   // 54   (h 17)
      {8507, 100},   // 54   (h 18)
      {366683, 100}, // 38, level 19 (h 129)
      {332691, 100}, // 62, level 31 (h 128)
      {226283, 100}, // 66, level 11 (h 129)
      {371571, 100}, // 86, level 43 (h 128)
  };
  const std::vector<TInstance> Ins = MakeInstances(Cases, 53);
  ASSERT_EQ(Ins.size(), Cases.size());
  RunAndCheck(Ins, [](long long) { return 0; });
}

// The four passes: a wrong class number and a class-number-one kernel fail
// in the class-polynomial stage every time, an order that no curve of D has
// fails in the curve stage every time; one log entry per pass.
TEST_F(ClassPolyJobTest, FourFailedPasses) {
  const std::vector<TInstance> Ins = MakeInstances({{23, 100}, {7, 100}}, 47);
  ASSERT_EQ(Ins.size(), 2u);
  struct TCase {
    const TInstance& In;
    int32_t h;
    bool WrongQ;
    std::string Report, Text;
  };
  const std::vector<TCase> Cases = {
      {Ins[0], 5, false, "4,0,6,100", "Cannot J invariant"},
      {Ins[1], 1, false, "4,0,6,100", "Cannot J invariant"},
      {Ins[0], 3, true, "4,0,2,100", "Cannot find curve"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Report + " for |D| = " + std::to_string(C.In.AbsD));
    std::filesystem::remove(Dir.Path("kezlo-error.log"));
    const std::string Q = C.WrongQ ? test::RunGp("print(nextprime(" + C.In.Q + "+1))") : "";
    const TKzResult R = Run(C.In, C.h, false, Q);
    EXPECT_EQ(R["exit"], "255");
    EXPECT_EQ(R["status"], "-1");
    EXPECT_EQ(R["report"], C.Report);
    EXPECT_EQ(R["file_code"], "-4");
    const std::string Log = Dir.Log();
    for (int Pass = 1; Pass <= 4; ++Pass) {
      const std::string Entry = "HD = " + std::to_string(C.In.AbsD) + " (Pass = " +
                                std::to_string(Pass) + "): " + C.Text;
      EXPECT_NE(Log.find(Entry), std::string::npos) << Entry << "\n" << Log;
    }
    EXPECT_EQ(Log.find("(Pass = 5)"), std::string::npos);
  }
}

// The genus route of the invariants with real values (t = 2 to 4), the
// Z[omega] routes of the simple eta quotients (odd h and by
// genera) and the double eta quotients (odd h over Z, even h by genera),
// each with the invariant the default settings choose, the roots given in
// the job file (even prime discriminant first) or left to the worker.
TEST_F(ClassPolyJobTest, GenusOmegaAndDoubleEtaRoutes) {
  Settings = RouteSettings;
  const std::vector<std::pair<long long, int32_t>> Cases = {
      {56, 100},    {84, 300},    {1155, 1000},  {3315, 100},  {430963, 300}, {80819, 100},
      {83819, 300}, {2000003, 100}, {20011, 300}, {1091, 100},  {2459, 300},   {3323, 100},
      {5387, 300},  {471, 100},   {591, 300},    {2004, 100},  {2356, 300},   {2568, 1000},
      {5363, 100},  {110055, 100}};
  const std::vector<TInstance> Ins = EvenPrimeDiscFirst(MakeInstances(Cases, 53));
  ASSERT_EQ(Ins.size(), Cases.size());
  RunAndCheck(Ins, [](long long) { return 0; });
}

// Job roots that list the even prime discriminant last: no root matches the
// 2-part of the genus field, and every pass fails in the class-polynomial
// stage.
TEST_F(ClassPolyJobTest, EvenPrimeDiscriminantNotFirstFailsEveryPass) {
  Settings = RouteSettings;
  const std::vector<TInstance> Ins = EvenPrimeDiscFirst(MakeInstances({{56, 100}}, 59), false);
  ASSERT_EQ(Ins.size(), 1u);
  ASSERT_EQ(Ins[0].PrimeDiscs.back(), "8");
  std::filesystem::remove(Dir.Path("kezlo-error.log"));
  const TKzResult R = Run(Ins[0], 4, true);
  EXPECT_EQ(R["exit"], "255");
  EXPECT_EQ(R["report"], "4,0,6,100");
  const std::string Log = Dir.Log();
  for (int Pass = 1; Pass <= 4; ++Pass)
    EXPECT_NE(Log.find("HD = 56 (Pass = " + std::to_string(Pass) + "): Cannot J invariant"),
              std::string::npos)
        << Log;
}

}  // namespace kz::e2e
