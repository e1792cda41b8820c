// Job -4 with the default settings (UseGaloisFiles on) and the data files
// the build made, beside a linked worker: keys from the committed table that
// cover every file present, each genus count, one to three generators, every
// level count, wide entries and every invariant family; each result is a
// root of the Hilbert class polynomial modulo N on a curve of order K*Q.
// Without the files every pass fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "classpoly/class_number.h"
#include "classpoly/galois_band.h"
#include "classpoly/galois_files.h"
#include "classpoly/galois_pays.h"
#include "classpoly/kz64_bigfloats.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/e2e/classpoly_job_support.h"
#include "tests/e2e/kzctl_runner.h"
#include "tests/support/test_tree.h"
#include "tools/galois/galois_table.h"

namespace kz::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> DefaultSettings = {
    "--word", "MaxJDegree=3",   "--word", "AllowOmegaInvariants=1",  "--word", "PrecisionPercent=100",
    "--word", "UseGaloisFiles=1", "--word", "AuxValue=0", "--word", "AllowDoubleEtaInvariants=1"};

int32_t Family(int32_t Code) {
  if (Code < 0) return 0;
  if (Code == 2) return 1;
  return IsTwoPrimeInvariant(Code) ? 3 : 2;
}

// The smallest of 100, 300 and 1,000 digits at which the worker takes the
// key's tower (the towers of f = 8 pay only for large N), 0 when none.
int32_t TowerDigits(const TGaloisTableLine& L) {
  const int32_t f = GenusCount(DiscFromSquarefree(static_cast<uint64_t>(L.d)));
  const int32_t Height = GaloisHeightBits(L.d, L.h, L.Entry.InvariantCode);
  for (const int32_t Digits : {100, 300, 1000})
    if (GaloisTowerPaysFor(L.Entry, L.h, f, Height, Digits * 3322 / 1000)) return Digits;
  return 0;
}

// Entries of the table, chosen greedily until every file number, genus
// count, generator count, level count, family and wide flag present in the
// table is taken once: first among the keys whose tower the worker takes at
// one of those sizes, so that each trait is descended in a job where it can
// be, then among the rest.
std::vector<TGaloisTableLine> Cover() {
  std::vector<TGaloisTableLine> Lines;
  std::string Error;
  EXPECT_TRUE(ReadGaloisTable(std::string(KZ_SOURCE_DIR) + "/tools/galois/galois-table.txt", Lines, Error));
  auto Traits = [](const TGaloisTableLine& L) {
    const TGaloisEntry& E = L.Entry;
    bool Wide = false;
    for (int32_t i = 0; i < E.Basis.Count; ++i) Wide |= E.Basis.Orders[i] > 255 || E.Basis.Generators[i] > 255;
    const uint64_t AbsD = DiscFromSquarefree(static_cast<uint64_t>(L.d));
    return std::vector<std::string>{"k" + std::to_string(GaloisFileNumber(L.h)),
                                    "f" + std::to_string(GenusCount(AbsD)),
                                    "g" + std::to_string(E.Basis.Count), "L" + std::to_string(E.LevelCount),
                                    "c" + std::to_string(Family(E.InvariantCode)), Wide ? "wide" : "narrow"};
  };
  std::set<std::string> Seen;
  std::vector<TGaloisTableLine> Picked;
  // Small keys first: the GP checks stay quick.
  for (const bool Taken : {true, false})
    for (const TGaloisTableLine& L : Lines) {
      const std::vector<std::string> T = Traits(L);
      if (std::all_of(T.begin(), T.end(), [&](const std::string& t) { return Seen.count(t) != 0; })) continue;
      if (Taken && TowerDigits(L) == 0) continue;
      Seen.insert(T.begin(), T.end());
      Picked.push_back(L);
    }
  return Picked;
}

TEST(GaloisJob, DefaultSettingsUseTheDataFiles) {
  BigIntUnitInit();
  GlobalsUnitInit();
  BigFloatUnitInit();
  SetDefaultSettings();
  const std::vector<TGaloisTableLine> Keys = Cover();
  ASSERT_GE(Keys.size(), 4u);
  // Each key at a size where its tower is taken (in the Release tree: the
  // sanitizer tree's jobs are of at most 100 digits).
  std::vector<std::pair<long long, int32_t>> Cases;
  for (size_t i = 0; i < Keys.size(); ++i)
    Cases.push_back({static_cast<long long>(DiscFromSquarefree(static_cast<uint64_t>(Keys[i].d))),
                     std::max(i % 3 == 2 ? 300 : 100, TowerDigits(Keys[i]))});
  const std::vector<TInstance> Ins = MakeInstances(Cases, 53);
  ASSERT_EQ(Ins.size(), Cases.size());

  TWorkDir Dir;
  const std::string Worker = Dir.Worker("curve-worker");
  for (int32_t k = 1; k <= GaloisFileCount; ++k) Dir.Worker(GaloisFileName(k));
  const std::string Job = Dir.Path("job.bin");
  auto Run = [&](const TInstance& In) {
    MakeJob(Job, {"--code", "-4", "--absd", std::to_string(In.AbsD), "--h", "0", "--genus", "0", "--n", In.N,
                  "--q", In.Q, "--k", In.K, "--sqrtaux", "0"});
    std::vector<std::string> Options = DefaultSettings;
    Options.insert(Options.end(), {"--job", Job});
    return RunWorker(Options, Worker, {Job, "{shm}"});
  };

  // The sanitizer tree runs a part of the keys, the first among them.
  std::string S = std::string(GpJobFunctions) + "default(parisizemax, 1000000000);\n";
  std::vector<size_t> Ran;
  for (size_t i = 0; i < Ins.size(); ++i) {
    if (!test::InSweepPart(i, Ins.size())) continue;
    Ran.push_back(i);
    const TInstance& In = Ins[i];
    SCOPED_TRACE("|D| = " + std::to_string(In.AbsD));
    const TKzResult R = Run(In);
    ASSERT_EQ(R["exit"], "0") << "report " << R["report"] << "\n" << Dir.Log();
    const long long d = In.AbsD % 4 == 0 ? In.AbsD / 4 : In.AbsD;
    std::string P = "polclass(" + std::to_string(-In.AbsD) + ")";
    if (d % 8 == 7) P += "*polclass(" + std::to_string(-4 * d) + ")";
    S += "chk(" + In.N + "," + R["file_num3"] + "," + R["file_num4"] + "," + In.K + "," + In.Q + "," + P + ");\n";
  }
  const std::vector<std::string> Got = Lines(test::RunGp(S));
  ASSERT_EQ(Got.size(), Ran.size());
  for (size_t k = 0; k < Ran.size(); ++k)
    EXPECT_EQ(Got[k], "1 1 1 1") << FormatGaloisLine(Keys[Ran[k]]);

  // The files are read: without the one of the first key every pass fails.
  fs::remove(Dir.Path(GaloisFileName(GaloisFileNumber(Keys[0].h))));
  const TKzResult R = Run(Ins[0]);
  EXPECT_EQ(R["exit"], "255");
  EXPECT_EQ(R["report"], "4,0,6,100");
}

// Damaged lines of the table as the only entry of their file beside the
// worker; each job must still succeed, by the general route, within its
// bound (run under kzctl's time limit). A tower built at too low a
// precision (80696 with w lowered from 163 to 63 words: its levels of
// degree 2, 3 and 7 are solved by closed formulas whose root is not
// checked, so its descent passes) gives a root of no curve; it is taken in
// the first pass only, where the rule takes it, and the second pass takes
// the general route (before: all four passes took it, (0, 2, 100)). An
// entry whose shape does not fit h (87215 with the coefficient indexes
// 10,10 made 10,19; 39431 with orders (0, 2), levels (16, 16) and index 255)
// is refused by galois-convert and passed over by the reader (before: every
// pass raised, (0, 6, 100)).
TEST(GaloisJob, DamagedEntriesGiveWayToTheGeneralRoute) {
  BigIntUnitInit();
  GlobalsUnitInit();
  BigFloatUnitInit();
  SetDefaultSettings();
  const struct {
    long long AbsD;
    int32_t Digits, Seed;
    const char* Line;
    bool Converts;
    double Seconds;  // wall-time bound of the job
  } Cases[] = {
      {80696, 900, 7023, "20174 168 -2 42,2,2 10,1,2 2,2,2,7,3 1,1,6,2 63", true, 120},
      {87215, 100, 11, "87215 242 -1 242 2 2,11,11 10,19 51", false, 60},
      {39431, 100, 12, "39431 256 -1 0,2 6,1 16,16 255 9", false, 60},
  };
  std::string S = std::string(GpJobFunctions) + "default(parisizemax, 1000000000);\n";
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Line);
    TGaloisTableLine L;
    std::string Error;
    ASSERT_TRUE(ParseGaloisLine(C.Line, L, Error)) << Error;
    TWorkDir Dir;
    // galois-convert takes the line or refuses it with the reader's check.
    const std::string Table = Dir.Path("table.txt");
    {
      std::ofstream Out(Table);
      Out << C.Line << "\n";
    }
    const std::string Convert =
        test::RunCommand(std::string(KZ_BIN_DIR) + "/galois-convert " + Table + " " + Dir.Path("") + " 2>&1; echo $?");
    EXPECT_EQ(Convert.substr(Convert.rfind('\n') + 1), C.Converts ? "0" : "1") << Convert;
    if (!C.Converts) {
      EXPECT_NE(Convert.find("do not fit h"), std::string::npos) << Convert;
    }
    ASSERT_TRUE(WriteFileBytes(Dir.Path(GaloisFileName(GaloisFileNumber(L.h))),
                               GaloisFileImage({{static_cast<int32_t>(L.d), GaloisEntryBytes(L.Entry)}})));

    const std::vector<TInstance> Ins = MakeInstances({{C.AbsD, C.Digits}}, C.Seed);
    ASSERT_EQ(Ins.size(), 1u);
    const TInstance& In = Ins[0];
    const std::string Worker = Dir.Worker("curve-worker");
    const std::string Job = Dir.Path("job.bin");
    MakeJob(Job, {"--code", "-4", "--absd", std::to_string(In.AbsD), "--h", "0", "--genus", "0", "--n", In.N,
                  "--q", In.Q, "--k", In.K, "--sqrtaux", "0"});
    std::vector<std::string> Options = DefaultSettings;
    Options.insert(Options.end(), {"--job", Job, "--timeout", std::to_string(static_cast<int>(C.Seconds) + 1)});
    const TKzResult R = RunWorker(Options, Worker, {Job, "{shm}"});
    ASSERT_EQ(R["exit"], "0") << "report " << R["report"] << "\n" << Dir.Log();
    EXPECT_EQ(R["timeout"], "0");
    EXPECT_LT(std::stod(R["elapsed"]), C.Seconds);
    // Where the rule takes the damaged tower, its pass fails and only that
    // one; elsewhere the first pass takes the general route.
    const int32_t f = GenusCount(static_cast<uint64_t>(C.AbsD));
    test::TestBigInt N(In.N.c_str());
    const bool Takes = C.Converts && GaloisTowerPaysFor(L.Entry, L.h, f, GaloisHeightBits(L.d, L.h, L.Entry.InvariantCode),
                                                        BigIntBitLength(N));
    EXPECT_TRUE(Takes || test::SanitizerTree || !C.Converts);
    const std::string Log = Dir.Log();
    int32_t FailedPasses = 0;
    for (size_t At = Log.find("(Pass = "); At != std::string::npos; At = Log.find("(Pass = ", At + 1)) ++FailedPasses;
    EXPECT_EQ(FailedPasses, Takes ? 1 : 0) << Log;
    if (Takes) {
      EXPECT_NE(Log.find("HD = " + std::to_string(C.AbsD) + " (Pass = 1): Cannot find curve"), std::string::npos)
          << Log;
    }
    const long long d = In.AbsD % 4 == 0 ? In.AbsD / 4 : In.AbsD;
    std::string P = "polclass(" + std::to_string(-In.AbsD) + ")";
    if (d % 8 == 7) P += "*polclass(" + std::to_string(-4 * d) + ")";
    S += "chk(" + In.N + "," + R["file_num3"] + "," + R["file_num4"] + "," + In.K + "," + In.Q + "," + P + ");\n";
  }
  const std::vector<std::string> Got = Lines(test::RunGp(S));
  EXPECT_EQ(Got, std::vector<std::string>(std::size(Cases), "1 1 1 1"));
}

}  // namespace
}  // namespace kz::e2e
