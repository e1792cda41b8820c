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
#include "tests/e2e/kzctl_runner.h"
#include "tests/support/gmp_support.h"

namespace kz::e2e {
namespace {

using curvetest::Lines;
using curvetest::Words;

// The settings words of every run. The Galois tower and the modular relations
// of degree above 1 in j are not in this build; with them in, these become
// the defaults (UseGaloisFiles 1, MaxJDegree 3, AllowDoubleEtaInvariants 1).
const std::vector<std::string> JobSettings = {
    "--word", "MaxJDegree=1",    "--word", "AllowOmegaInvariants=1",     "--word",
    "PrecisionPercent=100",      "--word", "UseGaloisFiles=0",           "--word",
    "AuxValue=0",                "--word", "AllowDoubleEtaInvariants=0"};

// GP helpers.
//
// cmgen(D, bits): [N, K, Q, roots] with N prime of about that many bits, the
// norm of pi = alpha*beta + 1 in the order of discriminant D, alpha of prime
// norm Q (about bits - 8 bits) and beta small of norm K, so that
// N + 1 - trace(pi) = K*Q; roots holds square roots modulo N of the prime
// discriminants of D (pd(D)).
//
// chk(N, j, X, K, Q, P): "r on kP kqP" for the result j, X of a job: j is a
// root of P modulo N, and on the curve that (a, b, X) encodes (a = 3j(1728 -
// j), b = 2j(1728 - j)^2, f = X^3 + aX + b, the curve y^2 = x^3 + a f^2 x +
// b f^3 with the point (X f, f^2)) [K]P != O and [K*Q]P = O. With j a root of
// a class polynomial of D the curve has order N + 1 -+ t; the prime Q, far
// above 2|t|, cannot divide both, so these facts give the order K*Q without
// counting points.
const char* GpJobFunctions = R"(
pd(D) = {
  my(f = factor(-D), v = [], o, r);
  for(i = 1, #f~, my(p = f[i, 1]); if(p > 2, v = concat(v, if(p % 4 == 1, p, -p))));
  o = prod(i = 1, #v, v[i]); r = D / o;
  if(r != 1, v = concat(v, r));
  v;
}
cmgen(D, bits) = {
  my(w = quadgen(D), al, be, pi, N, Q, hb = (bits - 8) \ 2, r);
  while(1,
    al = random(2^hb) + (random(2^(hb - 4)) + 1) * w; Q = norm(al);
    if(!ispseudoprime(Q), next);
    for(t = 1, 20000,
      be = (random(81) - 40) + (random(81) - 40) * w;
      if(norm(be) == 0, next);
      pi = al * be + 1; N = norm(pi);
      if(N > Q && ispseudoprime(N),
        r = apply(p -> lift(sqrt(Mod(p, N))), pd(D));
        return([N, norm(be), Q, r]))));
}
chk(N, j, X, K, Q, P) = {
  my(a = Mod(3*j*(1728 - j), N), b = Mod(2*j*(1728 - j)^2, N), f, E, Pt);
  f = X^3 + a*X + b; E = ellinit([a*f^2, b*f^3]); Pt = [X*f, f^2];
  print(subst(P, x, Mod(j, N)) == 0, " ", ellisoncurve(E, Pt) + 0, " ",
        (ellmul(E, Pt, K) != [0]) + 0, " ", (ellmul(E, Pt, K*Q) == [0]) + 0);
}
)";

struct TInstance {
  long long AbsD;
  int32_t Digits;
  std::string N, K, Q;
  std::vector<std::string> PrimeDiscs, Roots;
};

std::vector<TInstance> MakeInstances(const std::vector<std::pair<long long, int32_t>>& Cases,
                                     int Seed) {
  std::string S = std::string(GpJobFunctions) + "default(parisizemax, 1000000000);\nsetrand(" +
                  std::to_string(Seed) + ");\n";
  for (const auto& [d, digits] : Cases) {
    const int bits = (digits * 3322 + 999) / 1000;
    S += "v=cmgen(" + std::to_string(-d) + "," + std::to_string(bits) +
         ");print(v[1],\" \",v[2],\" \",v[3]);p=pd(" + std::to_string(-d) +
         ");print(#p);for(i=1,#p,print(p[i],\" \",v[4][i]));\n";
  }
  const std::vector<std::string> L = Lines(test::RunGp(S));
  std::vector<TInstance> Out;
  size_t k = 0;
  for (const auto& [d, digits] : Cases) {
    if (k + 2 > L.size()) break;
    const std::vector<std::string> W = Words(L[k++]);
    if (W.size() != 3) break;
    TInstance In{d, digits, W[0], W[1], W[2], {}, {}};
    const size_t n = std::stoul(L[k++]);
    for (size_t i = 0; i < n && k < L.size(); ++i) {
      const std::vector<std::string> R = Words(L[k++]);
      In.PrimeDiscs.push_back(R.at(0));
      In.Roots.push_back(R.at(1));
    }
    Out.push_back(In);
  }
  return Out;
}

class ClassPolyJobTest : public ::testing::Test {
 protected:
  TWorkDir Dir;
  std::string Worker = Dir.Worker("curve-worker");
  std::string Job = Dir.Path("job.bin");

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
    std::vector<std::string> Options = JobSettings;
    Options.insert(Options.end(), {"--job", Job});
    return RunWorker(Options, Worker, {Job, "{shm}"});
  }

  // Runs every instance and checks each result with GP; Pol gives the class
  // polynomial that j must be a root of.
  void RunAndCheck(const std::vector<TInstance>& Ins, const std::function<int32_t(long long)>& H) {
    std::string S = std::string(GpJobFunctions) + "default(parisizemax, 1000000000);\n";
    for (size_t i = 0; i < Ins.size(); ++i) {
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
    ASSERT_EQ(Got.size(), Ins.size());
    for (size_t i = 0; i < Ins.size(); ++i)
      EXPECT_EQ(Got[i], "1 1 1 1") << "|D| = " << Ins[i].AbsD << ", " << Ins[i].Digits << " digits";
  }
};

const long long ClassNumber2[] = {15,  20,  24,  35,  40,  51,  52,  88,  91,
                                  115, 123, 148, 187, 232, 235, 267, 403, 427};

}  // namespace

// The table of Hilbert class polynomials: N of 100, 300 and 1,000 digits in
// turn, h given as 2 or left to the worker.
TEST_F(ClassPolyJobTest, ClassNumberTwoDiscriminants) {
  std::vector<std::pair<long long, int32_t>> Cases;
  const int32_t Sizes[] = {100, 300, 1000};
  for (size_t i = 0; i < std::size(ClassNumber2); ++i) Cases.push_back({ClassNumber2[i], Sizes[i % 3]});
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

}  // namespace kz::e2e
