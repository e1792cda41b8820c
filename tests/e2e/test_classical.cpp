// Jobs -1 (N-1 base) and -2 (N+1 Lucas parameter) of the curve worker, run
// through the test controller on primes of 100, 1,000 and 5,000 digits with
// a known split, and the answers checked by PARI/GP.
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/kzctl_runner.h"
#include "tests/support/gmp_support.h"

namespace kz::e2e {
namespace {

using test::Mpz;

// A prime N with a known split: N - 1 = K*Q (Sign -1) or N + 1 = K*Q
// (Sign +1), Q prime, K = 2k. The offsets were found once by a search with
// PARI/GP; the test checks that N is a probable prime before it uses it.
struct TSplitPrime {
  const char* Name;
  int Sign;
  std::string N, K, Q;
};

// Offsets of the 5,000-digit primes, whose Q is the Mersenne prime
// 2^11213 - 1 (see SplitPrimes).
constexpr unsigned long D6 = 731, D6M = 500847;

// 10^e + d
Mpz PowerOfTenPlus(unsigned long e, unsigned long d) {
  Mpz r;
  mpz_ui_pow_ui(r, 10, e);
  mpz_add_ui(r, r, d);
  return r;
}

// N = 2*(10^ke + kd)*Q - Sign, so that N + Sign = K*Q.
TSplitPrime Split(const char* Name, int Sign, const Mpz& Q, unsigned long ke, unsigned long kd) {
  Mpz K = PowerOfTenPlus(ke, kd), N;
  mpz_mul_2exp(K, K, 1);
  mpz_mul(N, K, Q);
  if (Sign < 0) mpz_add_ui(N, N, 1); else mpz_sub_ui(N, N, 1);
  return {Name, Sign, N.Dec(), K.Dec(), Q.Dec()};
}

const std::vector<TSplitPrime>& SplitPrimes() {
  static const std::vector<TSplitPrime> Primes = [] {
    const Mpz Q100 = PowerOfTenPlus(90, 289);
    const Mpz Q1000 = PowerOfTenPlus(990, 1197);
    Mpz Q5000;
    mpz_ui_pow_ui(Q5000, 2, 11213);
    mpz_sub_ui(Q5000, Q5000, 1);
    return std::vector<TSplitPrime>{
        Split("100 digits, N-1", -1, Q100, 9, 105),   Split("100 digits, N+1", 1, Q100, 9, 94),
        Split("1000 digits, N-1", -1, Q1000, 9, 905), Split("1000 digits, N+1", 1, Q1000, 9, 1616),
        Split("5000 digits, N-1", -1, Q5000, 1624, D6), Split("5000 digits, N+1", 1, Q5000, 1624, D6M),
    };
  }();
  return Primes;
}

// PARI/GP helpers: the Lucas V_m(P, Q) mod N as the trace of x^m in
// Z/N[x]/(x^2 - P x + Q), and the two searches' tests.
const char* GpHelpers = R"(
lucasv(m, P, Q, N) = my(t = lift(Mod(Mod(1, N) * x, x^2 - P*x + Q)^m)); lift(2*polcoeff(t, 0) + P*polcoeff(t, 1));
pock(a, N, K) = gcd(lift(Mod(a, N)^K) - 1, N) == 1 && Mod(a, N)^(N-1) == 1;
lucasp(q, N, K) = { my(P = if(q % 2, 2, 1)); kronecker(q, N) == -1 && kronecker(P^2 - 4*q, N) == -1 && lucasv(K\2, P, q, N) != 0; }
)";

class ClassicalJobTest : public ::testing::Test {
 protected:
  TWorkDir Dir;
  std::string Worker = Dir.Worker("curve-worker");
  std::string Job = Dir.Path("job.bin");

  TKzResult Run(int32_t Code, const std::string& N, const std::string& K, const std::string& Q) {
    MakeJob(Job, {"--code", std::to_string(Code), "--n", N, "--q", Q, "--k", K});
    return RunWorker({"--job", Job, "--timeout", "300", "--watch"}, Worker, {Job, "{shm}"});
  }

  // A finished job: status 0, the result file with N, Q, K and the one
  // result number, which it returns. While it ran the block showed its phase
  // (Status 2 or 3, StageInfo 0) and nothing else; a job of a few
  // milliseconds may end before the controller looks.
  std::string ExpectResult(const TKzResult& R, int32_t ResultCode, const TSplitPrime& S) {
    EXPECT_EQ(R["exit"], "0");
    EXPECT_EQ(R["status"], "0");
    EXPECT_EQ(R["stage_info"], "0");
    const std::string Phase = std::to_string(ResultCode + 1) + ",0,0,0";
    if (S.N.size() > 100 || !R["watched"].empty()) {
      EXPECT_EQ(R["watched"], Phase);
    }
    EXPECT_EQ(R["file_magic_ok"], "1");
    EXPECT_EQ(R["file_code"], std::to_string(ResultCode));
    EXPECT_EQ(R["file_numbers"], "4");
    EXPECT_EQ(R["file_num0"], S.N);
    EXPECT_EQ(R["file_num1"], S.Q);
    EXPECT_EQ(R["file_num2"], S.K);
    EXPECT_FALSE(Dir.HasLog()) << Dir.Log();
    return R["file_num3"];
  }

  // Runs the job of Code on every prime of its split kind and has PARI/GP
  // evaluate Condition with the result bound to Var (N, K, Q bound too; N
  // and Q are checked to be probable primes).
  void RunSplitJobs(int32_t Code, const std::string& Var, const std::string& Condition) {
    for (const TSplitPrime& S : SplitPrimes()) {
      if (S.Sign != (Code == -1 ? -1 : 1)) continue;
      SCOPED_TRACE(S.Name);
      const std::string Result = ExpectResult(Run(Code, S.N, S.K, S.Q), -Code, S);
      const std::string Check = std::string(GpHelpers) + "N=" + S.N + "; K=" + S.K + "; Q=" + S.Q + "; " + Var +
                                "=" + Result + ";\nprint(ispseudoprime(N) && ispseudoprime(Q) && " + Condition + ")";
      EXPECT_EQ(test::RunGp(Check), "1") << Var << " = " << Result;
    }
  }

  void ExpectFailure(const TKzResult& R, const std::string& Report) {
    EXPECT_EQ(R["exit"], "255");
    EXPECT_EQ(R["status"], "-1");
    EXPECT_EQ(R["report"], Report);
  }
};

TEST_F(ClassicalJobTest, PocklingtonBaseIsTheFirstThatPassesBothConditions) {
  // The base b is a prime of the table and the first of 2, 3, 5, ... to pass.
  RunSplitJobs(-1, "b",
               "K*Q == N-1 && isprime(b) && b <= 1223 && pock(b, N, K)"
               " && #select(a -> pock(a, N, K), primes([2, b-1])) == 0");
}

TEST_F(ClassicalJobTest, LucasParameterIsTheFirstThatPassesTheSearch) {
  // The conditions the step-verification worker checks, and no smaller
  // parameter passes the search's tests.
  RunSplitJobs(-2, "q",
               "K*Q == N+1 && q >= 2 && lucasp(q, N, K) && lucasv((N+1)\\2, if(q % 2, 2, 1), q, N) == 0"
               " && #select(t -> lucasp(t, N, K), [2..q-1]) == 0");
}

TEST_F(ClassicalJobTest, CompositesAndSquaresFailWithTheirTriples) {
  // 100 digits: the product of two primes, with the split of N -1 and N + 1.
  const std::string N = test::RunGp("p = nextprime(10^49); q = nextprime(3*10^49); print(p*q)");
  Mpz n(N.c_str()), m;
  mpz_sub_ui(m, n, 1);
  mpz_tdiv_q_2exp(m, m, 1);
  ExpectFailure(Run(-1, N, "2", m.Dec()), "4,0,8,1");
  mpz_add_ui(m, n, 1);
  mpz_tdiv_q_2exp(m, m, 1);
  ExpectFailure(Run(-2, N, "2", m.Dec()), "4,0,9,2");
  // A perfect square N has no parameter with (LucasQ/N) = -1.
  Mpz sq;
  mpz_mul(sq, n, n);
  mpz_add_ui(m, sq, 1);
  mpz_tdiv_q_2exp(m, m, 1);
  ExpectFailure(Run(-2, sq.Dec(), "2", m.Dec()), "4,0,9,3");
}

}  // namespace
}  // namespace kz::e2e
