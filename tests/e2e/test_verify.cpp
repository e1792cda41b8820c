// The step-verification worker run through the test controller: every step
// of PARI/GP certificates (curve given by (A, B) and by j), N-1 and N+1 steps
// from known splits, one broken step per status code, the command check and
// the start-up failures. The step fixtures come from
// tests/fixtures/verify/make-fixtures.gp.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "curveworker/shared/shared_block.h"
#include "tests/e2e/kzctl_runner.h"
#include "tests/support/gmp_support.h"
#include "tests/support/test_tree.h"
#include "tests/verifyworker/bound_oracle.h"

namespace kz::e2e {
namespace {

using test::Mpz;

const std::string FixtureDir = std::string(KZ_SOURCE_DIR) + "/tests/fixtures/verify/";

std::vector<std::vector<std::string>> ReadFixture(const std::string& Name) {
  std::ifstream F(FixtureDir + Name);
  EXPECT_TRUE(F.good()) << "missing fixture " << Name;
  std::vector<std::vector<std::string>> Rows;
  for (std::string Line; std::getline(F, Line);) {
    std::istringstream S(Line);
    std::vector<std::string> Row;
    for (std::string W; S >> W;) Row.push_back(W);
    if (!Row.empty()) Rows.push_back(Row);
  }
  return Rows;
}

// A curve step: y^2 = x^3 + A x + B over Z/N, order K Q, a point of
// abscissa X.
struct TCurveStep {
  Mpz N, K, Q, A, B, X;
};

// The steps of a primecert certificate: N t s a4 x y per line.
std::vector<TCurveStep> CertSteps(const std::string& Name) {
  std::vector<TCurveStep> Steps;
  for (const auto& Row : ReadFixture(Name)) {
    TCurveStep S;
    Mpz t(Row[1].c_str()), y(Row[5].c_str()), m;
    mpz_set_str(S.N, Row[0].c_str(), 10);
    mpz_set_str(S.K, Row[2].c_str(), 10);
    mpz_set_str(S.A, Row[3].c_str(), 10);
    mpz_set_str(S.X, Row[4].c_str(), 10);
    // q = (N + 1 - t) / s, b = y^2 - x^3 - a4 x mod N.
    mpz_add_ui(m, S.N, 1);
    mpz_sub(m, m, t);
    EXPECT_TRUE(mpz_divisible_p(m, S.K));
    mpz_divexact(S.Q, m, S.K);
    Mpz x3;
    mpz_mul(S.B, y, y);
    mpz_pow_ui(x3, S.X, 3);
    mpz_sub(S.B, S.B, x3);
    mpz_submul(S.B, S.A, S.X);
    mpz_mod(S.B, S.B, S.N);
    Steps.push_back(S);
  }
  return Steps;
}

class VerifyWorkerTest : public ::testing::Test {
 protected:
  TWorkDir Dir;
  std::string Worker = Dir.Worker("verify-worker");

  TKzResult Run(int64_t Command, const std::vector<std::string>& Numbers,
                std::vector<std::string> Options = {}) {
    Options.push_back("--word");
    Options.push_back("Command=" + std::to_string(Command));
    for (size_t i = 0; i < Numbers.size(); ++i) {
      Options.push_back("--extra");
      Options.push_back(std::to_string(i) + "=" + Numbers[i]);
    }
    return RunWorker(Options, Worker, {"{shm}"});
  }

  TKzResult RunCurve(const TCurveStep& S) {
    return Run(3, {S.N.Dec(), S.K.Dec(), S.Q.Dec(), S.A.Dec(), S.B.Dec(), S.X.Dec()});
  }

  // A step that holds: exit 0, Status 0, and nothing but Status written.
  static void ExpectHolds(const TKzResult& R, const std::string& What) {
    EXPECT_EQ(R["exit"], "0") << What;
    EXPECT_EQ(R["status"], "0") << What << " report " << R["report"];
    EXPECT_EQ(R["block_changed_bytes"], "8") << What;
  }
  // A failed condition: its code in Status, the report (5, 0, 0, 0), 255.
  static void ExpectFails(const TKzResult& R, int Code, const std::string& What) {
    EXPECT_EQ(R["exit"], "255") << What;
    EXPECT_EQ(R["status"], std::to_string(Code)) << What << " report " << R["report"];
    EXPECT_EQ(R["report"], "5,0,0,0") << What;
  }
};

// Every step in the Release tree; the sanitizer tree takes a part of each
// certificate's steps, its first (largest N) and last among them.
TEST_F(VerifyWorkerTest, EveryPrimecertStepHoldsAsCurveByCoefficients) {
  for (const char* Name : {"cert-100.txt", "cert-200.txt", "cert-300.txt", "cert-500.txt", "cert-1000.txt"}) {
    const std::vector<TCurveStep> Steps = CertSteps(Name);
    ASSERT_FALSE(Steps.empty()) << Name;
    for (size_t i = 0; i < Steps.size(); ++i)
      if (test::InSweepPart(i, Steps.size()))
        ExpectHolds(RunCurve(Steps[i]), std::string(Name) + " step " + std::to_string(i));
  }
}

// Command 4 builds A = 3J(1728 - J), B = 2J(1728 - J)^2, which is the
// certificate's curve scaled by u = B A0 / (A B0) (or its twist); the
// abscissa u X0 puts the point on the scaled curve.
TEST_F(VerifyWorkerTest, CertificateStepsHoldAsCurveByJ) {
  int Checked = 0;
  for (const char* Name : {"cert-200.txt", "cert-300.txt"}) {
    const std::vector<TCurveStep> Steps = CertSteps(Name);
    for (size_t i = 0; i < Steps.size(); ++i) {
      const TCurveStep& S = Steps[i];
      if (!test::InSweepPart(i, Steps.size())) continue;
      if (mpz_sgn(S.A.z) == 0 || mpz_sgn(S.B.z) == 0) continue;  // j = 0 or 1728
      Mpz a3, b2, Den, J, Inv, A, B, t, u, X;
      mpz_powm_ui(a3, S.A, 3, S.N);
      mpz_mul_ui(a3, a3, 4);
      mpz_powm_ui(b2, S.B, 2, S.N);
      mpz_mul_ui(b2, b2, 27);
      mpz_add(Den, a3, b2);
      ASSERT_NE(mpz_invert(Inv, Den, S.N), 0);
      mpz_mul_ui(J, a3, 1728);
      mpz_mul(J, J, Inv);
      mpz_mod(J, J, S.N);
      mpz_ui_sub(t, 1728, J);
      mpz_mul(A, J, t);
      mpz_mul_ui(A, A, 3);
      mpz_mod(A, A, S.N);
      mpz_mul(B, J, t);
      mpz_mul(B, B, t);
      mpz_mul_ui(B, B, 2);
      mpz_mod(B, B, S.N);
      mpz_mul(u, B, S.A);
      mpz_mul(t, A, S.B);
      ASSERT_NE(mpz_invert(t, t, S.N), 0);
      mpz_mul(u, u, t);
      mpz_mod(u, u, S.N);
      mpz_mul(X, u, S.X);
      mpz_mod(X, X, S.N);
      ExpectHolds(Run(4, {S.N.Dec(), S.K.Dec(), S.Q.Dec(), J.Dec(), X.Dec()}), "j step of " + S.N.Dec());
      ++Checked;
    }
  }
  EXPECT_GT(Checked, 0);
}

// N-1 and N+1 steps of 100 to 1,950 digits (the largest go through the
// Barrett cache), and the prepared failures of the split fixture.
TEST_F(VerifyWorkerTest, StepsFromKnownSplits) {
  for (const auto& Row : ReadFixture("splits.txt")) {
    const std::vector<std::string> Numbers(Row.begin() + 1, Row.end());
    const std::string What = "kind " + Row[0] + " of " + std::to_string(Row[1].size()) + " digits";
    if (Row[0] == "1")
      ExpectHolds(Run(1, Numbers), What);
    else if (Row[0] == "2")
      ExpectHolds(Run(2, Numbers), What);
    else if (Row[0] == "15")
      ExpectFails(Run(2, Numbers), 15, What);
    else if (Row[0] == "c") {
      // The factor p of N shows in the Z of [K]P; the scalar multiplication
      // refuses a final Z that shares a factor with N before the check
      // could, so the run ends with its error instead of status 28.
      const TKzResult R = Run(3, Numbers);
      EXPECT_EQ(R["exit"], "255") << What;
      EXPECT_EQ(R["status"], "-1") << What;
      EXPECT_EQ(R["report"], "5,12,3,3") << What;
    }
  }
}

// One step broken in exactly one way per status code.
TEST_F(VerifyWorkerTest, EachBrokenStepReportsItsCode) {
  const std::vector<TCurveStep> Steps = CertSteps("cert-100.txt");
  const TCurveStep& C = Steps[0];
  std::vector<std::string> NMinus1, NPlus1;
  for (const auto& Row : ReadFixture("splits.txt")) {
    if (Row[0] == "1" && NMinus1.empty()) NMinus1.assign(Row.begin() + 1, Row.end());
    if (Row[0] == "2" && NPlus1.empty()) NPlus1.assign(Row.begin() + 1, Row.end());
  }
  ASSERT_EQ(NMinus1.size(), 4u);
  ASSERT_EQ(NPlus1.size(), 4u);
  const auto Dec = [](const Mpz& z) { return z.Dec(); };
  const auto Curve = [&](const TCurveStep& S) {
    return std::vector<std::string>{Dec(S.N), Dec(S.K), Dec(S.Q), Dec(S.A), Dec(S.B), Dec(S.X)};
  };

  struct TCase {
    const char* What;
    int64_t Command;
    std::vector<std::string> Numbers;
    int Code;
  };
  std::vector<TCase> Cases;

  // N-1: a = 1 makes a^K - 1 = 0; Q + 2 makes a^(K(Q+2)) = a^(2K) != 1.
  {
    auto V = NMinus1;
    V[3] = "1";
    Cases.push_back({"a = 1", 1, V, 7});
    Mpz Q(NMinus1[2].c_str());
    mpz_add_ui(Q, Q, 2);
    V = NMinus1;
    V[2] = Q.Dec();
    Cases.push_back({"Q + 2", 1, V, 8});
  }
  // N+1: a square discriminant; K = N + 1 makes V_(K/2) = 0; a composite N
  // passing both Lucas conditions with V_(K/2) = V_1 non-zero but sharing a
  // factor with N (65 = 5 * 13, P = 10; 77 = 7 * 11, P = 7, Q = -2).
  {
    auto V = NPlus1;
    V[2] = "3";
    V[3] = "2";
    Cases.push_back({"P^2 - 4Q = 1", 2, V, 13});
    Mpz K(NPlus1[0].c_str());
    mpz_add_ui(K, K, 1);
    V = NPlus1;
    V[1] = K.Dec();
    Cases.push_back({"K = N + 1", 2, V, 16});
    Cases.push_back({"65 with V_1 = 10", 2, {"65", "2", "10", "3"}, 16});
    Cases.push_back({"77 with V_1 = 7", 2, {"77", "2", "7", "-2"}, 16});
  }
  // Curve steps.
  {
    for (const char* N : {"27", "1", "3", "-7"}) {
      TCurveStep S = C;
      mpz_set_str(S.N, N, 10);
      Cases.push_back({"N not usable", 3, Curve(S), 23});
    }
    TCurveStep S = C;
    mpz_mul_ui(S.N, S.N, 2);
    Cases.push_back({"N even", 3, Curve(S), 23});
    S = C;
    S.Q = test::ExactCurveBound(C.N);
    Cases.push_back({"Q at the bound", 3, Curve(S), 24});
    Cases.push_back({"Q at the bound, by j", 4, {Dec(S.N), Dec(S.K), Dec(S.Q), "5", "1"}, 24});
    mpz_add_ui(S.Q, S.Q, 1);
    Cases.push_back({"Q one above the bound", 3, Curve(S), 29});
    S = C;
    mpz_set_ui(S.A, 0);
    mpz_set_ui(S.B, 0);
    Cases.push_back({"A = B = 0", 3, Curve(S), 25});
    // B := -1 - A - ... so that X = 1 is a root of x^3 + A x + B.
    S = C;
    mpz_set_ui(S.X, 1);
    mpz_set_ui(S.A, 5);
    mpz_sub_ui(S.B, S.N, 6);
    Cases.push_back({"d = 0", 3, Curve(S), 26});
    S = C;
    mpz_mul(S.K, S.K, S.Q);
    Cases.push_back({"K = the whole order", 3, Curve(S), 27});
    S = C;
    mpz_nextprime(S.Q, S.Q);
    Cases.push_back({"Q not the order of [K]P", 3, Curve(S), 29});
    // j = 0: A = B = 0 without a singularity test; on the cusp every
    // finite point has order N, so [Q][K]P stays finite.
    Cases.push_back({"J = 0", 4, {Dec(C.N), Dec(C.K), Dec(C.Q), "0", "1"}, 29});
  }

  for (const TCase& T : Cases) ExpectFails(Run(T.Command, T.Numbers), T.Code, T.What);
}

// The bound in 320-bit floats falls below the true bound for large N; the
// check decides exactly, so Q equal to the true bound is still refused.
TEST_F(VerifyWorkerTest, BoundIsExactForLargeN) {
  const std::vector<TCurveStep> Steps = CertSteps("cert-1000.txt");
  TCurveStep S = Steps[0];
  S.Q = test::ExactCurveBound(S.N);
  ExpectFails(RunCurve(S), 24, "Q at the bound of a 1000-digit N");
  // N = 25 passes the first test (and then fails elsewhere).
  TCurveStep Small = Steps.back();
  mpz_set_ui(Small.N, 25);
  mpz_set_ui(Small.Q, 11);
  const TKzResult R = RunCurve(Small);
  EXPECT_NE(R["status"], "23");
  EXPECT_NE(R["status"], "24");
}

TEST_F(VerifyWorkerTest, CommandOutsideOneToFourIsAnError) {
  for (int64_t Command : {0, 5, -1}) {
    const TKzResult R = Run(Command, {"1000003"});
    EXPECT_EQ(R["exit"], "255");
    EXPECT_EQ(R["status"], "-1");
    EXPECT_EQ(R["report"], "5,0,0,1");
    EXPECT_FALSE(Dir.HasLog());
  }
}

TEST_F(VerifyWorkerTest, MalformedSlotIsRejected) {
  const std::string CountOffset = std::to_string(offsetof(TSharedBlock, ExtraNumbers[1].Count));
  const TKzResult R = Run(1, {"1000003", "2", "3", "2"}, {"--raw", CountOffset + "=3000"});
  EXPECT_EQ(R["exit"], "255");
  EXPECT_EQ(R["status"], "-1");
  EXPECT_EQ(R["report"], "5,0,11,1");
}

TEST_F(VerifyWorkerTest, StartupFailuresWriteNothing) {
  const std::vector<std::vector<std::string>> ArgSets = {{}, {"{shm}", "extra"}, {"{badshm}"}};
  for (const auto& Args : ArgSets) {
    const TKzResult R = RunWorker({"--word", "Command=1"}, Worker, Args);
    EXPECT_EQ(R["exit"], "255");
    EXPECT_EQ(R["block_untouched"], "1");
  }
  // A non-numeric identifier is the conversion error: logged, nothing
  // written to the (unattached) block.
  const TKzResult R = RunWorker({}, Worker, {"12x"});
  EXPECT_EQ(R["exit"], "255");
  EXPECT_EQ(R["block_untouched"], "1");
  EXPECT_NE(Dir.Log().find("'12x' is not a valid integer value"), std::string::npos);
}

}  // namespace
}  // namespace kz::e2e
