// Job -3 of the curve worker end to end through the test controller: for
// each of the nine discriminants of class number one a prime N of 50 to
// 1,000 digits with 4N = T^2 + |D|V^2 and an order K*Q (Q a probable prime);
// the result curve, rebuilt from (a, b, x), is checked with PARI/GP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/arith/test_curves_support.h"
#include "tests/e2e/kzctl_runner.h"
#include "tests/support/gmp_support.h"

namespace kz::e2e {
namespace {

using curvetest::GpCurveFunctions;
using curvetest::Lines;
using curvetest::Words;

struct TInstance {
  long long AbsD;
  std::string N, K, Q, T, V;
};

class KnownDiscJobTest : public ::testing::Test {
 protected:
  TWorkDir Dir;
  std::string Worker = Dir.Worker("curve-worker");
  std::string Job = Dir.Path("job.bin");

  TKzResult Run(const TInstance& In) {
    std::vector<std::string> args = {"--code", "-3", "--absd", std::to_string(In.AbsD), "--h", "1",
                                     "--genus", "1", "--n", In.N, "--q", In.Q, "--k", In.K,
                                     "--sqrtaux", "0"};
    if (In.AbsD == 3 || In.AbsD == 4) args.insert(args.end(), {"--t", In.T, "--v", In.V});
    MakeJob(Job, args);
    return RunWorker({"--job", Job}, Worker, {Job, "{shm}"});
  }
};

// (|D|, digits) of the instances: every discriminant, sizes from 50 to
// 1,000 digits.
const std::pair<long long, int> Sizes[] = {{3, 1000}, {4, 300}, {7, 50},  {8, 120}, {11, 200},
                                           {19, 80},  {43, 150}, {67, 250}, {163, 400}};

std::vector<TInstance> MakeInstances() {
  std::string script = std::string(GpCurveFunctions) + "setrand(31);\n";
  for (const auto& [d, digits] : Sizes) {
    const int bits = (digits * 3322 + 999) / 1000;
    script += "v=cminst(" + std::to_string(-d) + "," + std::to_string(bits) + ");print(" + std::to_string(d) +
              ",\" \",v[1],\" \",v[2],\" \",v[3],\" \",v[4],\" \",v[5]);\n";
  }
  std::vector<TInstance> out;
  for (const std::string& line : Lines(test::RunGp(script))) {
    const std::vector<std::string> w = Words(line);
    if (w.size() == 6) out.push_back({std::stoll(w[0]), w[1], w[2], w[3], w[4], w[5]});
  }
  return out;
}

}  // namespace

TEST_F(KnownDiscJobTest, EveryDiscriminantGivesACurveOfOrderKQ) {
  const std::vector<TInstance> ins = MakeInstances();
  ASSERT_EQ(ins.size(), std::size(Sizes));
  std::string script = GpCurveFunctions;
  for (const TInstance& in : ins) {
    const TKzResult r = Run(in);
    ASSERT_EQ(r["exit"], "0") << "|D|=" << in.AbsD << " report " << r["report"];
    EXPECT_EQ(r["status"], "0");
    EXPECT_EQ(r["file_code"], "3");
    EXPECT_EQ(r["file_numbers"], "6");
    EXPECT_EQ(r["file_num0"], in.N);
    EXPECT_EQ(r["file_num1"], in.Q);
    EXPECT_EQ(r["file_num2"], in.K);
    script += "chk(" + in.N + "," + r["file_num3"] + "," + r["file_num4"] + "," + r["file_num5"] + "," + in.K +
              "," + in.Q + ");print(lift(Mod(-polcoeff(polclass(" + std::to_string(-in.AbsD) + "),0)," + in.N +
              ")));\n";
  }
  const std::vector<std::string> got = Lines(test::RunGp(script));
  ASSERT_EQ(got.size(), 2 * ins.size());
  for (size_t i = 0; i < ins.size(); ++i) {
    const std::vector<std::string> w = Words(got[2 * i]);
    ASSERT_EQ(w.size(), 6u) << got[2 * i];
    // On the curve, order K*Q, [K]P != O, [K*Q]P = O, and the j of D.
    EXPECT_EQ(w[0] + w[1] + w[2] + w[3], "1111") << "|D|=" << ins[i].AbsD << ": " << got[2 * i];
    EXPECT_EQ(w[4], got[2 * i + 1]) << "|D|=" << ins[i].AbsD;
  }
}

TEST_F(KnownDiscJobTest, DiscriminantOutsideTheNineAndWrongOrderFail) {
  const TInstance bad{5, "1000003", "3", "7", "0", "0"};
  TKzResult r = Run(bad);
  EXPECT_EQ(r["exit"], "255");
  EXPECT_EQ(r["status"], "-1");
  EXPECT_EQ(r["report"], "4,12,10,1");
  EXPECT_EQ(r["file_code"], "-3");  // the job file is left as it was

  // An order that neither the curve of -7 nor its twist has.
  const std::vector<std::string> w = Words(test::RunGp(std::string(GpCurveFunctions) +
                                                       "setrand(5);v=cminst(-7,200);"
                                                       "print(v[1],\" \",v[2],\" \",nextprime(v[3]+1));"));
  ASSERT_EQ(w.size(), 3u);
  r = Run({7, w[0], w[1], w[2], "0", "0"});
  EXPECT_EQ(r["exit"], "255");
  EXPECT_EQ(r["report"], "4,0,5,1");
}

}  // namespace kz::e2e
