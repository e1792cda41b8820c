// Whole proofs by tools/prove: random primes of 100 and 300 digits (fixed
// seed) proved down to a prime below 2^64. Every step is checked again by
// GP from the plain certificate (the curve, its point and the bound, or the
// Pocklington and Lucas conditions), the steps must chain from N to the
// final prime, and the PARI form of a curve-only proof must satisfy
// primecertisvalid. Composites and non-numbers are refused.
#include <gmp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gmp_support.h"
#include "tests/support/test_tree.h"

namespace {

struct TRun {
  int Exit = -1;
  std::string Out, Err;
};

std::string ReadFile(const std::string& Path) {
  std::ifstream F(Path);
  std::stringstream S;
  S << F.rdbuf();
  return S.str();
}

std::string TempPath(const char* Name) {
  return std::string(KZ_BIN_DIR) + "/../prove-test-" + std::to_string(getpid()) + "-" + Name;
}

TRun Prove(const std::string& Args) {
  const std::string Err = TempPath("stderr");
  TRun R;
  R.Out = kz::test::RunCommand("python3 " + std::string(KZ_SOURCE_DIR) + "/tools/prove --bin " +
                               std::string(KZ_BIN_DIR) + " " + Args + " 2>" + Err + "; echo \"exit=$?\"");
  const size_t At = R.Out.rfind("exit=");
  if (At != std::string::npos) {
    R.Exit = std::stoi(R.Out.substr(At + 5));
    R.Out.erase(At);
  }
  R.Err = ReadFile(Err);
  std::remove(Err.c_str());
  return R;
}

// A random prime of Digits digits from a generator with a fixed seed.
std::string RandomPrime(int Digits, unsigned long Seed) {
  gmp_randstate_t State;
  gmp_randinit_default(State);
  gmp_randseed_ui(State, Seed);
  kz::test::Mpz Low, P;
  mpz_ui_pow_ui(Low, 10, static_cast<unsigned long>(Digits - 1));
  kz::test::Mpz Span;
  mpz_mul_ui(Span, Low, 9);
  mpz_urandomm(P, State, Span);
  mpz_add(P, P, Low);  // 10^(Digits-1) <= P < 10^Digits
  mpz_nextprime(P, P);
  gmp_randclear(State);
  return P.Dec();
}

using TStep = std::map<std::string, std::string>;

// The steps of the plain certificate (key = value lines under each "step"
// heading) and its final prime.
std::vector<TStep> ParseCertificate(const std::string& Text, std::string& First, std::string& Final) {
  std::vector<TStep> Steps;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    if (Line.rfind("step ", 0) == 0 && Line.find(':') != std::string::npos) {
      Steps.emplace_back();
      Steps.back()["kind"] = Line.substr(Line.find(':') + 2);
    } else if (Line.rfind("final: ", 0) == 0) {
      Final = Line.substr(7, Line.find(' ', 7) - 7);
    } else if (Line.rfind("N = ", 0) == 0) {
      First = Line.substr(4);
    } else if (!Steps.empty() && Line.rfind("  ", 0) == 0 && Line.find(" = ") != std::string::npos) {
      const size_t Eq = Line.find(" = ");
      const std::string Key = Line.substr(2, Eq - 2);
      if (Key.find(' ') == std::string::npos) Steps.back()[Key] = Line.substr(Eq + 3);
    }
  }
  return Steps;
}

// GP checks of one step from its own numbers; each prints 1 when it holds.
const char* GpChecks = R"(
default(realprecision, 3000)
curvestep(N, k, q, a, b, X) = {
  my(d = Mod(X^3 + a*X + b, N), E, P, Q);
  if (q <= floor((sqrtn(N, 4) + 1)^2), return(0));
  E = ellinit([a*d^2, b*d^3], Mod(1, N));
  P = [X*d, d^2];
  if (!ellisoncurve(E, P), return(0));
  Q = ellmul(E, P, k);
  Q != [0] && ellmul(E, Q, q) == [0]
}
curvestepj(N, k, q, j, X) = curvestep(N, k, q, 3*j*(1728 - j), 2*j*(1728 - j)^2, X)
pocklington(N, F, q, a) = F*q == N - 1 && q > sqrtint(N) + 1 && Mod(a, N)^(N - 1) == 1 \
  && gcd(lift(Mod(a, N)^F) - 1, N) == 1
lucasu(P, Q, N, k) = (([P, -Q; 1, 0] * Mod(1, N))^k)[2, 1]
lucas(N, F, q, P, Q) = F*q == N + 1 && q > sqrtint(N) + 1 && kronecker(P^2 - 4*Q, N) == -1 \
  && lucasu(P, Q, N, N + 1) == 0 && gcd(lift(lucasu(P, Q, N, F)), N) == 1
)";

// Checks the chain N -> q -> ... -> final and every step by GP.
void CheckCertificate(const std::string& N, const std::string& Text) {
  std::string First, Final;
  const std::vector<TStep> Steps = ParseCertificate(Text, First, Final);
  EXPECT_EQ(First, N);
  ASSERT_FALSE(Steps.empty()) << Text;
  std::string Script = GpChecks;
  std::string Expect;
  std::string Next = N;
  for (const TStep& S : Steps) {
    const auto At = [&](const char* K) {
      const auto It = S.find(K);
      return It == S.end() ? std::string("<missing>") : It->second;
    };
    EXPECT_EQ(At("N"), Next) << "the steps do not chain";
    Next = At("q");
    const std::string Kind = At("kind");
    if (Kind.rfind("curve", 0) == 0 && S.count("j"))
      Script += "print(curvestepj(" + At("N") + "," + At("k") + "," + At("q") + "," + At("j") + "," + At("X") + "))\n";
    else if (Kind.rfind("curve", 0) == 0)
      Script += "print(curvestep(" + At("N") + "," + At("k") + "," + At("q") + "," + At("a") + "," + At("b") + "," +
                At("X") + "))\n";
    else if (Kind == "N-1")
      Script += "print(pocklington(" + At("N") + "," + At("F") + "," + At("q") + "," + At("a") + "))\n";
    else if (Kind == "N+1")
      Script += "print(lucas(" + At("N") + "," + At("F") + "," + At("q") + "," + At("P") + "," + At("Q") + "))\n";
    else
      ADD_FAILURE() << "unknown step kind " << Kind;
    Expect += "1\n";
  }
  EXPECT_EQ(Final, Next) << "the final prime is not the last q";
  Script += "print(" + Final + " < 2^64 && isprime(" + Final + "))\n";
  Expect += "1";
  EXPECT_EQ(kz::test::RunGp(Script), Expect) << Text;
}

TEST(Prove, Prime100DigitsEveryStepHolds) {
  const std::string N = RandomPrime(100, 19);
  const TRun R = Prove("--quiet " + N);
  ASSERT_EQ(R.Exit, 0) << R.Err;
  EXPECT_EQ(R.Err, "") << "--quiet writes no progress";
  CheckCertificate(N, R.Out);
}

// Primes whose first step is classical: N-1 = F q or N+1 = F q with q prime
// above sqrt(N) + 1 and F over the primes below 2^16.
TEST(Prove, ClassicalStepsHold) {
  struct TCase {
    unsigned long Offset;
    const char* FirstStep;
  };
  for (const TCase& C : {TCase{327, "step 1: N-1\n"}, TCase{867, "step 1: N+1\n"}}) {
    kz::test::Mpz N;
    mpz_ui_pow_ui(N, 10, 39);
    mpz_add_ui(N, N, C.Offset);
    const TRun R = Prove(N.Dec());
    ASSERT_EQ(R.Exit, 0) << R.Err;
    EXPECT_NE(R.Out.find(C.FirstStep), std::string::npos) << R.Out;
    CheckCertificate(N.Dec(), R.Out);
  }
}

// The sanitizer tree proves the smaller prime only.
TEST(Prove, CurveOnlyProofsArePariCertificates) {
  for (const int Digits : {100, 300}) {
    if (kz::test::SweepDigits(Digits) != Digits) continue;
    const std::string N = RandomPrime(Digits, 1900 + Digits);
    const std::string Pari = TempPath("pari.gp");
    const TRun R = Prove("--ecpp-only --pari " + Pari + " " + N);
    ASSERT_EQ(R.Exit, 0) << R.Err;
    EXPECT_EQ(R.Out.find("N-1"), std::string::npos);
    EXPECT_EQ(R.Out.find("N+1"), std::string::npos);
    EXPECT_NE(R.Err.find("digits, curve D = -"), std::string::npos) << "progress per step on stderr";
    EXPECT_NE(R.Err.find("proved: "), std::string::npos);
    EXPECT_EQ(R.Err.find("found no curve"), std::string::npos) << "every order found gives a curve:\n" << R.Err;
    CheckCertificate(N, R.Out);
    EXPECT_EQ(kz::test::RunGp("c = read(\"" + Pari + "\");\nprint(c[1][1] == " + N + ", \" \", primecertisvalid(c))"),
              "1 1");
    std::remove(Pari.c_str());
  }
}

TEST(Prove, RefusesWhatIsNotAPrime) {
  struct TCase {
    std::string Arg;
    int Exit;
    const char* Message;
  };
  const std::string P50 = RandomPrime(50, 5), Q50 = RandomPrime(50, 6);
  kz::test::Mpz Product;
  mpz_set_str(Product, P50.c_str(), 10);
  kz::test::Mpz Q;
  mpz_set_str(Q, Q50.c_str(), 10);
  mpz_mul(Product, Product, Q);
  const TCase Cases[] = {
      {Product.Dec(), 1, "is not prime (composite)"},
      {"3215031751", 1, "is not prime (composite)"},  // a strong pseudoprime to 2, 3, 5 and 7
      {"1", 1, "is not prime (below 2)"},
      {"12a", 2, "not a number: '12a'"},
      {"-7", 2, "not a number"},
  };
  for (const TCase& C : Cases) {
    const TRun R = Prove("--quiet -- " + C.Arg);
    EXPECT_EQ(R.Exit, C.Exit) << C.Arg;
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << C.Arg << ": " << R.Err;
    EXPECT_EQ(R.Out, "") << "no certificate for " << C.Arg;
  }
}

}  // namespace
