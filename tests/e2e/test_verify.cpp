// The step-verification worker run through the test controller: every step
// of PARI/GP certificates (curve given by (A, B) and by j), N-1 and N+1 steps
// from known splits, one broken step per status code, the command check and
// the start-up failures. The step fixtures come from
// tests/fixtures/verify/make-fixtures.gp.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arith/thresholds.h"
#include "curveworker/shared/shared_block.h"
#include "tests/e2e/kzctl_runner.h"
#include "tests/support/curve_forgeries.h"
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

  // N-1: a = 1 makes a^K - 1 = 0; Q + 2 is no split of N - 1; 15 = 3 * 5
  // with N - 1 = 1 * 14 has 2^14 = 4 mod 15.
  {
    auto V = NMinus1;
    V[3] = "1";
    Cases.push_back({"a = 1", 1, V, 7});
    Cases.push_back({"15 with base 2", 1, {"15", "1", "14", "2"}, 8});
    Mpz Q(NMinus1[2].c_str());
    mpz_add_ui(Q, Q, 2);
    V = NMinus1;
    V[2] = Q.Dec();
    Cases.push_back({"Q + 2", 1, V, 10});
    // (Q + 1)^2 > N at its edge: 21 = 5 * 4 + 1 with 25 > 21 goes on (2^20 =
    // 4 mod 21); 25 = 6 * 4 + 1 with 25 = N does not.
    Cases.push_back({"(Q + 1)^2 = 25 > 21", 1, {"21", "5", "4", "2"}, 8});
    Cases.push_back({"(Q + 1)^2 = 25 = N", 1, {"25", "6", "4", "2"}, 11});
    for (const char* N : {"4", "3", "1", "0", "-7", "1000004"})
      Cases.push_back({"N even or below 5", 1, {N, "1", "2", "2"}, 9});
    Cases.push_back({"K = 0", 1, {"1000003", "0", "0", "2"}, 10});
    Cases.push_back({"K and Q negative", 1, {"1000003", "-2", "-500001", "2"}, 10});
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
    Cases.push_back({"K = N + 1", 2, V, 18});
    Cases.push_back({"65 with V_1 = 10", 2, {"65", "2", "10", "3"}, 16});
    Cases.push_back({"77 with V_1 = 7", 2, {"77", "2", "7", "-2"}, 16});
    for (const char* N : {"2", "3", "-5", "1000002"})
      Cases.push_back({"N even or below 5", 2, {N, "2", "3", "2"}, 9});
    for (const char* K : {"0", "1", "-2", "3", "6"})
      Cases.push_back({"K odd, below 2 or not dividing N + 1", 2, {"1000003", K, "3", "2"}, 17});
    // (q - 1)^2 > N: 9 + 1 = 2 * 5 with 16 > 9 goes on (and 9 has no
    // discriminant of Jacobi symbol -1); 5 + 1 = 2 * 3 with 4 <= 5 and
    // 119 + 1 = 12 * 10 with 81 <= 119 do not.
    Cases.push_back({"(q - 1)^2 = 16 > 9", 2, {"9", "2", "3", "1"}, 13});
    Cases.push_back({"(q - 1)^2 = 4 <= 5", 2, {"5", "2", "3", "1"}, 18});
    Cases.push_back({"(q - 1)^2 = 81 <= 119", 2, {"119", "12", "3", "2"}, 18});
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
    // J = 0 and 1728 give A = B = 0: the cusp, whose finite points have
    // order N. Modulo a factor of N only it is the same (121 = 11^2 with J =
    // 11 + 1728; 1003 = 17 * 59 with J = 17).
    Cases.push_back({"J = 0", 4, {Dec(C.N), Dec(C.K), Dec(C.Q), "0", "1"}, 25});
    Cases.push_back({"J = 1728", 4, {Dec(C.N), Dec(C.K), Dec(C.Q), "1728", "1"}, 25});
    Cases.push_back({"J = 0 modulo 17 | 1003", 4, {"1003", "1", "1000", "17", "1"}, 25});
    // 4A^3 + 27B^2 and d = X^3 + AX + B sharing a factor with N but not 0
    // modulo N: 35 = 5 * 7, A = 5, B = 0 (4A^3 = 500 = 0 mod 5); d = 5 for
    // A = 1, B = 3, X = 1.
    Cases.push_back({"4A^3 + 27B^2 shares 5 with 35", 3, {"35", "1", "1000", "5", "0", "1"}, 25});
    Cases.push_back({"d shares 5 with 35", 3, {"35", "1", "1000", "1", "3", "1"}, 26});
  }

  for (const TCase& T : Cases) {
    const TKzResult R = Run(T.Command, T.Numbers, {"--timeout", "30"});
    EXPECT_EQ(R["timeout"], "0") << T.What;
    ExpectFails(R, T.Code, T.What);
  }
}

// Steps of composite N that a black-box trial found passing (Status 0),
// with what each ends with now. Curve steps: N = 83 r, 37 r and 227 r with
// a point whose multiples by Q meet the point at infinity modulo the small
// factor alone; the factor surfaces in the scalar multiplication. N-1 and
// N+1 steps whose Q (q = (N + 1) / K) is too small to prove anything.
TEST_F(VerifyWorkerTest, ForgedStepsOfCompositeNFail) {
  struct TCase {
    const char* What;
    int64_t Command;
    std::vector<std::string> Numbers;
    std::string Status, Report;
  };
  const std::string N83 = "112833012376601862707", Q83 = "1359433883797917761", A83 = "37178806861531470239",
                    B83 = "48752439985629159383", X83 = "10944270460289806799";
  std::vector<TCase> Cases = {
      {"4 limbs, 37 r, K = 12", 3,
       {"63687943029800638449455542598818663004724092340017323453449607", "12",
        "1721295757562179417552852502670956136892977104274316373856481",
        "1721295757562179417552852502670774675803353847027495228471611",
        "8813982949973094260696808323058924870359114818911750587321765",
        "38330904264292196834811586581694671648059924668850738174632841"},
       "-1", "5,12,3,3"},
      {"by J, 227 r, K = 6", 4,
       {"326634817454019906103", "6", "1438919899136762951", "91316363527773168630", "302089258278503943056"},
       "-1", "5,12,3,3"},
      {"341 = 11 * 31, Q = 5", 1, {"341", "68", "5", "2"}, "11", "5,0,0,0"},
      {"Q = 0", 1, {"1000000016000000063", "5", "0", "2"}, "10", "5,0,0,0"},
      {"65 = 5 * 13, K = 22", 2, {"65", "22", "3", "3"}, "18", "5,0,0,0"},
  };
  for (const char* K : {"1", "2", "4", "12", "1000"})
    Cases.push_back({"83 r", 3, {N83, K, Q83, A83, B83, X83}, "-1", "5,12,3,3"});
  for (const TCase& T : Cases) {
    const TKzResult R = Run(T.Command, T.Numbers, {"--timeout", "30"});
    EXPECT_EQ(R["timeout"], "0") << T.What;
    EXPECT_EQ(R["exit"], "255") << T.What;
    EXPECT_EQ(R["status"], T.Status) << T.What << " K " << T.Numbers[1];
    EXPECT_EQ(R["report"], T.Report) << T.What << " K " << T.Numbers[1];
  }
}

// The generator's forgeries (tests/support/curve_forgeries.gp): composite N
// of 1 to 9 limbs, plain and Montgomery residues, K = 1 and K > 1, both
// commands; each must end with the factor error of the multiplication by Q.
TEST_F(VerifyWorkerTest, GeneratedForgeriesFail) {
  const std::vector<test::TCurveForgery> Rows = test::CurveForgeries(20261217);
  ASSERT_EQ(Rows.size(), 20u);
  std::set<std::string> Seen;
  for (const test::TCurveForgery& F : Rows) {
    const std::string What = "command " + std::to_string(F.Command) + ", " + std::to_string(F.Limbs) +
                             " limbs, K = " + F.K + ", N = " + F.N;
    Seen.insert("limbs " + std::to_string(F.Limbs));
    Seen.insert(F.Limbs >= CurveMontgomeryMinLimbs ? "Montgomery" : "plain");
    Seen.insert(F.K == "1" ? "K = 1" : "K > 1");
    Seen.insert("check " + std::to_string(F.Check));
    const std::vector<std::string> Numbers =
        F.Command == 3 ? std::vector<std::string>{F.N, F.K, F.Q, F.C1, F.C2, F.X}
                       : std::vector<std::string>{F.N, F.K, F.Q, F.C1, F.X};
    const TKzResult R = Run(F.Command, Numbers, {"--timeout", "30"});
    EXPECT_EQ(R["timeout"], "0") << What;
    EXPECT_EQ(R["exit"], "255") << What;
    EXPECT_EQ(R["status"], "-1") << What;
    EXPECT_EQ(R["report"], "5,12,3," + std::to_string(F.Check)) << What;
  }
  for (int32_t l = 1; l <= 9; ++l) EXPECT_TRUE(Seen.count("limbs " + std::to_string(l))) << l << " limbs";
  for (const char* Kind : {"Montgomery", "plain", "K = 1", "K > 1", "check 3", "check 4"})
    EXPECT_TRUE(Seen.count(Kind)) << Kind;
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
