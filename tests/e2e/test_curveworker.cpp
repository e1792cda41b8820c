// The curve worker run from its command line through the test controller:
// start-up codes, the result file of a job that computes nothing, the job
// code check, the job-file read errors, and the error log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/kzctl_runner.h"
#include "tests/support/gmp_support.h"

namespace kz::e2e {
namespace {

// Every byte of a fresh block is 0xA5, so an untouched 32-bit field reads so.
const std::string UntouchedReport = "-1515870811,-1515870811,-1515870811,-1515870811";
const std::string UntouchedWord = "-6510615555426900571";

std::string RandomDecimal(test::TestRandom& Rng, int32_t Limbs, bool Negative = false) {
  test::TestBigInt A;
  Rng.BigInt(A, Limbs, test::LimbShape::Random);
  if (Negative && Limbs > 0) A->Sign = 1;
  return test::BigIntToDec(A);
}

std::vector<uint8_t> ReadBytes(const std::string& P) {
  const std::string S = TWorkDir::ReadText(P);
  return std::vector<uint8_t>(S.begin(), S.end());
}

class CurveWorkerTest : public ::testing::Test {
 protected:
  // Runs the worker on the job file and expects the job to end with the
  // report Report ("4,module,code,check"), Status -1 and exit status 255,
  // the job file as it was and no log entry (the program's own errors are
  // not logged).
  void ExpectJobFails(const std::string& Report) {
    const std::vector<uint8_t> Before = ReadBytes(Job);
    const TKzResult R = RunWorker({}, Worker, {Job, "{shm}"});
    EXPECT_EQ(R["exit"], "255");
    EXPECT_EQ(R["status"], "-1");
    EXPECT_EQ(R["report"], Report);
    EXPECT_EQ(ReadBytes(Job), Before);
    EXPECT_FALSE(Dir.HasLog()) << Dir.Log();
  }

  TWorkDir Dir;
  std::string Worker = Dir.Worker("curve-worker");
  std::string Job = Dir.Path("job.bin");
};

// Start-up failures: exit status 255, nothing written into the block, the job
// file left alone; only the non-numeric identifier (a conversion error, not
// one of the program's own) leaves a log entry.
TEST_F(CurveWorkerTest, StartupFailuresLeaveTheBlockUntouched) {
  MakeJob(Job, {"--code", "-5", "--n", "1000003", "--q", "7", "--k", "3", "--sqrtaux", "0"});
  const std::vector<uint8_t> JobBytes = ReadBytes(Job);
  struct TCase {
    const char* Name;
    std::vector<std::string> Options;
    std::vector<std::string> Args;
    const char* LogText;  // nullptr: no entry expected
  };
  const std::vector<TCase> Cases = {
      {"no arguments", {}, {}, nullptr},
      {"one argument", {}, {Job}, nullptr},
      {"three arguments", {}, {Job, "{shm}", "extra"}, nullptr},
      {"missing job file", {}, {Dir.Path("absent.bin"), "{shm}"}, nullptr},
      {"job path is a directory", {}, {Dir.Dir.string(), "{shm}"}, nullptr},
      {"identifier of no segment", {}, {Job, "{badshm}"}, nullptr},
      {"segment smaller than the block", {"--block-size", "4096"}, {Job, "{shm}"}, nullptr},
      {"non-numeric identifier", {}, {Job, "12x"}, "'12x' is not a valid integer value"},
      {"empty identifier", {}, {Job, ""}, "'' is not a valid integer value"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::filesystem::remove(Dir.Path("kezlo-error.log"));
    const TKzResult R = RunWorker(C.Options, Worker, C.Args);
    EXPECT_EQ(R["exit"], "255");
    EXPECT_EQ(R["block_untouched"], "1");
    EXPECT_EQ(ReadBytes(Job), JobBytes);
    if (C.LogText == nullptr) {
      EXPECT_FALSE(Dir.HasLog()) << Dir.Log();
    } else {
      const std::string Log = Dir.Log();
      EXPECT_NE(Log.find(C.LogText), std::string::npos) << Log;
      EXPECT_NE(Log.find("Program: curve-worker\n"), std::string::npos) << Log;
      EXPECT_NE(Log.find(", PID: "), std::string::npos) << Log;
    }
  }
}

// A job code below -4 computes nothing and rewrites the job file with the
// result header and N, Q, K, for numbers on both sides of the Barrett size
// and up to the largest the system moves. The input words are read and then
// reset; no phase is shown.
TEST_F(CurveWorkerTest, JobBelowMinusFourWritesNQK) {
  test::TestRandom Rng(2024);
  for (int32_t Limbs : {1, 2, 97, 98, 2595}) {
    SCOPED_TRACE("limbs " + std::to_string(Limbs));
    const std::string N = RandomDecimal(Rng, Limbs);
    const std::string Q = RandomDecimal(Rng, (Limbs + 1) / 2);
    const std::string K = RandomDecimal(Rng, 1, true);
    MakeJob(Job, {"--code", "-9", "--absd", "7", "--h", "1", "--genus", "1", "--n", N, "--q", Q, "--k", K,
                  "--sqrtaux", "5", "--trailing", "13"});
    const TKzResult R = RunWorker({"--job", Job, "--word", "MaxJDegree=9", "--word", "AllowOmegaInvariants=5",
                                   "--word", "PrecisionPercent=250", "--word", "UseGaloisFiles=7", "--word",
                                   "AuxValue=11", "--word", "AllowDoubleEtaInvariants=13"},
                                  Worker, {Job, "{shm}"});
    EXPECT_EQ(R["exit"], "0");
    EXPECT_EQ(R["status"], "0");
    EXPECT_EQ(R["max_j_degree"], "-1");
    for (const char* W : {"allow_omega", "progress", "substage", "aux_value", "allow_double_eta"})
      EXPECT_EQ(R[W], "0") << W;
    EXPECT_EQ(R["changed"], UntouchedWord);
    EXPECT_EQ(R["stage_info"], UntouchedWord);
    EXPECT_EQ(R["report"], UntouchedReport);

    EXPECT_EQ(R["file_magic_ok"], "1");
    EXPECT_EQ(R["file_code"], "9");
    for (const char* F : {"file_absd", "file_h", "file_genus", "file_root_count", "file_pdisc0", "file_pdisc5"})
      EXPECT_EQ(R[F], "0") << F;
    EXPECT_EQ(R["file_reserved_zero"], "1");
    EXPECT_EQ(R["file_numbers"], "3");
    EXPECT_EQ(R["file_num0"], N);
    EXPECT_EQ(R["file_num1"], Q);
    EXPECT_EQ(R["file_num2"], K);
    EXPECT_EQ(R["file_trailing_bytes"], "0");
    EXPECT_FALSE(Dir.HasLog());
  }
  // Nothing but the result is left in the directory.
  int Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir.Dir)) Files += E.path().filename() != "curve-worker";
  EXPECT_EQ(Files, 1);
}

// The identifier is read as a 64-bit number whose low 32 bits name the
// segment.
TEST_F(CurveWorkerTest, IdentifierIsTheLowHalfOfA64BitNumber) {
  MakeJob(Job, {"--code", "-5", "--n", "1000003", "--q", "7", "--k", "3", "--sqrtaux", "0"});
  EXPECT_EQ(RunWorker({"--job", Job}, Worker, {Job, "{shm64}"})["status"], "0");
  MakeJob(Job, {"--code", "-5", "--n", "1000003", "--q", "7", "--k", "3", "--sqrtaux", "0"});
  EXPECT_EQ(RunWorker({"--job", Job}, Worker, {Job, "+{shm}"})["status"], "0");
  const TKzResult R = RunWorker({}, Worker, {Job, "-1"});
  EXPECT_EQ(R["exit"], "255");
  EXPECT_EQ(R["block_untouched"], "1");
  EXPECT_FALSE(Dir.HasLog());
}

// |D| of 3 and 4 makes the job read T and V as well; other |D| do not.
TEST_F(CurveWorkerTest, SmallDiscriminantsReadTraceAndCompanion) {
  MakeJob(Job, {"--code", "-5", "--absd", "4", "--n", "1000003", "--q", "7", "--k", "3", "--sqrtaux", "0",
                "--t", "-12", "--v", "34"});
  const TKzResult R = RunWorker({"--job", Job}, Worker, {Job, "{shm}"});
  EXPECT_EQ(R["status"], "0");
  EXPECT_EQ(R["file_numbers"], "3");

  MakeJob(Job, {"--code", "-5", "--absd", "3", "--n", "1000003", "--q", "7", "--k", "3", "--sqrtaux", "0"});
  ExpectJobFails("4,0,7,8");
}

// Job codes of 0 and more are refused after the reader has stopped where the
// code tells it to; the job file stays as it was.
TEST_F(CurveWorkerTest, NonNegativeJobCodesEndWithTheJobCodeError) {
  const std::vector<std::vector<std::string>> Jobs = {
      {"--code", "0", "--n", "1000003"},                          // reads N only
      {"--code", "1", "--n", "1000003", "--q", "7", "--k", "3"},  // N, Q, K
      {"--code", "5", "--absd", "4", "--n", "1000003", "--q", "7", "--k", "3"},
  };
  for (const auto& Args : Jobs) {
    SCOPED_TRACE(Args[1]);
    MakeJob(Job, Args);
    ExpectJobFails("4,0,0,1");
  }
}

// A file that ends early, has a wrong signature or holds a malformed record
// fails in the step under way; the job file is left as it was and nothing
// is logged (the program's own errors are not).
TEST_F(CurveWorkerTest, ReadErrorsNameTheirStep) {
  const std::vector<std::string> J1 = {"--code", "-1", "--n", "340282366920938463463374607431768211507",
                                       "--q", "18446744073709551629", "--k", "18446744073709551617"};
  const std::vector<std::string> J4 = {"--code", "-4", "--absd", "23", "--root-count", "2", "--pdisc",
                                       "0=-23", "--n", "1000003", "--q", "7", "--k", "3", "--sqrtaux", "2",
                                       "--root", "0=5", "--root", "1=340282366920938463463374607431768211507"};
  const std::vector<std::string> J3 = {"--code", "-3", "--absd", "3", "--n", "1000003", "--q", "7",
                                       "--k", "3", "--sqrtaux", "0", "--t", "-4", "--v", "18446744073709551617"};
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Record;  // the cut is at this record's start plus Delta
    int Delta;
    int Check;
  };
  const std::vector<TCase> Cases = {
      {"empty file", J1, "n", -112, 2},
      {"111-byte header", J1, "n", -1, 2},
      {"count of N cut", J1, "n", 2, 3},
      {"sign of N cut", J1, "n", 6, 3},
      {"limbs of N cut", J1, "n", 20, 3},
      {"Q missing", J1, "q", 0, 4},
      {"limbs of Q cut", J1, "q", 9, 4},
      {"K missing", J1, "k", 0, 5},
      {"sign of K cut", J1, "k", 5, 5},
      {"SqrtAux missing", J4, "sqrtaux", 0, 6},
      {"second root missing", J4, "root1", 0, 7},
      {"limbs of the first root cut", J4, "root0", 12, 7},
      {"T missing", J3, "t", 0, 8},
      {"limbs of V cut", J3, "v", 15, 9},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TKzResult Full = MakeJob(Job, C.Args);
    const std::string Range = Full["rec_" + std::string(C.Record)];
    const int Cut = std::stoi(Range.substr(0, Range.find(':'))) + C.Delta;
    std::vector<std::string> Args = C.Args;
    Args.insert(Args.end(), {"--truncate", std::to_string(Cut)});
    MakeJob(Job, Args);
    ExpectJobFails("4,0,7," + std::to_string(C.Check));
  }
}

// V_k(P, Q) mod N by the ladder on (V_k, V_k+1, Q^k), for checking Lucas
// parameters.
void LucasV(mpz_t V, const mpz_t K, long P, const mpz_t Q, const mpz_t N) {
  test::Mpz Vk(2), Vk1(P), Qk(1), Mixed, PQk;
  for (long i = static_cast<long>(mpz_sizeinbase(K, 2)) - 1; i >= 0 && mpz_sgn(K) != 0; --i) {
    // Mixed = V_2k+1 = V_k V_k+1 - P Q^k
    mpz_mul_si(PQk, Qk, P);
    mpz_mul(Mixed, Vk, Vk1);
    mpz_sub(Mixed, Mixed, PQk);
    mpz_mod(Mixed, Mixed, N);
    if (mpz_tstbit(K, static_cast<mp_bitcnt_t>(i))) {
      // V_2k+2 = V_k+1^2 - 2 Q^(k+1); Q^(2k+1)
      mpz_mul(PQk, Qk, Q);
      mpz_mul(Vk1, Vk1, Vk1);
      mpz_submul_ui(Vk1, PQk, 2);
      mpz_mod(Vk1, Vk1, N);
      mpz_set(Vk, Mixed);
      mpz_mul(Qk, Qk, PQk);
    } else {
      // V_2k = V_k^2 - 2 Q^k; Q^(2k)
      mpz_mul(Vk, Vk, Vk);
      mpz_submul_ui(Vk, Qk, 2);
      mpz_mod(Vk, Vk, N);
      mpz_set(Vk1, Mixed);
      mpz_mul(Qk, Qk, Qk);
    }
    mpz_mod(Qk, Qk, N);
  }
  mpz_mod(V, Vk, N);
}

// Jobs -1 and -2 run to their result on primes below and above the Barrett
// size; the witness in the result file satisfies its step's conditions.
TEST_F(CurveWorkerTest, ClassicalJobsWriteTheirWitness) {
  struct TCase {
    int32_t Code;
    int Exponent;  // N = 2^Exponent - 1, a Mersenne prime
  };
  for (const TCase C : {TCase{-1, 127}, TCase{-1, 9689}, TCase{-2, 127}, TCase{-2, 4423}}) {
    SCOPED_TRACE(std::to_string(C.Code) + " M" + std::to_string(C.Exponent));
    test::Mpz N, Q, K(2), One(1);
    mpz_ui_pow_ui(N, 2, static_cast<unsigned long>(C.Exponent));
    mpz_sub_ui(N, N, 1);
    // N - 1 = 2 * (2^(e-1) - 1) and N + 1 = 2 * 2^(e-1).
    mpz_ui_pow_ui(Q, 2, static_cast<unsigned long>(C.Exponent - 1));
    if (C.Code == -1) mpz_sub_ui(Q, Q, 1);
    MakeJob(Job, {"--code", std::to_string(C.Code), "--n", N.Dec(), "--q", Q.Dec(), "--k", "2"});
    const TKzResult R = RunWorker({"--job", Job}, Worker, {Job, "{shm}"});
    EXPECT_EQ(R["exit"], "0");
    EXPECT_EQ(R["status"], "0");
    EXPECT_EQ(R["changed"], "1");
    EXPECT_EQ(R["stage_info"], "0");
    EXPECT_EQ(R["file_code"], std::to_string(-C.Code));
    ASSERT_EQ(R["file_numbers"], "4");
    EXPECT_EQ(R["file_num0"], N.Dec());
    EXPECT_EQ(R["file_num1"], Q.Dec());
    EXPECT_EQ(R["file_num2"], "2");
    test::Mpz W(R["file_num3"].c_str()), T, E;
    if (C.Code == -1) {
      // a^(N-1) = 1 and gcd(a^K - 1, N) = 1.
      mpz_sub_ui(E, N, 1);
      mpz_powm(T, W, E, N);
      EXPECT_EQ(mpz_cmp_ui(T.z, 1), 0);
      mpz_powm(T, W, K, N);
      mpz_sub_ui(T, T, 1);
      mpz_gcd(T, T, N);
      EXPECT_EQ(mpz_cmp_ui(T.z, 1), 0);
    } else {
      // With P = 2 for odd Q and 1 for even Q: ((P^2 - 4Q)/N) = -1 and
      // V_((N+1)/2) = 0 mod N.
      const long P = mpz_odd_p(W.z) ? 2 : 1;
      mpz_mul_si(T, W, -4);
      mpz_add_ui(T, T, static_cast<unsigned long>(P * P));
      EXPECT_EQ(mpz_jacobi(T, N), -1);
      mpz_add_ui(E, N, 1);
      mpz_fdiv_q_2exp(E, E, 1);
      LucasV(T, E, P, W, N);
      EXPECT_EQ(mpz_sgn(T.z), 0);
    }
  }

  // N - 1 = 2 * 7 with N = 15 has no base: (0, 8, 1), the job file kept.
  MakeJob(Job, {"--code", "-1", "--n", "15", "--q", "7", "--k", "2"});
  ExpectJobFails("4,0,8,1");
}

// Job -3 for discriminants of class number one, with |D| 3 and 4 reading T
// and V: the point of the result's encoding (A, B, X) lies on its curve, is
// killed by K*Q and not by K (PARI/GP as oracle), which with Q above
// (N^(1/4) + 1)^2 proves the step. Besides the numbers PARI/GP draws, N =
// 11 of |D| = 19 with the order 17: the probable-prime test of job -3 meets
// D = 11 in its search for a Lucas discriminant and gives no verdict, which
// must not refuse the prime.
TEST_F(CurveWorkerTest, KnownDiscriminantJobWritesACurveOfTheOrder) {
  const std::string Gen =
      "gen(d, bits, seed) = {my(N, m, k, t, v); setrand(seed); while(1,"
      " t = random(2^bits) * (-1)^random(2); v = random(2^bits);"
      " if((t^2 + d*v^2) % 4, next); N = (t^2 + d*v^2) / 4; if(!isprime(N), next);"
      " m = N + 1 - t; k = 1; forprime(p = 2, 1000, while(m % p == 0, m /= p; k *= p));"
      " if(isprime(m) && m > (sqrtnint(N, 4) + 2)^2, return([N, m, k, t, v])))};\n";
  struct TCase {
    int D;
    int Bits;
    const char* Fixed;  // "N Q K T V" in place of gen's, or null
  };
  for (const TCase C : {TCase{3, 60, nullptr}, TCase{4, 60, nullptr}, TCase{7, 100, nullptr}, TCase{8, 60, nullptr},
                        TCase{163, 80, nullptr}, TCase{19, 0, "11 17 1 -5 1"}}) {
    SCOPED_TRACE("|D| " + std::to_string(C.D));
    const std::string Out =
        C.Fixed != nullptr ? C.Fixed
                           : test::RunGp(Gen + "v = gen(" + std::to_string(C.D) + ", " + std::to_string(C.Bits) +
                                         ", 7); for(i = 1, 5, print(v[i]))");
    std::istringstream In(Out);
    std::string N, Q, K, T, V;
    In >> N >> Q >> K >> T >> V;
    ASSERT_FALSE(V.empty()) << Out;
    std::vector<std::string> Args = {"--code", "-3", "--absd", std::to_string(C.D), "--h", "1", "--genus", "1",
                                     "--n", N, "--q", Q, "--k", K, "--sqrtaux", "0"};
    if (C.D <= 4) Args.insert(Args.end(), {"--t", T, "--v", V});
    MakeJob(Job, Args);
    const TKzResult R = RunWorker({"--job", Job}, Worker, {Job, "{shm}"});
    EXPECT_EQ(R["exit"], "0");
    EXPECT_EQ(R["status"], "0");
    EXPECT_EQ(R["changed"], "1");
    EXPECT_EQ(R["file_code"], "3");
    ASSERT_EQ(R["file_numbers"], "6");
    const std::string Check = test::RunGp(
        "N = " + N + "; A = " + R["file_num3"] + "; B = " + R["file_num4"] + "; X = " + R["file_num5"] +
        "; d = Mod(X^3 + A*X + B, N); E = ellinit([0, 0, 0, A*d^2, B*d^3]); P = [X*d, d^2];"
        " print(ellisoncurve(E, P), ellmul(E, P, " + K + "*" + Q + ") == [0], ellmul(E, P, " + K + ") != [0])");
    EXPECT_EQ(Check, "111");
  }
}

// Header fields and records that break the data model are rejected in their
// step, never read past.
TEST_F(CurveWorkerTest, MalformedJobFilesAreRejected) {
  const auto Patched = [&](std::vector<std::string> Args, size_t Offset, std::vector<uint8_t> Bytes) {
    MakeJob(Job, Args);
    std::fstream F(Job, std::ios::in | std::ios::out | std::ios::binary);
    F.seekp(static_cast<std::streamoff>(Offset));
    F.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  };
  const std::vector<std::string> J5 = {"--code", "-5", "--n", "18446744073709551617", "--q", "7", "--k", "3",
                                       "--sqrtaux", "0"};
  std::vector<std::string> J4 = {"--code", "-4", "--absd", "23", "--n", "1000003", "--q", "7", "--k", "3",
                                 "--sqrtaux", "2"};
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    size_t Offset;
    std::vector<uint8_t> Bytes;
    int Check;
  };
  const std::vector<TCase> Cases = {
      {"wrong signature", J5, 7, {0x22}, 2},
      {"zero top limb of N", J5, 112 + 8 + 8, {0, 0, 0, 0, 0, 0, 0, 0}, 3},
      {"N count above the slot size", J5, 112, {0x24, 0x0A, 0, 0}, 3},   // 2596
      {"N count negative", J5, 112, {0xFF, 0xFF, 0xFF, 0xFF}, 3},
      {"N sign 2", J5, 116, {2}, 3},
      {"root count 7", J4, 36, {7}, 7},
      {"root count negative", J4, 36, {0xFF, 0xFF, 0xFF, 0xFF}, 7},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Patched(C.Args, C.Offset, C.Bytes);
    ExpectJobFails("4,0,7," + std::to_string(C.Check));
  }
}

}  // namespace
}  // namespace kz::e2e
