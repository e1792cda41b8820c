// The order worker's start-up and job: the classical task on N-1 and N+1,
// the CM task with its pending roots and candidate traces, and the results.
#include "orderworker/factor_job.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <iterator>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/isqrt.h"
#include "arith/sqrtmod.h"
#include "classpoly/class_number.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/worker_frame.h"

namespace kz {

namespace {

// From this many limbs of N on the candidates go through TryOrder.
constexpr int32_t CandidateLimbs = 16;

// The size of the segment named by the identifier text; 0 when unknown.
uint64_t SegmentSize(const char* Text) {
  const int ShmId = SegmentIdOf(Text);
  shmid_ds Info{};
  if (shmctl(ShmId, IPC_STAT, &Info) != 0) return 0;
  return static_cast<uint64_t>(Info.shm_segsz);
}

// Roots[i] := a square root of PrimeDiscs[i] modulo N for every pending i,
// each checked against its discriminant.
void ComputePendingRoots(TPrimeDiscRoots& Rec, PBigInt N, PBigInt SqrtAux) {
  TBigIntTempGuard Guard;
  PBigInt Check, Disc;
  BigIntTempGet2(Check, Disc);
  for (int32_t i = 0; i < Rec.Count; ++i) {
    if ((static_cast<uint32_t>(Rec.Pending) >> i & 1) == 0) continue;
    SqrtIntModP(Rec.Roots[i], N, Rec.PrimeDiscs[i], SqrtAux);
    BigIntSqr(Check, Rec.Roots[i]);
    BigIntSetInt(Disc, Rec.PrimeDiscs[i]);
    BigIntSub(Check, Disc);
    BigIntMod(Check, N);
    if (Check->Count != 0) RaiseError(ModMain, 4, 3);
  }
}

// The prime discriminants of Rec multiply to D, a non-zero |D| <=
// MaxJobAbsD. The product goes in 128 bits and stops as soon as its
// magnitude passes |D|: every entry is an integer, so a non-zero product
// never shrinks again, and before each step the magnitude is at most |D|,
// so |D| times a 64-bit entry cannot overflow. A zero entry makes the
// product 0, never D.
bool DiscsMultiplyTo(const TPrimeDiscRoots& Rec, int64_t D) {
  const __int128 Bound = D < 0 ? -static_cast<__int128>(D) : D;
  __int128 Product = 1;
  for (int32_t i = 0; i < Rec.Count; ++i) {
    Product *= Rec.PrimeDiscs[i];
    if (Product > Bound || Product < -Bound) return false;
  }
  return Product == D;
}

// The CM task: pending roots, then the candidate traces.
void RunCMTask(TOrderTask& Task, int64_t Mode) {
  TPrimeDiscRoots Rec{};
  // Refused once the pending roots, which do not depend on D, are stored,
  // before Cornacchia's step and any sieve. No curve of a |D| beyond the
  // bound can be built, and its class number alone would take minutes (and
  // come out wrong far above it). A discriminant is 0 or 1 modulo 4, so
  // -|D| is none when |D| is 1 or 2 modulo 4: it has no order, no class
  // number and no curve. Prime discriminants whose product is not -|D| belong
  // to another discriminant: their roots would give the trace of another
  // order and their count the genera of another D (a task that lists none
  // gives T and V itself). Entries that multiply to -|D| but are not its
  // prime discriminants (1, a composite, a prime with the wrong sign, one
  // twice) would give a wrong genus count 2^(Count-1).
  const auto RefuseMode = [Mode, &Rec] {
    if (Mode > MaxJobAbsD) RaiseError(ModMain, ErrOrderTask, CheckTaskAbsD);
    if (Mode % 4 == 1 || Mode % 4 == 2) RaiseError(ModMain, ErrOrderTask, CheckTaskNoDisc);
    if (Rec.Count > 0 && !DiscsMultiplyTo(Rec, -Mode)) RaiseError(ModMain, ErrOrderTask, CheckTaskDiscProduct);
    if (Rec.Count > 0 && !ArePrimeDiscsOf(Rec.PrimeDiscs, Rec.Count, static_cast<uint64_t>(Mode)))
      RaiseError(ModMain, ErrOrderTask, CheckTaskPrimeDiscs);
  };
  TSharedBlock* Block = SharedBlock;
  Task.MaxGain = std::max<int32_t>(static_cast<int32_t>(BlockLoad(Block->ResultA)), 1);
  Task.MinGain = std::max<int32_t>(static_cast<int32_t>(BlockLoad(Block->ResultB)), 1);

  PBigInt T, V, SqrtAux, t, v, a, b;
  BigIntTempGetN(Rec.Roots, MaxPrimeDiscs);
  BigIntTempGet3(T, V, SqrtAux);
  BigIntTempGet2(t, v);
  BigIntTempGet2(a, b);
  LoadNumber(Block, 0, Task.N);
  LoadNumber(Block, 1, T);
  LoadNumber(Block, 2, V);
  LoadNumber(Block, 3, Task.CofactorBound);
  LoadNumber(Block, 4, Task.CornacchiaBound);
  LoadNumber(Block, 5, SqrtAux);
  LoadPrimeDiscRoots(Block, &Rec);
  Task.NBits = BigIntBitLength(Task.N);
  BigIntAssign(Task.NPlus1, Task.N);
  BigIntInc(Task.NPlus1);

  if (Rec.Pending != 0) {
    TBarrettHold Barrett(Task.N);
    ComputePendingRoots(Rec, Task.N, SqrtAux);
    StorePrimeDiscRoots(Block, &Rec);
    BlockStore(Block->StageInfo, 1);
    RefuseMode();
    const bool Found = CornacchiaRoots(Task, Rec, T, V);
    Barrett.Release();
    if (!Found) {
      WorkerStatus = StatusRejected;
      return;
    }
  } else {
    RefuseMode();
    if (T->Count != 0 && V->Count != 0 && !BigIntSqrtIsExact(V)) {
      WorkerStatus = StatusRejected;
      return;
    }
  }

  const bool Large = Task.N->Count >= CandidateLimbs;
  const auto Try = [&](PBigInt tt, PBigInt vv) { return Large ? TryOrder(Task, tt, vv) : TryOrderSmall(Task, tt, vv); };

  if (Try(T, V)) {
    // The class-number series is exact for fundamental discriminants only;
    // for another one (GenusCount 0, exact up to the bound) it gives a number
    // that is not h, so both words say 0: no class number is given.
    const int32_t Genera = GenusCount(static_cast<uint64_t>(Mode));
    if (Genera == 0)
      WriteFactorResults(Task, Mode, 0, 0);
    else
      // 2^(Count-1) of a record that lists prime discriminants: they are D's
      // (ArePrimeDiscsOf), so Genera is that number.
      WriteFactorResults(Task, Mode, ClassNumber(Mode), Genera);
    return;
  }
  if (Mode == 4) {
    // 4N = T^2 + 4V^2 = (2V)^2 + 4(T/2)^2.
    BigIntShl1(V);
    BigIntAssign(v, T);
    BigIntShr1(v);
    if (Try(V, v)) {
      WriteFactorResults(Task, Mode, 1, 1);
      return;
    }
  } else if (Mode == 3) {
    // a = (T+V)/2, b = (T-V)/2: the traces a + V and b - V with the
    // companions b and a.
    BigIntAdd3(a, T, V);
    BigIntShr1(a);
    BigIntSub3(b, T, V);
    BigIntShr1(b);
    BigIntAdd3(t, a, V);
    if (Try(t, b)) {
      WriteFactorResults(Task, Mode, 1, 1);
      return;
    }
    BigIntSub3(t, b, V);
    if (Try(t, a)) {
      WriteFactorResults(Task, Mode, 1, 1);
      return;
    }
  }
  WorkerStatus = StatusNotFound;
}

}  // namespace

void WriteFactorResults(TOrderTask& Task, int64_t Mode, int32_t A, int32_t B) {
  TSharedBlock* Block = SharedBlock;
  StoreNumber(Block, 0, Task.X);
  StoreNumber(Block, 1, Task.F1);
  if (Mode == 3 || Mode == 4) {
    StoreNumber(Block, 2, Task.OutT);
    StoreNumber(Block, 3, Task.OutV);
  }
  if (Mode == 2) BlockStore(Block->Mode, 2);
  BlockStore(Block->ResultA, A);
  BlockStore(Block->ResultB, B);
  NanoSleep(5000);
}

void RunFactorJob(const TPrimeResidue* Table, int32_t LastIndex) {
  TSharedBlock* Block = SharedBlock;
  const int64_t Mode = BlockLoad(Block->Mode);
  BlockStore(Block->StageInfo, 0);
  NanoSleep(5000);
  TBigIntTempGuard Guard;

  TOrderTask Task{};
  Task.Table = Table;
  Task.LastIndex = LastIndex;
  Task.AbsD = Mode;
  PBigInt* const Records[] = {&Task.N, &Task.NPlus1, &Task.X, &Task.Y, &Task.F1, &Task.F2,
                              &Task.OutT, &Task.OutV, &Task.CofactorBound, &Task.CornacchiaBound};
  BigIntTempGetVars(Records, static_cast<int32_t>(std::size(Records)) - 1);

  if (Mode >= 3) {
    RunCMTask(Task, Mode);
    return;
  }
  LoadNumber(Block, 0, Task.N);
  LoadNumber(Block, 1, Task.CofactorBound);
  Task.NBits = BigIntBitLength(Task.N);
  BigIntAssign(Task.X, Task.N);
  BigIntDec(Task.X);
  BigIntAssign(Task.Y, Task.N);
  BigIntInc(Task.Y);
  BigIntSetOne(Task.F1);
  BigIntSetOne(Task.F2);
  const int32_t Side = FactorNeighbours(Task);
  if (Side > 0) WriteFactorResults(Task, Side, 0, 0);
  else WorkerStatus = StatusNotFound;
}

void OrderWorkerMain(int argc, char** argv) {
  if (argc != 3) StartupFail(StatusArgCount);
  if (!AttachSharedBlock(argv[1])) StartupFail(StatusArg1Failed);
  // The block as the table would change under the sieve with the worker's
  // own progress writes.
  if (SegmentIdOf(argv[1]) == SegmentIdOf(argv[2])) StartupFail(StatusArg2Failed);
  if (!AttachPrimeTable(argv[2], sizeof(TPrimeResidue))) StartupFail(StatusArg2Failed);
  // A table that names entries beyond its segment, or whose entries would
  // divide by zero or never end a division, cannot be used.
  const auto* Table = static_cast<const TPrimeResidue*>(PrimeTableSegment);
  int32_t LastIndex = 0;
  if (PrimeTableProblem(Table, SegmentSize(argv[2]), &LastIndex) != nullptr) StartupFail(StatusArg2Failed);
  RunFactorJob(Table, LastIndex);
}

}  // namespace kz
