// The one-step demo tools/prove-step: for its default N and for primes whose
// step takes each route (N-1, N+1, the curves of D = -3 and -19), the three
// workers prove the step and the verify worker accepts it.
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/gmp_support.h"

namespace {

std::string Demo(const std::string& Args) {
  return kz::test::RunCommand("python3 " + std::string(KZ_SOURCE_DIR) + "/tools/prove-step --bin " +
                              std::string(KZ_BIN_DIR) + " " + Args + " 2>&1");
}

// 10^299 + Offset.
std::string Prime300(unsigned long Offset) {
  kz::test::Mpz P;
  mpz_ui_pow_ui(P, 10, 299);
  mpz_add_ui(P, P, Offset);
  return P.Dec();
}

TEST(ProveStepDemo, DefaultPrimeIsProvedOneStep) {
  const std::string Out = Demo("");
  EXPECT_NE(Out.find("(1000 digits)"), std::string::npos) << Out;
  EXPECT_NE(Out.find("Step: curve step (ECPP, D = -4)"), std::string::npos) << Out;
  EXPECT_NE(Out.find("Next prime to prove: q = "), std::string::npos) << Out;
  for (const char* W : {"order-worker:", "curve-worker:", "verify-worker:"})
    EXPECT_NE(Out.find(W), std::string::npos) << Out;
  EXPECT_NE(Out.find("VERDICT: step verified"), std::string::npos) << Out;
}

TEST(ProveStepDemo, EveryRouteEndsVerified) {
  struct TCase {
    unsigned long Offset;
    const char* Step;
  };
  const TCase Cases[] = {
      {10827, "Step: N-1 step (Pocklington)"},
      {2721, "Step: curve step (ECPP, D = -3)"},
      {7291, "Step: curve step (ECPP, D = -19)"},
      {26983, "Step: N+1 step (Lucas)"},
  };
  for (const TCase& C : Cases) {
    const std::string Out = Demo(Prime300(C.Offset));
    EXPECT_NE(Out.find(C.Step), std::string::npos) << Out;
    EXPECT_NE(Out.find("VERDICT: step verified"), std::string::npos) << Out;
  }
}

}  // namespace
