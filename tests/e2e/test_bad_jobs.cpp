// Bad and inconsistent jobs of the curve worker and bad tasks of the order
// worker, one row each, run end to end through the test controller: each
// must end within its bound of the worker's CPU time (which the machine's
// load leaves alone) with its exit status, Status word and error report, and
// none may pass as a success. The worker runs under kzctl's time limit, a
// generous multiple of the bound in wall time, so a hang fails its row
// instead of holding the test.
#include <gmp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classpoly/class_number.h"
#include "classpoly/galois_files.h"
#include "tests/e2e/kzctl_runner.h"
#include "tests/support/gmp_support.h"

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

// A job -3 of |D| = 3 whose T and V belong to no representation 4N = T^2 +
// 3V^2 (the report that found the twist search running its whole budget).
const char* const NTwist =
    "137991122484894856605106822895933053727401910110162229285190555028093955378056871684391599903070793";
const char* const QTwist =
    "137991122484894856605106822895933053727401910110161884931561707729605772657845670111030869356432057";
const char* const TTwist = "4039261131794867456114533742594748282314636505591";
const char* const VTwist = "88347030163146020827536918153213378757579791676477";

std::vector<std::string> Job3(const std::string& AbsD, const std::string& T, const std::string& V) {
  return {"--code", "-3", "--absd", AbsD, "--n", NTwist, "--q", QTwist, "--k", "1", "--sqrtaux", "0",
          "--t", T, "--v", V};
}

// Job -3 of |D| = 3 or 4 for 4N = T^2 + |D| V^2, with the curve order N + 1
// - T as K Q, K = 1.
std::vector<std::string> TraceJob3(unsigned long AbsD, const test::Mpz& N, const test::Mpz& T, const test::Mpz& V) {
  test::Mpz Q;
  mpz_add_ui(Q.z, N.z, 1);
  mpz_sub(Q.z, Q.z, T.z);
  return {"--code", "-3", "--absd", std::to_string(AbsD), "--n", N.Dec(), "--q", Q.Dec(), "--k", "1",
          "--sqrtaux", "0", "--t", T.Dec(), "--v", V.Dec()};
}

// Job -3 of |D| = 3 or 4 on a composite N: 4N = T^2 + |D| V^2 for T and V
// of Bits bits drawn from Seed (T = V mod 2 for |D| = 3, T even for 4), N
// odd and prime to 3, with the curve order N + 1 - T as K Q, K = 1. The
// relation holds, so only the test of N itself can refuse the job.
std::vector<std::string> CompositeJob3(unsigned long AbsD, mp_bitcnt_t Bits, unsigned long Seed) {
  gmp_randstate_t State;
  gmp_randinit_default(State);
  gmp_randseed_ui(State, Seed);
  test::Mpz T, V, N, Q;
  for (;;) {
    mpz_urandomb(T.z, State, Bits);
    mpz_urandomb(V.z, State, Bits);
    if (AbsD == 4) mpz_clrbit(T.z, 0);
    if (mpz_odd_p(T.z) != mpz_odd_p(V.z) && AbsD == 3) continue;
    mpz_mul(N.z, V.z, V.z);
    mpz_mul_ui(N.z, N.z, AbsD);
    mpz_addmul(N.z, T.z, T.z);
    mpz_tdiv_q_2exp(N.z, N.z, 2);
    if (mpz_odd_p(N.z) && !mpz_divisible_ui_p(N.z, 3) && mpz_probab_prime_p(N.z, 25) == 0) break;
  }
  gmp_randclear(State);
  return TraceJob3(AbsD, N, T, V);
}

// n passes the strong test to base 2.
bool StrongBaseTwo(const test::Mpz& n) {
  test::Mpz nm1, d, a(2L);
  mpz_sub_ui(nm1.z, n.z, 1);
  const mp_bitcnt_t s = mpz_scan1(nm1.z, 0);
  mpz_tdiv_q_2exp(d.z, nm1.z, s);
  mpz_powm(a.z, a.z, d.z, n.z);
  if (mpz_cmp_ui(a.z, 1) == 0 || mpz_cmp(a.z, nm1.z) == 0) return true;
  for (mp_bitcnt_t r = 1; r < s; ++r) {
    mpz_powm_ui(a.z, a.z, 2, n.z);
    if (mpz_cmp(a.z, nm1.z) == 0) return true;
  }
  return false;
}

// N = p (2p - 1) of 299 digits, a strong pseudoprime to base 2: with p = 1
// mod 12 and 2p - 1 prime, 2 is a square modulo 2p - 1 (= 1 mod 8) and N - 1
// = (2p + 1)(p - 1), so N is a Fermat pseudoprime to base 2, and this p (the
// first of PARI/GP's search from random(10^150) after setrand(1)) makes it
// a strong one. Both primes are 1 mod 3 and 1 mod 4, norms in Z[omega] and
// Z[i]: the product of their representations (qfbcornacchia) gives 4N =
// T^2 + |D| V^2 for |D| = 3 and 4.
const char* const PseudoprimeP =
    "851483542778376910722314812823075333487388785160313507458254355184643641686420822951096899"
    "20198594294531622997586605752208504665548248851947209451737";

// Job -3 on a strong pseudoprime N to base 2, checked here: a row whose N
// failed the test to base 2 would pass without the Lucas test.
std::vector<std::string> PseudoprimeJob3(unsigned long AbsD, const test::Mpz& N, const test::Mpz& T,
                                         const test::Mpz& V) {
  EXPECT_TRUE(StrongBaseTwo(N)) << N.Dec();
  EXPECT_EQ(mpz_probab_prime_p(N.z, 25), 0) << N.Dec();
  return TraceJob3(AbsD, N, T, V);
}

// Job -3 on N = p (2p - 1) for |D| = 3 or 4.
std::vector<std::string> PseudoprimeJob3(unsigned long AbsD) {
  const std::string Script =
      std::string("p = ") + PseudoprimeP + "; q = 2*p - 1; " +
      (AbsD == 3 ? "a = qfbcornacchia(3, 4*p); b = qfbcornacchia(3, 4*q);"
                   " T = (a[1]*b[1] - 3*a[2]*b[2])/2; V = (a[1]*b[2] + a[2]*b[1])/2;"
                 : "a = qfbcornacchia(1, p); b = qfbcornacchia(1, q);"
                   " T = 2*(a[1]*b[1] - a[2]*b[2]); V = a[1]*b[2] + a[2]*b[1];") +
      " print(p*q); print(T); print(V)";
  std::istringstream Out(test::RunGp(Script));
  std::string NText, TText, VText;
  Out >> NText >> TText >> VText;
  return PseudoprimeJob3(AbsD, test::Mpz(NText.c_str()), test::Mpz(TText.c_str()), test::Mpz(VText.c_str()));
}

// Job -3 of |D| = 7 on 15841 = 7 * 31 * 73, a strong pseudoprime to base 2
// whose search for a Lucas discriminant meets D = 7, a factor of it.
std::vector<std::string> SharedFactorJob3() {
  const test::Mpz N("15841");
  EXPECT_TRUE(StrongBaseTwo(N));
  return {"--code", "-3", "--absd", "7", "--n", N.Dec(), "--q", "15859", "--k", "1", "--sqrtaux", "0"};
}

// 2^57600 + 1 in decimal.
std::string TwoToThe57600PlusOne() {
  test::Mpz x;
  mpz_ui_pow_ui(x, 2, 57600);
  mpz_add_ui(x, x, 1);
  return x.Dec();
}

// Replaces the file at Path by a FIFO that no one writes.
void MakeFifo(const std::string& Path) {
  fs::remove(Path);
  ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0) << Path;
}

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
  std::function<void(const TWorkDir&)> Setup;  // files beside the worker, after the job file
  int Exit;                          // exit status of the worker
  int64_t Status;                    // final Status
  std::string Report;                // "4,module,code,check"; NoReport for none
  int32_t Passes;                    // failed passes logged
  double Seconds;                    // bound of the worker's CPU time
  int FileSizeLimit = 0;             // ulimit -f of the worker (the shell's blocks); 0 none
};

// kzctl's time limit of a row (wall time, the hang guard): a multiple of its
// CPU-time bound that a loaded machine does not reach.
constexpr double HangGuardFactor = 3;
constexpr double MinHangGuard = 60;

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
       {}, nullptr, 255, -1, "4,0,12,7", 0, 2},
      {"job -1, 561 with K Q = 80", {"--code", "-1", "--n", "561", "--q", "80", "--k", "1"},
       {}, nullptr, 255, -1, "4,0,12,6", 0, 2},
      {"job -1, Q = lambda(N)", {"--code", "-1", "--n", "1000036000099", "--q", "166672333344", "--k", "1"},
       {}, nullptr, 255, -1, "4,0,12,6", 0, 2},
      {"job -2, K Q = N - 1", {"--code", "-2", "--n", "1000003", "--q", "500001", "--k", "2"},
       {}, nullptr, 255, -1, "4,0,12,6", 0, 2},
      {"job -2, K odd", {"--code", "-2", "--n", "1000003", "--q", "4", "--k", "250001"},
       {}, nullptr, 255, -1, "4,0,12,6", 0, 2},
      {"job -2, 65 with Q = 3", {"--code", "-2", "--n", "65", "--q", "3", "--k", "22"},
       {}, nullptr, 255, -1, "4,0,12,7", 0, 2},
      // PrecisionPercent is clamped to 0..1000 when it is read; the job
      // runs as with 1000 (or 0).
      {"PrecisionPercent near 2^31", Job4("10627", "9", N10627, Q10627, K10627),
       {"--word", "PrecisionPercent=2147483000", "--word", "UseGaloisFiles=0"}, nullptr, 0, 0, NoReport, 0, 5},
      {"PrecisionPercent near 2^31, data files", Job4("10627", "9", N10627, Q10627, K10627),
       {"--word", "PrecisionPercent=2147483000"}, nullptr, 0, 0, NoReport, 0, 5},
      {"PrecisionPercent -2^31", Job4("10627", "9", N10627, Q10627, K10627),
       {"--word", "PrecisionPercent=-2147483648"}, nullptr, 0, 0, NoReport, 0, 5},
      // |D| above MaxJobAbsD.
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
      // power of the root finder instead of 512. The power is nearly all of
      // a pass: the 150-digit row took 7.9 s of CPU time in all on a machine
      // loaded 2.5 times over (4.5 s of wall time on an idle one), and 512
      // powers a pass would take about 500 times that.
      {"no root, 400 digits, h = 64",
       WithRoots(Job4("298363", "64", N298363, "7", "3"), {{"13", R298363_0}, {"-59", R298363_1}, {"389", R298363_2}}),
       {}, nullptr, 255, -1, "4,0,6,100", 4, 30},
      {"no root, 150 digits, h = 135", WithRoots(Job4("801883", "135", N801883, "7", "3"), {{"-801883", R801883_0}}),
       {}, nullptr, 255, -1, "4,0,6,100", 4, 30},
      // Job -3 of |D| = 3 or 4 with T and V of no representation of 4N:
      // refused where the job is read, not after the twist search's budget.
      {"job -3, |D| = 3, T and V of another N", Job3("3", TTwist, VTwist), {}, nullptr, 255, -1, "4,0,12,5", 0, 2},
      {"job -3, |D| = 4, T and V of another N", Job3("4", TTwist, VTwist), {}, nullptr, 255, -1, "4,0,12,5", 0, 2},
      // 4N = T^2 + 3V^2 for T = 20516...367, V = 6609...631: T + 2 misses.
      {"job -3, |D| = 3, T + 2 of a representation",
       Job3("3", "20516326658750134212250064156282909317880975487369", "6609206467018512411961541244626587532139960736631"),
       {}, nullptr, 255, -1, "4,0,12,5", 0, 2},
      // Job -3 on a composite N whose T and V fit it: refused by the strong
      // test to base 2 where the job is read, not after the twist search's
      // budget of 100,000 powers (42 s at 300 digits, minutes at 1,000).
      {"job -3, |D| = 3, composite N of 300 digits", CompositeJob3(3, 500, 42), {}, nullptr, 255, -1, "4,0,12,8", 0,
       2},
      {"job -3, |D| = 4, composite N of 1,000 digits", CompositeJob3(4, 1660, 43), {}, nullptr, 255, -1, "4,0,12,8",
       0, 2},
      // Strong pseudoprimes to base 2 pass that test and are refused by the
      // Lucas test after it. Past the test to base 2 alone they went on to
      // the twist search and the point test, which 8321 = 53 * 157 with
      // Q = 8192 passed (Status 0).
      {"job -3, |D| = 3, strong pseudoprime of 299 digits", PseudoprimeJob3(3), {}, nullptr, 255, -1, "4,0,12,8", 0,
       2},
      {"job -3, |D| = 4, strong pseudoprime of 299 digits", PseudoprimeJob3(4), {}, nullptr, 255, -1, "4,0,12,8", 0,
       2},
      {"job -3, |D| = 4, 8321", PseudoprimeJob3(4, test::Mpz("8321"), test::Mpz("130"), test::Mpz("64")), {},
       nullptr, 255, -1, "4,0,12,8", 0, 2},
      {"job -3, |D| = 7, 15841, a factor met as a Lucas discriminant", SharedFactorJob3(), {}, nullptr, 255, -1,
       "4,0,12,8", 0, 2},
      // A FIFO is opened without waiting for a writer and refused as no
      // regular file: as the job file by the job reader, as a data file by
      // the data-file reader (every pass fails as with a missing file), as
      // the error log by the log (its entries are lost).
      {"job file is a FIFO", Job4("10627", "9", N10627, Q10627, K10627), {},
       [](const TWorkDir& D) { MakeFifo(D.Path("job.bin")); }, 255, -1, "4,0,7,1", 0, 2},
      {"kezlo.x11 is a FIFO", Job4("39431", "0", N39431, Q39431, K39431), {},
       [](const TWorkDir& D) { MakeFifo(D.Path(GaloisFileName(GaloisFileNumber(256)))); }, 255, -1, "4,0,6,100", 4,
       10},
      {"kezlo.x11 and the error log are FIFOs", Job4("39431", "0", N39431, Q39431, K39431), {},
       [](const TWorkDir& D) {
         MakeFifo(D.Path(GaloisFileName(GaloisFileNumber(256))));
         MakeFifo(D.Path("kezlo-error.log"));
       },
       255, -1, "4,0,6,100", 0, 10},
      // A result larger than the file-size limit: the write fails with an
      // error instead of SIGXFSZ, the temporary file goes and the job file
      // stays.
      {"result beyond the file-size limit",
       {"--code", "-5", "--absd", "7", "--n", TwoToThe57600PlusOne(), "--q", "3", "--k", "5", "--sqrtaux", "0"}, {},
       nullptr, 255, -1, "4,0,10,3", 0,
       2, 4},
  };
  for (const TBadJob& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    TWorkDir Dir;
    const std::string Worker = Dir.Worker("curve-worker");
    // The data files the build made, beside the worker as they are shipped.
    for (int32_t k = 1; k <= GaloisFileCount; ++k) Dir.Worker(GaloisFileName(k));
    const std::string Job = Dir.Path("job.bin");
    MakeJob(Job, Row.Job);
    if (Row.Setup) Row.Setup(Dir);
    const bool JobIsFile = fs::is_regular_file(Job);
    const std::string JobBytes = JobIsFile ? TWorkDir::ReadText(Job) : "";
    const double Bound = Row.Seconds * SlowDown;
    const double Guard = std::max(MinHangGuard, HangGuardFactor * Bound);
    std::vector<std::string> Options = Row.Options;
    // kzctl shows the job file after the run; a FIFO it would wait on.
    if (JobIsFile) Options.insert(Options.end(), {"--job", Job});
    Options.insert(Options.end(), {"--timeout", std::to_string(static_cast<int>(std::ceil(Guard)))});
    std::string Program = Worker;
    std::vector<std::string> Args = {Job, "{shm}"};
    if (Row.FileSizeLimit > 0) {
      Program = "/bin/sh";
      Args.insert(Args.begin(), {"-c", "ulimit -f " + std::to_string(Row.FileSizeLimit) + " && exec \"$0\" \"$@\"", Worker});
    }
    const TKzResult R = RunWorker(Options, Program, Args);
    EXPECT_EQ(R["timeout"], "0");
    EXPECT_LT(std::stod(R["cpu"]), Bound) << "elapsed " << R["elapsed"] << " s";
    EXPECT_EQ(R["exit"], std::to_string(Row.Exit));
    EXPECT_EQ(R["status"], std::to_string(Row.Status));
    EXPECT_EQ(R["report"], Row.Report);
    const std::string Log = Dir.HasLog() ? Dir.Log() : "";
    int32_t Passes = 0;
    for (size_t p = 0; (p = Log.find(" (Pass = ", p)) != std::string::npos; ++p) ++Passes;
    EXPECT_EQ(Passes, Row.Passes) << Log;
    if (Row.Status == 0) {
      EXPECT_EQ(R["file_code"], "4");
    } else {
      // A failed job leaves the job file as it was and no temporary file.
      if (JobIsFile) {
        EXPECT_EQ(TWorkDir::ReadText(Job), JobBytes);
      }
      for (const auto& E : fs::directory_iterator(Dir.Dir)) {
        EXPECT_NE(E.path().extension(), ".tmp") << E.path();
      }
    }
  }
}

// Bad tasks of the order worker, one row each, the same way: each must end
// within its time bound with its exit status, Status and report; the rows
// that pass show the result words at the edge of what is refused.
struct TBadTask {
  const char* Name;
  std::vector<std::string> Options;  // kzctl run options (block words, table)
  std::vector<std::string> Args;     // the worker's arguments
  int Exit;
  int64_t Status;
  std::string Report;                // "3,module,code,check"; NoReport for none
  std::map<std::string, std::string> Words;  // more of kzctl's output: result words, stage_info
  double Seconds;                    // wall-time bound
};

// The CM task of the report that found the class number running for 803 s
// at |D| = 2^61 - 1 (N + 1 - 24 is 6 times a prime inside the gain window;
// no roots pending), with the |D| given.
std::vector<std::string> CMTask(const std::string& AbsD) {
  return {"--word", "Mode=" + AbsD, "--number", "0=1267650600228229401496703217737", "--number", "1=24",
          "--number", "2=4", "--number", "3=5", "--number", "4=0", "--number", "5=0", "--word", "ResultA=100",
          "--word", "ResultB=1", "--pdr-count", "0", "--pdr-pending", "0", "--primes", "300"};
}

// The task of a report in which the record [-936319, 1] of the prime
// |D| = 936319 passed with the genus count 2: N + 1 (T = V = 0, given) is
// split, and Discs are given with the root of -936319 modulo N and a root
// 1 for any other entry.
std::vector<std::string> Task936319(const std::vector<std::string>& Discs) {
  std::vector<std::string> R = {"--word", "Mode=936319", "--number",
                                "0=9046112439289086241951125532786653109142923597573554121", "--number", "1=0",
                                "--number", "2=0", "--number", "3=1099511627776", "--number",
                                "4=6015351174882173491125446973", "--number", "5=0", "--word", "ResultA=120",
                                "--word", "ResultB=4", "--pdr-pending", "0", "--pdr-count",
                                std::to_string(Discs.size()), "--primes", "300"};
  for (size_t i = 0; i < Discs.size(); ++i)
    R.insert(R.end(), {"--pdr-disc", std::to_string(i) + "=" + Discs[i], "--extra",
                       std::to_string(i) + "=" +
                           (i == 0 ? "4235104979058561712673564660567841635711272768689942536" : "1")});
  return R;
}

// The block itself as the prime table: entries 2 to 11 hold the prime 3 when
// the table is checked, and the worker's StageInfo := 0 makes entry 4 the
// prime 0.
std::vector<std::string> BlockAsTable() {
  std::vector<std::string> R = {"--raw", "0=47244640256"};
  for (int Offset = 16; Offset <= 88; Offset += 8) R.insert(R.end(), {"--raw", std::to_string(Offset) + "=3"});
  const std::vector<std::string> Task = CMTask("7");
  R.insert(R.end(), Task.begin(), Task.end() - 2);  // no table of its own
  return R;
}

TEST(BadJobs, OrderTasksEndQuicklyWithTheirError) {
  const std::vector<std::string> Table = {"{shm}", "{primes}"};
  // Pending roots of -7 and 10000000033 (both squares modulo N): computed
  // and stored before the |D| of their product is refused.
  std::vector<std::string> Pending = CMTask("70000000231");
  Pending.insert(Pending.end(), {"--pdr-count", "2", "--pdr-pending", "3", "--pdr-disc", "0=-7", "--pdr-disc",
                                 "1=10000000033", "--extra", "0=0", "--extra", "1=0"});
  // Pending roots of 13 and 17 (squares modulo N), whose product 221 is 1
  // mod 4.
  std::vector<std::string> PendingNoDisc = CMTask("221");
  PendingNoDisc.insert(PendingNoDisc.end(), {"--pdr-count", "2", "--pdr-pending", "3", "--pdr-disc", "0=13",
                                             "--pdr-disc", "1=17", "--extra", "0=0", "--extra", "1=0"});
  // Pending roots of -4 and -7 (squares modulo N) as the controller's runs
  // that only collect roots send them, with |D| the magnitude of their
  // product 28, whose sign is wrong: -28 is a discriminant, but not theirs.
  std::vector<std::string> PendingOtherDisc = CMTask("28");
  PendingOtherDisc.insert(PendingOtherDisc.end(), {"--pdr-count", "2", "--pdr-pending", "3", "--pdr-disc", "0=-4",
                                                   "--pdr-disc", "1=-7", "--extra", "0=0", "--extra", "1=0"});
  // Pending roots of -4 and 8 (squares modulo N, which is 1 mod 8), as a
  // run that only collects roots may send them: their product -32 is a
  // discriminant, but not a fundamental one, and they are not its prime
  // discriminants.
  std::vector<std::string> PendingTwoEven = CMTask("32");
  PendingTwoEven.insert(PendingTwoEven.end(), {"--pdr-count", "2", "--pdr-pending", "3", "--pdr-disc", "0=-4",
                                               "--pdr-disc", "1=8", "--extra", "0=0", "--extra", "1=0"});
  // Given T, V and roots of the prime discriminants Discs of -|D|.
  const auto GivenDiscs = [](const std::string& AbsD, const std::vector<std::string>& Discs) {
    std::vector<std::string> R = CMTask(AbsD);
    R.insert(R.end(), {"--pdr-count", std::to_string(Discs.size()), "--pdr-pending", "0"});
    for (size_t i = 0; i < Discs.size(); ++i)
      R.insert(R.end(), {"--pdr-disc", std::to_string(i) + "=" + Discs[i], "--extra", std::to_string(i) + "=5"});
    return R;
  };
  // h and 2^(omega - 1) from PARI/GP's qfbclassno and factor.
  const std::vector<TBadTask> Rows = {
      {"|D| = 2^61 - 1", CMTask("2305843009213693951"), Table, 255, -1, "3,0,13,1", {{"stage_info", "0"}}, 2},
      {"|D| = 2^62", CMTask("4611686018427387904"), Table, 255, -1, "3,0,13,1", {}, 2},
      {"|D| = MaxJobAbsD + 1", CMTask(std::to_string(MaxJobAbsD + 1)), Table, 255, -1, "3,0,13,1", {}, 2},
      {"|D| = 7 * 10000000033, roots pending", Pending, Table, 255, -1, "3,0,13,1", {{"stage_info", "1"}}, 2},
      {"|D| = 9999999995, the largest fundamental one up to MaxJobAbsD", CMTask("9999999995"), Table, 0, 0, NoReport,
       {{"result_a", "38272"}, {"result_b", "4"}}, 5},
      {"|D| = 65539 * 65557, above 2^32", CMTask("4296540223"), Table, 0, 0, NoReport,
       {{"result_a", "37422"}, {"result_b", "2"}}, 5},
      // -|D| is no discriminant when |D| is 1 or 2 mod 4: refused before any
      // sieve, after pending roots are stored (13 * 17 = 221).
      {"|D| = 5, no discriminant", CMTask("5"), Table, 255, -1, "3,0,13,3", {{"stage_info", "0"}}, 2},
      {"|D| = 6, no discriminant", CMTask("6"), Table, 255, -1, "3,0,13,3", {}, 2},
      {"|D| = 13 * 17, roots pending", PendingNoDisc, Table, 255, -1, "3,0,13,3", {{"stage_info", "1"}}, 2},
      // Prime discriminants that do not multiply to -|D|: refused at the
      // same point, before their roots give the trace of another order.
      {"|D| = 28 for -4 * -7, roots pending", PendingOtherDisc, Table, 255, -1, "3,0,13,4", {{"stage_info", "1"}}, 2},
      {"|D| = 7 for -11, roots given", GivenDiscs("7", {"-11"}), Table, 255, -1, "3,0,13,4", {{"stage_info", "0"}}, 2},
      // 3 * 6148914691236517203 is 2^64 - 7 and wraps to -7 in 64 bits.
      {"|D| = 7 for a product that wraps to -7", GivenDiscs("7", {"3", "6148914691236517203"}), Table, 255, -1,
       "3,0,13,4", {{"stage_info", "0"}}, 2},
      // Entries that multiply to -|D| but are not its prime discriminants:
      // refused at the same point, before their count gives a wrong number
      // of genera. -936319 (a prime, one genus) with an entry 1 gave Status 0
      // and ResultB 2; alone it still gives h = 741 and one genus.
      {"|D| = 936319 for -936319 * 1", Task936319({"-936319", "1"}), Table, 255, -1, "3,0,13,5",
       {{"stage_info", "0"}}, 2},
      {"|D| = 936319 for -936319", Task936319({"-936319"}), Table, 0, 0, NoReport,
       {{"result_a", "741"}, {"result_b", "1"}}, 5},
      {"|D| = 231 for the composite 21 and -11", GivenDiscs("231", {"21", "-11"}), Table, 255, -1, "3,0,13,5", {}, 2},
      {"|D| = 8 for 8 * -1", GivenDiscs("8", {"8", "-1"}), Table, 255, -1, "3,0,13,5", {}, 2},
      {"|D| = 35 for the wrong signs -5 and 7", GivenDiscs("35", {"-5", "7"}), Table, 255, -1, "3,0,13,5", {}, 2},
      {"|D| = 63 for -3 twice and -7", GivenDiscs("63", {"-3", "-3", "-7"}), Table, 255, -1, "3,0,13,5", {}, 2},
      {"|D| = 32 for -4 * 8, roots pending", PendingTwoEven, Table, 255, -1, "3,0,13,5", {{"stage_info", "1"}}, 2},
      // A discriminant that is not fundamental has no class number from the
      // series (it gave 2 for |D| = 28, h = 1, and 110450 for 9999999999,
      // h = 110464): both words say 0.
      {"|D| = 28, not fundamental", CMTask("28"), Table, 0, 0, NoReport, {{"result_a", "0"}, {"result_b", "0"}}, 5},
      {"|D| = 9999999999, not fundamental", CMTask("9999999999"), Table, 0, 0, NoReport,
       {{"result_a", "0"}, {"result_b", "0"}}, 5},
      {"the block as the prime table", BlockAsTable(), {"{shm}", "{shm}"}, 255, -65539, "3,0,0,0", {}, 2},
  };
  for (const TBadTask& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    TWorkDir Dir;
    const std::string Worker = Dir.Worker("order-worker");
    const double Bound = Row.Seconds * SlowDown;
    std::vector<std::string> Options = Row.Options;
    Options.insert(Options.end(), {"--timeout", std::to_string(static_cast<int>(std::ceil(Bound)) + 1)});
    const TKzResult R = RunWorker(Options, Worker, Row.Args);
    EXPECT_EQ(R["timeout"], "0");
    EXPECT_LT(std::stod(R["elapsed"]), Bound);
    EXPECT_EQ(R["exit"], std::to_string(Row.Exit));
    EXPECT_EQ(R["status"], std::to_string(Row.Status));
    EXPECT_EQ(R["report"], Row.Report);
    for (const auto& [Key, Value] : Row.Words) EXPECT_EQ(R[Key], Value) << Key;
    // A task that reached StageInfo 1 has stored its roots, whatever
    // followed: each squares to its discriminant modulo N.
    if (R["stage_info"] == "1") {
      const test::Mpz N(R["number0"].c_str());
      for (int i = 0; i < std::stoi(R["pdr_count"]); ++i) {
        const test::Mpz Root(R["extra" + std::to_string(i)].c_str());
        const test::Mpz Disc(static_cast<long>(std::stoll(R["pdr_disc" + std::to_string(i)])));
        test::Mpz Check;
        mpz_mul(Check.z, Root.z, Root.z);
        mpz_sub(Check.z, Check.z, Disc.z);
        EXPECT_NE(mpz_divisible_p(Check.z, N.z), 0) << "root " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kz::e2e
