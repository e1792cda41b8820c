// Bad and inconsistent jobs of the curve worker, one row each, run end to
// end through the test controller: each must end within its time bound with
// its exit status, Status word and error report, and none may pass as a
// success. The worker runs under kzctl's time limit, so a hang fails its row
// instead of holding the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "classpoly/galois_files.h"
#include "tests/e2e/kzctl_runner.h"

namespace kz::e2e {
namespace {

// The sanitizer trees run the worker several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr double SlowDown = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double SlowDown = 5;
#else
constexpr double SlowDown = 1;
#endif
#else
constexpr double SlowDown = 1;
#endif

// A fresh block is filled with 0xA5: an untouched report reads so.
const std::string NoReport = "-1515870811,-1515870811,-1515870811,-1515870811";

// Jobs -4 that PARI/GP made (cmgen of classpoly_job_support.h, seed 25):
// N prime with N + 1 - t = K Q for a curve of D, for |D| = 10627 (h = 9) and
// 39431 (h = 256, a key of the Galois data files). And primes N in the
// principal genus of D that are no norm of its order (so the class
// polynomial has no root modulo N), with the square roots of the prime
// discriminants: |D| = 298363 (13 * -59 * 389, h = 64) with 400 digits and
// 801883 (prime, h = 135) with 150 digits.
const char* const N10627 =
    "340459710233736974538089006792032864425897356848084985677226971";
const char* const Q10627 =
    "5002420109518755411306205010241269668863047165517062147369";
const char* const K10627 = "68059";
const char* const N39431 =
    "219080953244255979202368414253187389124786062412652748598164172372321324327633294026503472"
    "15369942429793";
const char* const Q39431 =
    "283401393411186854209540725970604657455237912821014813996729274307458763520330846627907278"
    "6419139";
const char* const K39431 = "7730412";
const char* const N298363 =
    "715454573898233799982086925141747295432278570258354867763451385929679663161403213489160598"
    "693007482814371251397267942826793602615118735765243985374715108827582641240655558184313753"
    "508649615092297993047105077609112037083325101314063630963052453579721555049480207174799236"
    "801700105601095228966098027187834210572874351067282185063487162192698031123336427773868405"
    "0138583308261875560570715983981788645893";
const char* const R298363_0 =
    "237724640465071666311105233912790912293743152960618786136379735105761150372529961788086958"
    "251950171414872178381206398397735993897534904240378746021838659016927675386389582073556991"
    "086930022743561114765562985483594044743335562254879294005116473329087552725202712597894709"
    "126049187521975977591382331769361176563752237719597426014432541953856106432565352443478522"
    "8118147147096621222762563053244375171621";
const char* const R298363_1 =
    "216139298122931510361870359845444427423761952940906590150661952517525779837580019990661871"
    "301430449750032407950188904680478877341716198969390668558918701748934924613103498046493511"
    "847876793676307528752241354709363446815292852201778828751480620255860031798399978455201821"
    "292654608139807337972271801090089152500162353163685736122332341955101705182597642421861245"
    "3138820590430719872111342693259817813749";
const char* const R298363_2 =
    "292873844474703313578251459292911954204561949453612665979973769293456731897088289859750939"
    "754472979919925107313654509250980642867388173501518083265359939683097323116596995797564775"
    "389653667747875253219007996046001565405816564857046449451658278071548814994251351858471789"
    "473263476439002052847003335716442099388172540967582825825751303854813705442874709669576869"
    "6988162841756586152277107769160657912684";
const char* const N801883 =
    "457906551384336745389914337695593330644859280049939264289801961958523752972797843802983226"
    "496449415696055488759644265659539645373892632278588521851241";
const char* const R801883_0 =
    "714110090509545712060357580132137369027686058750585646539602671494043792839144472612989550"
    "98419667492886610863675080659130188139514688992589911394062";

// The example of the report that found the job -4 with Q = 0 passing.
const char* const NExample = "35854668297361225282777495851053341804143396919180213648783";

std::vector<std::string> Job4(const std::string& AbsD, const std::string& h, const std::string& N,
                              const std::string& Q, const std::string& K) {
  return {"--code", "-4", "--absd", AbsD, "--h", h, "--n", N, "--q", Q, "--k", K, "--sqrtaux", "0"};
}

std::vector<std::string> WithRoots(std::vector<std::string> Job,
                                   const std::vector<std::pair<std::string, std::string>>& Roots) {
  Job.insert(Job.end(), {"--root-count", std::to_string(Roots.size())});
  for (size_t i = 0; i < Roots.size(); ++i) {
    Job.insert(Job.end(), {"--pdisc", std::to_string(i) + "=" + Roots[i].first});
    Job.insert(Job.end(), {"--root", std::to_string(i) + "=" + Roots[i].second});
  }
  return Job;
}

// The entry of key 39431 (h = 256) as the shipped table has it ("39431 256
// -1 128,2 6,1 8,32 31 9"), with the precision field w, as the only entry
// of the file kezlo.x11 in Dir.
void WriteEntry39431(const TWorkDir& Dir, int32_t w) {
  TGaloisEntry E{};
  E.InvariantCode = -1;
  E.Basis.Count = 2;
  E.Basis.Orders[0] = 128;
  E.Basis.Orders[1] = 2;
  E.Basis.Generators[0] = 6;
  E.Basis.Generators[1] = 1;
  E.LevelCount = 2;
  E.LevelDegrees[0] = 8;
  E.LevelDegrees[1] = 32;
  E.CoefIndexes[0] = 31;
  E.Key = 39431;
  E.PrecisionWords = w + 2;
  const std::vector<uint8_t> Image = GaloisFileImage({{39431, GaloisEntryBytes(E)}});
  // The built file is linked here: replace the link, not the file.
  const std::string Path = Dir.Path(GaloisFileName(GaloisFileNumber(256)));
  fs::remove(Path);
  ASSERT_TRUE(WriteFileBytes(Path, Image));
}

struct TBadJob {
  const char* Name;
  std::vector<std::string> Job;      // kzctl mkjob arguments
  std::vector<std::string> Options;  // kzctl run options (block words)
  std::function<void(const TWorkDir&)> Setup;  // files beside the worker
  int Exit;                          // exit status of the worker
  int64_t Status;                    // final Status
  std::string Report;                // "4,module,code,check"; NoReport for none
  int32_t Passes;                    // failed passes logged
  double Seconds;                    // wall-time bound
};

TEST(BadJobs, EndQuicklyWithTheirError) {
  const std::vector<std::pair<std::string, std::string>> Roots21823 = {{"-139", "1"}, {"157", "1"}};
  const std::vector<TBadJob> Rows = {
      // Q <= 1 or K <= 0: [Q]P = O would pass for any P.
      {"job -4, Q = 0", Job4("10627", "9", NExample, "0", "628"), {}, nullptr, 255, -1, "4,0,12,1", 0, 2},
      {"job -4, Q = 1", Job4("10627", "9", N10627, "1", K10627), {}, nullptr, 255, -1, "4,0,12,1", 0, 2},
      {"job -4, Q < 0", Job4("10627", "9", N10627, "-7", K10627), {}, nullptr, 255, -1, "4,0,12,1", 0, 2},
      {"job -4, K = 0", Job4("10627", "9", N10627, Q10627, "0"), {}, nullptr, 255, -1, "4,0,12,2", 0, 2},
      {"job -4, K < 0", Job4("10627", "9", N10627, Q10627, "-68059"), {}, nullptr, 255, -1, "4,0,12,2", 0, 2},
      {"job -3, Q = 0", {"--code", "-3", "--absd", "7", "--n", "1000003", "--q", "0", "--k", "5", "--sqrtaux", "0"},
       {}, nullptr, 255, -1, "4,0,12,1", 0, 2},
      {"job -2, Q = 1", {"--code", "-2", "--n", "1000003", "--q", "1", "--k", "1000004"},
       {}, nullptr, 255, -1, "4,0,12,1", 0, 2},
      {"job -1, K = 0", {"--code", "-1", "--n", "1000003", "--q", "166667", "--k", "0"},
       {}, nullptr, 255, -1, "4,0,12,2", 0, 2},
      // Even N and N < 5 with the job's prime-discriminant roots: the
      // halving of every genus route would never end.
      {"even N, genus route", WithRoots(Job4("21823", "66", "1000000000000000000000000000000", "3", "1"), Roots21823),
       {"--word", "UseGaloisFiles=0"}, nullptr, 255, -1, "4,0,12,3", 0, 2},
      {"even N, Z[omega] genus route",
       WithRoots(Job4("1559027", "286", "1000000000000000000000000000000", "3", "1"), {{"109", "1"}, {"-14303", "1"}}),
       {"--word", "UseGaloisFiles=0"}, nullptr, 255, -1, "4,0,12,3", 0, 2},
      {"even N, double eta genus route",
       WithRoots(Job4("52939", "56", "1000000000000000000000000000000", "3", "1"), {{"-167", "1"}, {"317", "1"}}),
       {"--word", "UseGaloisFiles=0"}, nullptr, 255, -1, "4,0,12,3", 0, 2},
      {"N = 3", WithRoots(Job4("21823", "66", "3", "3", "1"), Roots21823), {}, nullptr, 255, -1, "4,0,12,3", 0, 2},
      {"N = 0", Job4("21823", "66", "0", "3", "1"), {}, nullptr, 255, -1, "4,0,12,3", 0, 2},
      {"job -1, even N", {"--code", "-1", "--n", "1000004", "--q", "250001", "--k", "4"},
       {}, nullptr, 255, -1, "4,0,12,3", 0, 2},
      // Splits that prove nothing: K Q other than N - 1 (job -1) or N + 1
      // with K even (job -2), or Q too small for every prime of N to exceed
      // sqrt(N). Base 2 passes for 341 = 11 * 31, 561 and 1000003 * 1000033
      // with Q = lambda(N).
      {"job -1, 341 with Q = 5", {"--code", "-1", "--n", "341", "--q", "5", "--k", "68"},
       {}, nullptr, 255, -1, "4,0,12,6", 0, 2},
      {"job -1, 561 with K Q = 80", {"--code", "-1", "--n", "561", "--q", "80", "--k", "1"},
       {}, nullptr, 255, -1, "4,0,12,5", 0, 2},
      {"job -1, Q = lambda(N)", {"--code", "-1", "--n", "1000036000099", "--q", "166672333344", "--k", "1"},
       {}, nullptr, 255, -1, "4,0,12,5", 0, 2},
      {"job -2, K Q = N - 1", {"--code", "-2", "--n", "1000003", "--q", "500001", "--k", "2"},
       {}, nullptr, 255, -1, "4,0,12,5", 0, 2},
      {"job -2, K odd", {"--code", "-2", "--n", "1000003", "--q", "4", "--k", "250001"},
       {}, nullptr, 255, -1, "4,0,12,5", 0, 2},
      {"job -2, 65 with Q = 3", {"--code", "-2", "--n", "65", "--q", "3", "--k", "22"},
       {}, nullptr, 255, -1, "4,0,12,6", 0, 2},
      // PrecisionPercent is clamped to 0..1000 when it is read; the job
      // runs as with 1000 (or 0).
      {"PrecisionPercent near 2^31", Job4("10627", "9", N10627, Q10627, K10627),
       {"--word", "PrecisionPercent=2147483000", "--word", "UseGaloisFiles=0"}, nullptr, 0, 0, NoReport, 0, 5},
      {"PrecisionPercent near 2^31, data files", Job4("10627", "9", N10627, Q10627, K10627),
       {"--word", "PrecisionPercent=2147483000"}, nullptr, 0, 0, NoReport, 0, 5},
      {"PrecisionPercent -2^31", Job4("10627", "9", N10627, Q10627, K10627),
       {"--word", "PrecisionPercent=-2147483648"}, nullptr, 0, 0, NoReport, 0, 5},
      // |D| above MaxFormListAbsD.
      {"|D| = 2^62 + 3, h = 9", Job4("4611686018427387907", "9", N10627, Q10627, K10627), {}, nullptr, 255, -1,
       "4,0,12,4", 0, 2},
      {"|D| = 2^62 + 3, h = 0", Job4("4611686018427387907", "0", N10627, Q10627, K10627), {}, nullptr, 255, -1,
       "4,0,12,4", 0, 2},
      {"|D| = 10^12 + 39", Job4("1000000000039", "0", N10627, Q10627, K10627), {}, nullptr, 255, -1, "4,0,12,4", 0,
       2},
      // A damaged precision field of a data-file entry: far above the band,
      // the entry is refused and the general route finds the curve; at the
      // bottom of the band the tower at 256 bits has levels without a root
      // and ends, and the general route finds it just the same.
      {"Galois entry with w = 0xFFFF", Job4("39431", "0", N39431, Q39431, K39431), {},
       [](const TWorkDir& D) { WriteEntry39431(D, 0xFFFF); }, 0, 0, NoReport, 0, 10},
      {"Galois entry with w = 0", Job4("39431", "0", N39431, Q39431, K39431), {},
       [](const TWorkDir& D) { WriteEntry39431(D, 0); }, 0, 0, NoReport, 0, 10},
      {"Galois entry with w = 2", Job4("39431", "0", N39431, Q39431, K39431), {},
       [](const TWorkDir& D) { WriteEntry39431(D, 2); }, 0, 0, NoReport, 0, 10},
      // No root of the class polynomial modulo N: each pass ends after one
      // power of the root finder instead of 512.
      {"no root, 400 digits, h = 64",
       WithRoots(Job4("298363", "64", N298363, "7", "3"), {{"13", R298363_0}, {"-59", R298363_1}, {"389", R298363_2}}),
       {}, nullptr, 255, -1, "4,0,6,100", 4, 10},
      {"no root, 150 digits, h = 135", WithRoots(Job4("801883", "135", N801883, "7", "3"), {{"-801883", R801883_0}}),
       {}, nullptr, 255, -1, "4,0,6,100", 4, 10},
  };
  for (const TBadJob& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    TWorkDir Dir;
    const std::string Worker = Dir.Worker("curve-worker");
    // The data files the build made, beside the worker as they are shipped.
    for (int32_t k = 1; k <= GaloisFileCount; ++k) Dir.Worker(GaloisFileName(k));
    const std::string Job = Dir.Path("job.bin");
    if (Row.Setup) Row.Setup(Dir);
    MakeJob(Job, Row.Job);
    const double Bound = Row.Seconds * SlowDown;
    std::vector<std::string> Options = Row.Options;
    Options.insert(Options.end(), {"--job", Job, "--timeout", std::to_string(static_cast<int>(std::ceil(Bound)) + 1)});
    const TKzResult R = RunWorker(Options, Worker, {Job, "{shm}"});
    EXPECT_EQ(R["timeout"], "0");
    EXPECT_LT(std::stod(R["elapsed"]), Bound);
    EXPECT_EQ(R["exit"], std::to_string(Row.Exit));
    EXPECT_EQ(R["status"], std::to_string(Row.Status));
    EXPECT_EQ(R["report"], Row.Report);
    const std::string Log = Dir.HasLog() ? Dir.Log() : "";
    int32_t Passes = 0;
    for (size_t p = 0; (p = Log.find(" (Pass = ", p)) != std::string::npos; ++p) ++Passes;
    EXPECT_EQ(Passes, Row.Passes) << Log;
    if (Row.Status == 0) {
      EXPECT_EQ(R["file_code"], "4");
    }
  }
}

}  // namespace
}  // namespace kz::e2e
