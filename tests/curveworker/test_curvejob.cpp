// The job driver in process: settings taken from the block before its words
// are reset, the pool released on both paths, and the pass loop of the
// general job with its log entries, precision scaling and final errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "curveworker/curve_job.h"
#include "curveworker/job_file.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"

namespace kz {
namespace {

namespace fs = std::filesystem;

class CurveJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("kz-curvejob-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    ExeDir = Dir.string() + "/";
    ExeName = "curve-worker";
    Block.reset(static_cast<TSharedBlock*>(::operator new(sizeof(TSharedBlock))));
    std::memset(Block.get(), 0xA5, sizeof(TSharedBlock));
    SharedBlock = Block.get();
    SetDefaultSettings();
    std::memset(&CurveJob, 0, sizeof CurveJob);
  }
  void TearDown() override {
    SharedBlock = nullptr;
    SetDefaultSettings();
    fs::remove_all(Dir);
  }

  std::string Log() const {
    std::ifstream F(ExeDir + "kezlo-error.log");
    return std::string(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
  }
  // The entry texts of the log, in order.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> Texts;
    const std::string L = Log();
    for (size_t p = 0; (p = L.find("Program: curve-worker\n", p)) != std::string::npos;) {
      p += 22;
      Texts.push_back(L.substr(p, L.find('\n', p) - p));
    }
    return Texts;
  }

  // A job file with N of NLimbs limbs (top limb 1), Q = 7, K = 3, SqrtAux 0.
  void WriteJob(int32_t Code, int64_t AbsD = 7, int32_t NLimbs = 1) {
    JobFileName = (Dir / "job.bin").string();
    TJobFileHeader H{};
    H.Magic = JobFileMagic;
    H.JobCode = Code;
    H.AbsD = AbsD;
    std::ofstream F(JobFileName, std::ios::binary | std::ios::trunc);
    F.write(reinterpret_cast<const char*>(&H), sizeof H);
    std::vector<uint64_t> N(static_cast<size_t>(NLimbs), 0x9E3779B97F4A7C15ull);
    N.back() = 1;
    const auto Put = [&](const std::vector<uint64_t>& L) {
      const int32_t Head[2] = {static_cast<int32_t>(L.size()), 0};
      F.write(reinterpret_cast<const char*>(Head), 8);
      F.write(reinterpret_cast<const char*>(L.data()), static_cast<std::streamsize>(8 * L.size()));
    };
    Put(N);
    Put({7});
    Put({3});
    Put({});
  }

  struct Deleter {
    void operator()(TSharedBlock* B) const { ::operator delete(B); }
  };
  std::unique_ptr<TSharedBlock, Deleter> Block;
  fs::path Dir;
};

// The job reads the six input words before it resets them, whether it then
// succeeds or fails, and hands the pool back to where it found it.
TEST_F(CurveJobTest, SettingsComeFromTheBlockBeforeTheReset) {
  for (int32_t Code : {-6, 0}) {
    SCOPED_TRACE(Code);
    SetDefaultSettings();
    TSharedBlock* B = Block.get();
    B->MaxJDegree = (int64_t(5) << 32) | 9;  // the low 32 bits count
    B->AllowOmegaInvariants = 0;
    B->PrecisionPercent = 250;
    B->UseGaloisFiles = 0;
    B->AuxValue = 12;
    B->AllowDoubleEtaInvariants = 0;
    WriteJob(Code);
    const int32_t Mark = BigIntTempMark();
    if (Code < 0) {
      RunCurveJob();
      EXPECT_EQ(WorkerStatus, StatusOK);
    } else {
      EXPECT_THROW(RunCurveJob(), EKZ);
      EXPECT_EQ(ErrCode, ErrJobCode);
      EXPECT_EQ(ErrCheck, 1);
    }
    EXPECT_EQ(BigIntTempMark(), Mark);
    EXPECT_EQ(Settings.MaxJDegree, 9);
    EXPECT_FALSE(Settings.AllowOmegaInvariants);
    EXPECT_EQ(Settings.PrecisionPercent, 250);
    EXPECT_FALSE(Settings.UseGaloisFiles);
    EXPECT_FALSE(Settings.AllowDoubleEtaInvariants);
    EXPECT_EQ(B->MaxJDegree, -1);
    EXPECT_EQ(B->AllowOmegaInvariants, 0);
    EXPECT_EQ(B->PrecisionPercent, 0);
    EXPECT_EQ(B->UseGaloisFiles, 0);
    EXPECT_EQ(B->AuxValue, 0);
    EXPECT_EQ(B->AllowDoubleEtaInvariants, 0);
  }
}

// N of 98 limbs or more is held in the Barrett cache while the job runs
// (TBarrettHold); the cache is empty once the job ends, before the result is
// written and on the way out of an exception.
TEST_F(CurveJobTest, BarrettCacheFromNinetyEightLimbs) {
  for (int32_t Limbs : {97, 98}) {
    SCOPED_TRACE(Limbs);
    WriteJob(-3, 5, Limbs);  // |D| = 5 has no class-number-one curve: the job fails
    EXPECT_THROW(RunCurveJob(), EKZ);
    EXPECT_EQ(BarrettModulus->Count, 0);
    BarrettCacheClear();
  }
  WriteJob(-5, 7, 120);
  RunCurveJob();
  EXPECT_EQ(BarrettModulus->Count, 0);
}

// Every pass fails in the class-polynomial stage, whatever it raises: four
// log entries, the precision grows 100, 119, 141, 167, and (0, 6, 100).
TEST_F(CurveJobTest, ClassPolynomialFailingEveryPass) {
  CurveJob.AbsD = 1000003;
  CurveJob.ClassNumber = 12;
  std::vector<int32_t> Precisions;
  int Calls = 0;
  const auto ClassPoly = [&]() {
    Precisions.push_back(Settings.PrecisionPercent);
    EXPECT_EQ(Block->Status, 5);
    EXPECT_EQ(Block->StageInfo, 12);
    EXPECT_EQ(Block->Progress, 0);
    EXPECT_EQ(Block->Changed, 1);
    switch (Calls++) {
      case 0: RaiseError(19, 3, 1);
      case 1: throw std::bad_alloc();
      case 2: throw EAbort();
      default: throw 42;
    }
  };
  bool CurveCalled = false;
  try {
    RunClassPolyPasses(ClassPoly, [&] { return CurveCalled = true; });
    ADD_FAILURE() << "no exception";
  } catch (const EKZ&) {
  }
  EXPECT_EQ(ErrModule, 0);
  EXPECT_EQ(ErrCode, ErrClassPolyFailed);
  EXPECT_EQ(ErrCheck, 100);
  EXPECT_FALSE(CurveCalled);
  EXPECT_EQ(Precisions, (std::vector<int32_t>{100, 119, 141, 167}));
  EXPECT_EQ(Settings.PrecisionPercent, 167);
  const std::vector<std::string> Expected = {
      "HD = 1000003 (Pass = 1): Cannot J invariant", "HD = 1000003 (Pass = 2): Cannot J invariant",
      "HD = 1000003 (Pass = 3): Cannot J invariant", "HD = 1000003 (Pass = 4): Cannot J invariant"};
  EXPECT_EQ(LogTexts(), Expected);
}

// Both kinds of failure count against the same four passes.
TEST_F(CurveJobTest, MixedFailuresEndWithNoCurve) {
  CurveJob.AbsD = 23;
  int Pass = 0;
  const auto ClassPoly = [&]() {
    if (++Pass == 1) RaiseError(20, 1, 1);
  };
  const auto Curve = [&]() {
    EXPECT_EQ(Block->Status, 4);
    EXPECT_EQ(Block->StageInfo, 0);
    EXPECT_EQ(Block->SubStage, 0);
    return false;
  };
  EXPECT_THROW(RunClassPolyPasses(ClassPoly, Curve), EKZ);
  EXPECT_EQ(ErrCode, ErrNoCurve);
  EXPECT_EQ(ErrCheck, 100);
  EXPECT_EQ(Pass, 4);
  const std::vector<std::string> Expected = {
      "HD = 23 (Pass = 1): Cannot J invariant", "HD = 23 (Pass = 2): Cannot find curve",
      "HD = 23 (Pass = 3): Cannot find curve", "HD = 23 (Pass = 4): Cannot find curve"};
  EXPECT_EQ(LogTexts(), Expected);
}

// A curve found in the third pass ends the loop with two entries; an
// exception out of the curve search is not a failed pass and goes through.
TEST_F(CurveJobTest, SuccessAndCurveErrors) {
  CurveJob.AbsD = 71;
  Settings.PrecisionPercent = 90;
  int Pass = 0;
  RunClassPolyPasses([&] { ++Pass; }, [&] { return Pass == 3; });
  EXPECT_EQ(Pass, 3);
  EXPECT_EQ(Settings.PrecisionPercent, 90 * 119 / 100 * 119 / 100);
  EXPECT_EQ(LogTexts().size(), 2u);
  EXPECT_EQ(Block->Status, 4);

  fs::remove(ExeDir + "kezlo-error.log");
  Pass = 0;
  EXPECT_THROW(RunClassPolyPasses([&] { ++Pass; }, []() -> bool { RaiseError(12, 1, 1); }), EKZ);
  EXPECT_EQ(Pass, 1);
  EXPECT_EQ(ErrModule, 12);
  EXPECT_TRUE(LogTexts().empty());
}

}  // namespace
}  // namespace kz
