// The curve worker's job driver: settings from the block, the job records,
// the dispatch on the job code and the pass loop of the general job.
#include "curveworker/curve_job.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "arith/bigint_addsub.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/classical_bounds.h"
#include "arith/probable_prime.h"
#include "classpoly/class_poly_root.h"
#include "classpoly/class_number.h"
#include "curveworker/classical_steps.h"
#include "curveworker/curve_search.h"
#include "curveworker/job_file.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/worker_frame.h"

namespace kz {

TCurveJob CurveJob;

void TakeSettingsFromBlock() {
  TSharedBlock* B = SharedBlock;
  if (B == nullptr) return;
  const int64_t MaxJDegree = BlockLoad(B->MaxJDegree);
  const int64_t AllowOmega = BlockLoad(B->AllowOmegaInvariants);
  const int64_t Precision = BlockLoad(B->PrecisionPercent);
  const int64_t UseGalois = BlockLoad(B->UseGaloisFiles);
  (void)BlockLoad(B->AuxValue);
  const int64_t AllowDoubleEta = BlockLoad(B->AllowDoubleEtaInvariants);
  Settings.MaxJDegree = static_cast<int32_t>(MaxJDegree);
  Settings.AllowOmegaInvariants = AllowOmega != 0;
  Settings.PrecisionPercent =
      std::clamp(static_cast<int32_t>(Precision), MinPrecisionPercent, MaxPrecisionPercent);
  Settings.UseGaloisFiles = UseGalois != 0;
  Settings.AllowDoubleEtaInvariants = AllowDoubleEta != 0;
  BlockStore(B->MaxJDegree, -1);
  BlockStore(B->AllowOmegaInvariants, 0);
  BlockStore(B->PrecisionPercent, 0);
  BlockStore(B->UseGaloisFiles, 0);
  BlockStore(B->AuxValue, 0);
  BlockStore(B->AllowDoubleEtaInvariants, 0);
}

namespace {

void ShowPhase(int64_t Phase) {
  ProgressStatus(Phase);
  ProgressStageInfo(0);
  ProgressChanged();
}

void ScalePrecision() {
  Settings.PrecisionPercent = static_cast<int32_t>(static_cast<int64_t>(Settings.PrecisionPercent) * 119 / 100);
}

std::string PassText(int32_t Pass) {
  return "HD = " + std::to_string(CurveJob.AbsD) + " (Pass = " + std::to_string(Pass) + "): ";
}

// 4N = T^2 + AbsD V^2.
bool IsNormOfTrace(PBigInt N, PBigInt T, PBigInt V, int64_t AbsD) {
  TBigIntTempGuard Guard;
  PBigInt Sum, Four;
  BigIntTempGet2(Sum, Four);
  BigIntSqr(Sum, V);
  BigIntMulWord(Sum, static_cast<uint64_t>(AbsD));
  BigIntSqr(Four, T);
  BigIntAdd(Sum, Four);
  BigIntAssign(Four, N);
  BigIntShl(Four, 2);
  return BigIntCompare(Sum, Four) == 0;
}

void ResetJob() {
  TCurveJob& J = CurveJob;
  std::memset(&J, 0, sizeof J);
}

}  // namespace

void TakeJobRecords() {
  TCurveJob& J = CurveJob;
  PBigInt* const Vars[] = {&J.N,      &J.K,      &J.Q,      &J.SqrtAux,    &J.T,     &J.V,
                           &J.Base,   &J.LucasQ, &J.CurveA, &J.CurveB,     &J.JInvariant, &J.PointX};
  BigIntTempGetVars(Vars, static_cast<int32_t>(sizeof Vars / sizeof Vars[0]) - 1);
  BigIntTempGetN(J.Roots.Items, RootListSize);
  BigIntTempGetN(J.PrimeDiscRoots.Roots, MaxPrimeDiscs);
}

void CheckJobValues(const TCurveJob& J) {
  if (J.JobCode < JobClassPoly) return;
  if (BigIntCompareWord(J.Q, 1) <= 0) RaiseError(ModMain, ErrJobValue, CheckJobQ);
  if (BigIntCompareWord(J.K, 0) <= 0) RaiseError(ModMain, ErrJobValue, CheckJobK);
  if (BigIntCompareWord(J.N, 5) < 0 || (J.N->Limbs[0] & 1) == 0)
    RaiseError(ModMain, ErrJobValue, CheckJobN);
  if (J.JobCode == JobClassPoly && J.AbsD > MaxJobAbsD)
    RaiseError(ModMain, ErrJobValue, CheckJobAbsD);
  // The twist search of |D| = 3 and 4 looks for the curve of trace T; with
  // T and V of another N no twist matches and it runs its whole budget of
  // powers modulo N.
  if (J.JobCode == JobKnownDisc && (J.AbsD == 3 || J.AbsD == 4) && !IsNormOfTrace(J.N, J.T, J.V, J.AbsD))
    RaiseError(ModMain, ErrJobValue, CheckJobTrace);
  // An N that the probable-prime test proves composite (only the verdicts
  // that prove it count, arith/probable_prime.h) has no step that proves it
  // prime, and the twist search, which counts on the residues of a prime,
  // would run its whole budget of powers modulo N for nothing (or, by
  // chance, pass a curve that proves nothing). A few powerings, nothing next
  // to the point test that follows; N is already in the Barrett cache when
  // it is large, and the test leaves it there.
  if (J.JobCode == JobKnownDisc) {
    bool Composite = false;
    IsProbablePrime(J.N, &Composite);
    if (Composite) RaiseError(ModMain, ErrJobValue, CheckJobComposite);
  }
  if (J.JobCode == JobPocklington || J.JobCode == JobLucas) {
    // N - 1 = K Q for job -1, N + 1 = K Q with K even for job -2.
    const int32_t e = J.JobCode == JobPocklington ? -1 : 1;
    if (!IsSplitOf(J.N, e, J.K, J.Q) || (e > 0 && (J.K->Limbs[0] & 1) != 0))
      RaiseError(ModMain, ErrJobValue, CheckJobSplit);
    if (!SquareExceeds(J.Q, -e, J.N)) RaiseError(ModMain, ErrJobValue, CheckJobBound);
  }
}

void RunClassPolyPasses(const std::function<void()>& ClassPolyStep,
                        const std::function<bool()>& CurveStep) {
  for (int32_t Pass = 1;; ++Pass, ScalePrecision()) {
    ProgressStatus(PhaseClassPoly);
    ProgressStageInfo(CurveJob.ClassNumber);
    ProgressPercent(0);
    ProgressChanged();

    bool HaveRoots = true;
    try {
      ClassPolyStep();
    } catch (...) {
      HaveRoots = false;
    }
    if (!HaveRoots) {
      LogMessage(PassText(Pass) + "Cannot J invariant");
      if (Pass >= MaxPasses) RaiseError(ModMain, ErrClassPolyFailed, 100);
      continue;
    }

    ProgressStatus(PhaseCurveSearch);
    ProgressStageInfo(0);
    ProgressSubStage(0);
    ProgressChanged();
    if (CurveStep()) return;
    LogMessage(PassText(Pass) + "Cannot find curve");
    if (Pass >= MaxPasses) RaiseError(ModMain, ErrNoCurve, 100);
  }
}

void RunCurveJob() {
  TakeSettingsFromBlock();
  NanoSleep(5000);
  ResetJob();
  TBigIntTempGuard Guard;
  TakeJobRecords();
  TCurveJob& J = CurveJob;

  J.JobCode = ReadJobFile();
  if (J.JobCode >= 0) RaiseError(ModMain, ErrJobCode, 1);
  TBarrettHold Barrett(J.N);
  CheckJobValues(J);
  J.NMod8 = J.N->Count > 0 ? static_cast<int32_t>(J.N->Limbs[0] & 7) : 0;

  switch (J.JobCode) {
    case JobClassPoly:
      RunClassPolyPasses(
          [&] {
            ClassPolyRoot(J.Roots, J.N, J.SqrtAux, J.AbsD, J.ClassNumber, J.GenusCount,
                          J.PrimeDiscRoots, J.TowerTaken);
          },
          [&] { return FindCurve(J); });
      break;
    case JobKnownDisc:
      ShowPhase(PhaseCurveSearch);
      RunKnownDiscJob(J);
      break;
    case JobLucas:
      ShowPhase(PhaseLucasSearch);
      FindLucasParameter();
      break;
    case JobPocklington:
      ShowPhase(PhaseBaseSearch);
      FindPocklingtonBase();
      break;
    default:
      // Codes below -4 run no job; the result holds N, Q and K.
      break;
  }

  Barrett.Release();
  WriteResultFile(J.JobCode);
  WorkerStatus = StatusOK;
}

void CurveWorkerMain(int argc, char** argv) {
  if (argc != 3) StartupFail(StatusArgCount);
  JobFileName = argv[1];
  if (!FileExists(JobFileName)) StartupFail(StatusArg1Failed);
  if (!AttachSharedBlock(argv[2])) StartupFail(StatusArg2Failed);
  RunCurveJob();
}

}  // namespace kz
