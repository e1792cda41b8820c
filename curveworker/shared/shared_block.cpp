// Number slots, prime-discriminant roots, the error report and the progress
// words of the shared block.
#include "curveworker/shared/shared_block.h"

#include <cstring>

#include "curveworker/runtime/kz64_globals.h"

namespace kz {

// nullptr while no block is attached; the progress routines below check it, so their calls before
// an attach do nothing.
TSharedBlock* SharedBlock = nullptr;
const void* PrimeTableSegment = nullptr;
int32_t WorkerStatus = 0;

namespace {

// Word is a pointer to member, so the four progress setters share one null check and one
// whole-word store; none of them sets Changed, which ProgressChanged does once the group is
// written.
void ProgressWord(int64_t TSharedBlock::*Word, int64_t Value) {
  if (SharedBlock != nullptr) BlockStore(SharedBlock->*Word, Value);
}

}  // namespace

void ProgressStatus(int64_t Value) { ProgressWord(&TSharedBlock::Status, Value); }
void ProgressStageInfo(int64_t Value) { ProgressWord(&TSharedBlock::StageInfo, Value); }
void ProgressPercent(int64_t Value) { ProgressWord(&TSharedBlock::Progress, Value); }
void ProgressSubStage(int64_t Value) { ProgressWord(&TSharedBlock::SubStage, Value); }
void ProgressChanged() {
  // The release store makes the value words written before it visible to a reader that sees
  // Changed = 1 through an acquire load.
  if (SharedBlock != nullptr) BlockSignalChanged(SharedBlock);
}

void WriteReport(TSharedBlock* Block, int32_t Kind, int32_t Module, int32_t Code, int32_t Check) {
  TErrorReport& R = Block->ErrorReport;
  std::atomic_ref<int32_t>(R.Kind).store(Kind, std::memory_order_relaxed);
  std::atomic_ref<int32_t>(R.Module).store(Module, std::memory_order_relaxed);
  std::atomic_ref<int32_t>(R.Code).store(Code, std::memory_order_relaxed);
  // Kind, Module and Code are relaxed and Check is stored last with release, so a reader that
  // loads Check with acquire also sees the three stores before it.
  std::atomic_ref<int32_t>(R.Check).store(Check, std::memory_order_release);
}

// Count and Sign are read once and checked before anything is copied, so no
// value in the slot can make the copy leave the slot or the record.
void LoadSlot(const TNumberSlot& Slot, PBigInt Dest) {
  // The const_cast only serves BlockLoad, which takes a non-const reference; the slot is only
  // read.
  TNumberSlot& S = const_cast<TNumberSlot&>(Slot);
  const int64_t Count = BlockLoad(S.Count);
  const int64_t Sign = BlockLoad(S.Sign);
  // Count 2596 or -1 raises check 1; Sign 2, or Sign 1 with Count 0 (a negative zero), raises
  // check 2.
  if (Count < 0 || Count > SlotLimbs) RaiseError(ModMain, ErrBadBlockRecord, CheckSlotCount);
  if ((Sign != 0 && Sign != 1) || (Count == 0 && Sign != 0))
    RaiseError(ModMain, ErrBadBlockRecord, CheckSlotSign);
  const int32_t n = static_cast<int32_t>(Count);
  // Dest grows only when it is too small; its limbs past n keep old contents, which Count = n
  // leaves unused.
  if (n > Dest->Capacity) BigIntReserve(Dest, n);
  if (n > 0) std::memcpy(Dest->Limbs, Slot.Limbs, static_cast<size_t>(n) * sizeof(uint64_t));
  Dest->Count = n;
  Dest->Sign = static_cast<int32_t>(Sign);
  // A zero top limb would make Count overstate the number; Dest is set to zero before the raise,
  // so it is never left holding an unnormalised value.
  if (n > 0 && Dest->Limbs[n - 1] == 0) {
    Dest->Count = 0;
    Dest->Sign = 0;
    RaiseError(ModMain, ErrBadBlockRecord, CheckSlotTopLimb);
  }
}

void StoreSlot(TNumberSlot& Slot, PBigInt Src) {
  // The check comes before any store, so a rejected number leaves the slot unchanged.
  if (Src->Count < 0 || Src->Count > SlotLimbs) RaiseError(ModMain, ErrBadBlockRecord, CheckStoreTooLarge);
  // Slot limbs past the new Count keep older values; a load copies only Count of them.
  BlockStore(Slot.Count, Src->Count);
  BlockStore(Slot.Sign, Src->Sign);
  for (int32_t i = 0; i < Src->Count; ++i)
    std::atomic_ref<uint64_t>(Slot.Limbs[i]).store(Src->Limbs[i], std::memory_order_relaxed);
}

void LoadNumber(TSharedBlock* Block, int32_t Index, PBigInt Dest) { LoadSlot(Block->Numbers[Index], Dest); }
void StoreNumber(TSharedBlock* Block, int32_t Index, PBigInt Src) { StoreSlot(Block->Numbers[Index], Src); }
void LoadExtraNumber(TSharedBlock* Block, int32_t Index, PBigInt Dest) {
  LoadSlot(Block->ExtraNumbers[Index], Dest);
}
void StoreExtraNumber(TSharedBlock* Block, int32_t Index, PBigInt Src) {
  StoreSlot(Block->ExtraNumbers[Index], Src);
}

void LoadPrimeDiscRoots(TSharedBlock* Block, PPrimeDiscRoots Rec) {
  const int64_t Count = BlockLoad(Block->PrimeDiscCount);
  // Count is checked before any entry is read, so no value in the block can index past the six
  // entries.
  if (Count < 0 || Count > MaxPrimeDiscs) RaiseError(ModMain, ErrBadBlockRecord, CheckPrimeDiscCount);
  Rec->Count = static_cast<int32_t>(Count);
  Rec->Pending = static_cast<int32_t>(BlockLoad(Block->PrimeDiscPending));
  for (int32_t i = 0; i < Rec->Count; ++i) {
    Rec->PrimeDiscs[i] = BlockLoad(Block->PrimeDiscs[i]);
    // Root i comes from ExtraNumbers[i]; Rec->Roots[i] must already point at a pool record.
    LoadSlot(Block->ExtraNumbers[i], Rec->Roots[i]);
  }
}

void StorePrimeDiscRoots(TSharedBlock* Block, PPrimeDiscRoots Rec) {
  // The same range check as the load, made before anything is stored, so a bad Count leaves the
  // block untouched.
  if (Rec->Count < 0 || Rec->Count > MaxPrimeDiscs) RaiseError(ModMain, ErrBadBlockRecord, CheckPrimeDiscCount);
  BlockStore(Block->PrimeDiscCount, Rec->Count);
  BlockStore(Block->PrimeDiscPending, Rec->Pending);
  for (int32_t i = 0; i < Rec->Count; ++i) {
    BlockStore(Block->PrimeDiscs[i], Rec->PrimeDiscs[i]);
    StoreSlot(Block->ExtraNumbers[i], Rec->Roots[i]);
  }
}

}  // namespace kz
