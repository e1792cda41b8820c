// ReadJobFile and WriteResultFile in process: which records each job code
// reads, the exact bytes of each result, and what a failed write leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "curveworker/curve_job.h"
#include "curveworker/job_file.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

namespace kz {
namespace {

namespace fs = std::filesystem;
using test::TestBigInt;

std::vector<uint8_t> Bytes(const std::string& P) {
  std::ifstream F(P, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
}

void PutRecord(std::vector<uint8_t>& Out, const TBigInt* A) {
  const int32_t Head[2] = {A->Count, A->Sign};
  const auto* H = reinterpret_cast<const uint8_t*>(Head);
  Out.insert(Out.end(), H, H + 8);
  const auto* L = reinterpret_cast<const uint8_t*>(A->Limbs);
  if (A->Count > 0) Out.insert(Out.end(), L, L + 8 * A->Count);
}

std::vector<uint8_t> HeaderBytes(const TJobFileHeader& H) {
  const auto* P = reinterpret_cast<const uint8_t*>(&H);
  return std::vector<uint8_t>(P, P + sizeof H);
}

// The job records of CurveJob held by this fixture, and a job file in a
// fresh directory.
class JobFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("kz-jobfile-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    JobFileName = (Dir / "job.bin").string();
    std::memset(&CurveJob, 0, sizeof CurveJob);
    TCurveJob& J = CurveJob;
    PBigInt* const Fields[] = {&J.N, &J.K, &J.Q, &J.SqrtAux, &J.T, &J.V, &J.Base, &J.LucasQ,
                               &J.CurveA, &J.CurveB, &J.JInvariant, &J.PointX};
    int i = 0;
    for (PBigInt* F : Fields) *F = Records[i++];
    for (int r = 0; r < 6; ++r) J.PrimeDiscRoots.Roots[r] = Roots[r];
  }
  void TearDown() override { fs::remove_all(Dir); }

  void WriteFile(const std::vector<uint8_t>& B) {
    std::ofstream F(JobFileName, std::ios::binary | std::ios::trunc);
    F.write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
  }

  fs::path Dir;
  TestBigInt Records[12];
  TestBigInt Roots[6];
};

// A file that holds every record a job could read, each with a distinct
// value, read under each job code: the code alone decides what is read.
TEST_F(JobFileTest, EachJobCodeReadsItsRecords) {
  struct TCase {
    int32_t Code;
    int64_t AbsD;
    int32_t RootCount;
    // Expected values; "" = not read (stays as preset), "0" for SqrtAux.
    const char* Q;
    const char* K;
    const char* SqrtAux;
    const char* T;
    const char* V;
    int32_t RootsRead;
  };
  // File order: N=1001, Q=1002, K=-1003, SqrtAux=1004, then 1005, 1006, 1007.
  const TCase Cases[] = {
      {0, 4, 2, "", "", "0", "", "", 0},
      {3, 4, 2, "1002", "-1003", "0", "", "", 0},
      {-1, 4, 2, "1002", "-1003", "0", "", "", 0},
      {-2, 3, 2, "1002", "-1003", "0", "", "", 0},
      {-3, 7, 2, "1002", "-1003", "1004", "", "", 0},
      {-3, 4, 2, "1002", "-1003", "1004", "1005", "1006", 0},
      {-4, 3, 0, "1002", "-1003", "1004", "", "", 0},
      {-4, 3, 3, "1002", "-1003", "1004", "", "", 3},
      {-8, 3, 2, "1002", "-1003", "1004", "1005", "1006", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE("code " + std::to_string(C.Code) + " |D| " + std::to_string(C.AbsD) + " roots " +
                 std::to_string(C.RootCount));
    TJobFileHeader H{};
    H.Magic = JobFileMagic;
    H.AbsD = C.AbsD;
    H.ClassNumber = 6;
    H.GenusCount = 2;
    H.JobCode = C.Code;
    H.RootCount = C.RootCount;
    for (int i = 0; i < 6; ++i) H.PrimeDiscs[i] = -3 - 4 * i;
    std::vector<uint8_t> B = HeaderBytes(H);
    for (int64_t v : {1001, 1002, -1003, 1004, 1005, 1006, 1007}) {
      TestBigInt X;
      BigIntSetInt(X, v);
      PutRecord(B, X);
    }
    WriteFile(B);
    for (PBigInt P : {CurveJob.Q, CurveJob.K, CurveJob.SqrtAux, CurveJob.T, CurveJob.V}) BigIntSetInt(P, 77);
    for (TestBigInt& R : Roots) BigIntSetInt(R, 77);
    CurveJob.AbsD = CurveJob.ClassNumber = CurveJob.GenusCount = 0;
    CurveJob.PrimeDiscRoots.Count = 0;
    for (int64_t& D : CurveJob.PrimeDiscRoots.PrimeDiscs) D = 0;

    EXPECT_EQ(ReadJobFile(), C.Code);
    const auto Val = [](const char* Expected) { return std::string(*Expected ? Expected : "77"); };
    EXPECT_EQ(test::BigIntToDec(CurveJob.N), "1001");
    EXPECT_EQ(test::BigIntToDec(CurveJob.Q), Val(C.Q));
    EXPECT_EQ(test::BigIntToDec(CurveJob.K), Val(C.K));
    EXPECT_EQ(test::BigIntToDec(CurveJob.SqrtAux), Val(C.SqrtAux));
    EXPECT_EQ(test::BigIntToDec(CurveJob.T), Val(C.T));
    EXPECT_EQ(test::BigIntToDec(CurveJob.V), Val(C.V));
    const bool Header = C.Code <= -3;
    EXPECT_EQ(CurveJob.AbsD, Header ? C.AbsD : 0);
    EXPECT_EQ(CurveJob.ClassNumber, Header ? 6 : 0);
    EXPECT_EQ(CurveJob.GenusCount, Header ? 2 : 0);
    EXPECT_EQ(CurveJob.PrimeDiscRoots.Count, C.Code == -4 ? C.RootCount : 0);
    EXPECT_EQ(CurveJob.PrimeDiscRoots.PrimeDiscs[5], C.Code == -4 ? -23 : 0);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(test::BigIntToDec(Roots[i]), i < C.RootsRead ? std::to_string(1005 + i) : "77") << i;
  }
}

// Large numbers come through unchanged (against GMP), on both sides of the
// Barrett size and at the largest size.
TEST_F(JobFileTest, LargeNumbersReadExactly) {
  test::TestRandom Rng(99);
  for (int32_t Limbs : {97, 98, MaxNumberLimbs}) {
    TestBigInt N, Q, K;
    Rng.BigInt(N, Limbs, test::LimbShape::Random);
    Rng.BigInt(Q, Limbs / 2, test::LimbShape::Random, true);
    Rng.BigInt(K, 1, test::LimbShape::AllOnes);
    TJobFileHeader H{};
    H.Magic = JobFileMagic;
    H.JobCode = -1;
    std::vector<uint8_t> B = HeaderBytes(H);
    PutRecord(B, N);
    PutRecord(B, Q);
    PutRecord(B, K);
    WriteFile(B);
    ASSERT_EQ(ReadJobFile(), -1);
    EXPECT_TRUE(mpz_cmp(test::ToMpz(CurveJob.N), test::ToMpz(N)) == 0);
    EXPECT_TRUE(mpz_cmp(test::ToMpz(CurveJob.Q), test::ToMpz(Q)) == 0);
    EXPECT_TRUE(mpz_cmp(test::ToMpz(CurveJob.K), test::ToMpz(K)) == 0);
  }
}

// The result file of each result code holds exactly the header and the
// numbers of that code; codes of 0 and more write nothing.
TEST_F(JobFileTest, ResultFilesHoldTheNumbersOfTheirCode) {
  TCurveJob& J = CurveJob;
  test::TestRandom Rng(5);
  Rng.BigInt(J.N, 40, test::LimbShape::Random);
  Rng.BigInt(J.Q, 20, test::LimbShape::Random);
  BigIntSetInt(J.K, 12);
  BigIntSetInt(J.Base, 3);
  BigIntSetInt(J.LucasQ, -2);
  Rng.BigInt(J.CurveA, 40, test::LimbShape::Random, true);
  J.CurveA->Sign = 1;
  BigIntSetInt(J.CurveB, 0);
  Rng.BigInt(J.PointX, 39, test::LimbShape::Sparse);
  BigIntSetInt(J.JInvariant, -3375);
  struct TCase {
    int32_t JobCode;
    std::vector<PBigInt> After;  // numbers after N, Q, K
  };
  const TCase Cases[] = {
      {-1, {J.Base}},
      {-2, {J.LucasQ}},
      {-3, {J.CurveA, J.CurveB, J.PointX}},
      {-4, {J.JInvariant, J.PointX}},
      {-5, {}},
      {-100, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.JobCode);
    WriteFile({1, 2, 3});
    WriteResultFile(C.JobCode);
    TJobFileHeader H{};
    H.Magic = JobFileMagic;
    H.JobCode = -C.JobCode;
    std::vector<uint8_t> Expected = HeaderBytes(H);
    for (PBigInt P : {J.N, J.Q, J.K}) PutRecord(Expected, P);
    for (PBigInt P : C.After) PutRecord(Expected, P);
    EXPECT_EQ(Bytes(JobFileName), Expected);
  }
  for (int32_t Code : {0, 1, 4}) {
    WriteFile({1, 2, 3});
    WriteResultFile(Code);
    EXPECT_EQ(Bytes(JobFileName), std::vector<uint8_t>({1, 2, 3}));
  }
  // Only the result is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

// A result that cannot be completed never replaces the job: the job file
// keeps its bytes, no partial file is left beside it, and the triple names
// the step.
TEST_F(JobFileTest, FailedResultKeepsTheJob) {
  TCurveJob& J = CurveJob;
  test::TestRandom Rng(8);
  Rng.BigInt(J.N, 200, test::LimbShape::Random);
  BigIntSetInt(J.Q, 5);
  BigIntSetInt(J.K, 7);
  BigIntSetInt(J.Base, 2);
  const std::vector<uint8_t> JobBytes = {9, 8, 7, 6, 5};
  const auto Expect = [&](int32_t Step) {
    EXPECT_THROW(WriteResultFile(-1), EKZ);
    EXPECT_EQ(ErrModule, 0);
    EXPECT_EQ(ErrCode, ErrWriteResultFile);
    EXPECT_EQ(ErrCheck, Step);
  };

  // The file grows past the size limit while N is written.
  WriteFile(JobBytes);
  {
    struct sigaction Ignore {}, Old {};
    Ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &Ignore, &Old);
    rlimit Saved{};
    getrlimit(RLIMIT_FSIZE, &Saved);
    rlimit Small = Saved;
    Small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &Small);
    Expect(3);
    setrlimit(RLIMIT_FSIZE, &Saved);
    sigaction(SIGXFSZ, &Old, nullptr);
  }
  EXPECT_EQ(Bytes(JobFileName), JobBytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);

  // The finished result cannot take the job file's place.
  const std::string Saved = JobFileName;
  JobFileName = (Dir / "busy").string();
  fs::create_directories(Dir / "busy" / "inside");
  Expect(ResultReplaceStep);
  EXPECT_TRUE(fs::is_directory(Dir / "busy" / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);

  // No file can be created beside the job.
  JobFileName = (Dir / "missing" / "job.bin").string();
  Expect(1);
  JobFileName = Saved;
}

}  // namespace
}  // namespace kz
