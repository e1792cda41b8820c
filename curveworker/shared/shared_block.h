// The shared-memory block between the controller and a worker: its layout,
// the number slots, the error report, the prime-discriminant roots, and the
// routines that move numbers and progress words into and out of it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "arith/bigint_storage.h"
#include "arith/kz64_types.h"

namespace kz {

// Limbs of one number slot (the largest number the system moves).
constexpr int32_t SlotLimbs = 2595;
static_assert(SlotLimbs == MaxNumberLimbs, "a slot holds the largest number a record holds");
// Smallest segment a worker accepts as its block.
constexpr int64_t SharedBlockSize = 249536;  // 0x3CEC0
// Entries of a prime-discriminant root record.
constexpr int32_t MaxPrimeDiscs = 6;

// Worker kinds of the error report.
enum : int32_t {
  KindOrderWorker = 3,
  KindCurveWorker = 4,
  KindVerifyWorker = 5,
};

// Final status values and start-up codes.
enum : int32_t {
  StatusOK = 0,
  StatusRejected = 1,
  StatusNotFound = 2,
  StatusError = -1,
  StatusArgCount = -65537,
  StatusArg1Failed = -65538,
  StatusArg2Failed = -65539,
};

// Error code (module 0) of a block record that breaks the data model; the
// check numbers name what is wrong.
enum : int32_t {
  ErrBadBlockRecord = 11,
  CheckSlotCount = 1,        // slot Count outside 0..SlotLimbs
  CheckSlotSign = 2,         // Sign not 0 or 1, or a zero with Sign 1
  CheckSlotTopLimb = 3,      // top used limb is zero
  CheckPrimeDiscCount = 4,   // PrimeDiscRoots Count outside 0..6
  CheckStoreTooLarge = 5,    // a number of more than SlotLimbs limbs stored
};

struct TNumberSlot {
  int64_t Count;               // used limbs, 0..SlotLimbs; 0 = zero
  int64_t Sign;                // 0 non-negative, 1 negative; 0 for zero
  uint64_t Limbs[SlotLimbs];   // least significant first
};
static_assert(sizeof(TNumberSlot) == 20776, "TNumberSlot size");
static_assert(offsetof(TNumberSlot, Count) == 0);
static_assert(offsetof(TNumberSlot, Sign) == 8);
static_assert(offsetof(TNumberSlot, Limbs) == 16);

struct TErrorReport {
  int32_t Kind;
  int32_t Module;
  int32_t Code;
  int32_t Check;
};
static_assert(sizeof(TErrorReport) == 16, "TErrorReport size");

struct TSharedBlock {
  int64_t Reserved0;
  int64_t Status;
  int64_t Changed;
  int64_t Command;
  int64_t StageInfo;
  int64_t MaxJDegree;                     // in; then -1
  int64_t AllowOmegaInvariants;           // in; then 0
  union {
    int64_t PrecisionPercent;             // in; then 0
    int64_t Progress;                     // out afterwards
  };
  union {
    int64_t UseGaloisFiles;               // in; then 0
    int64_t SubStage;                     // out afterwards
  };
  int64_t AuxValue;                       // in; set to 0, no effect
  int64_t AllowDoubleEtaInvariants;       // in; then 0
  int64_t Reserved1;
  TNumberSlot Numbers[6];
  int64_t Reserved2;
  int64_t Mode;
  int64_t ResultA;
  int64_t ResultB;
  int64_t Reserved3[2];
  int64_t PrimeDiscCount;
  int64_t PrimeDiscPending;
  int64_t PrimeDiscs[MaxPrimeDiscs];
  TNumberSlot ExtraNumbers[6];
  TErrorReport ErrorReport;
};

static_assert(offsetof(TSharedBlock, Status) == 0x08);
static_assert(offsetof(TSharedBlock, Changed) == 0x10);
static_assert(offsetof(TSharedBlock, Command) == 0x18);
static_assert(offsetof(TSharedBlock, StageInfo) == 0x20);
static_assert(offsetof(TSharedBlock, MaxJDegree) == 0x28);
static_assert(offsetof(TSharedBlock, AllowOmegaInvariants) == 0x30);
static_assert(offsetof(TSharedBlock, PrecisionPercent) == 0x38);
static_assert(offsetof(TSharedBlock, Progress) == 0x38);
static_assert(offsetof(TSharedBlock, UseGaloisFiles) == 0x40);
static_assert(offsetof(TSharedBlock, SubStage) == 0x40);
static_assert(offsetof(TSharedBlock, AuxValue) == 0x48);
static_assert(offsetof(TSharedBlock, AllowDoubleEtaInvariants) == 0x50);
static_assert(offsetof(TSharedBlock, Reserved1) == 0x58);
static_assert(offsetof(TSharedBlock, Numbers) == 0x60);
static_assert(offsetof(TSharedBlock, Numbers[1]) == 0x5188);
static_assert(offsetof(TSharedBlock, Numbers[2]) == 0xA2B0);
static_assert(offsetof(TSharedBlock, Numbers[3]) == 0xF3D8);
static_assert(offsetof(TSharedBlock, Numbers[4]) == 0x14500);
static_assert(offsetof(TSharedBlock, Numbers[5]) == 0x19628);
static_assert(offsetof(TSharedBlock, Reserved2) == 0x1E750);
static_assert(offsetof(TSharedBlock, Mode) == 0x1E758);
static_assert(offsetof(TSharedBlock, ResultA) == 0x1E760);
static_assert(offsetof(TSharedBlock, ResultB) == 0x1E768);
static_assert(offsetof(TSharedBlock, Reserved3) == 0x1E770);
static_assert(offsetof(TSharedBlock, PrimeDiscCount) == 0x1E780);
static_assert(offsetof(TSharedBlock, PrimeDiscPending) == 0x1E788);
static_assert(offsetof(TSharedBlock, PrimeDiscs) == 0x1E790);
static_assert(offsetof(TSharedBlock, ExtraNumbers) == 0x1E7C0);
static_assert(offsetof(TSharedBlock, ExtraNumbers[1]) == 0x238E8);
static_assert(offsetof(TSharedBlock, ExtraNumbers[2]) == 0x28A10);
static_assert(offsetof(TSharedBlock, ExtraNumbers[3]) == 0x2DB38);
static_assert(offsetof(TSharedBlock, ExtraNumbers[4]) == 0x32C60);
static_assert(offsetof(TSharedBlock, ExtraNumbers[5]) == 0x37D88);
static_assert(offsetof(TSharedBlock, ErrorReport) == 0x3CEB0);
static_assert(sizeof(TSharedBlock) == SharedBlockSize, "TSharedBlock size");

// Prime discriminants whose product is the job's D, with their square roots
// modulo N. The Roots records belong to the integer pool of the owner.
struct TPrimeDiscRoots {
  PBigInt Roots[MaxPrimeDiscs];
  int64_t PrimeDiscs[MaxPrimeDiscs];
  int32_t Count;     // used entries, 0..6
  int32_t Pending;   // bit i set: Roots[i] still to be computed
};
using PPrimeDiscRoots = TPrimeDiscRoots*;

// The attached block (nil while none is attached) and, in the order worker,
// the read-only prime-table segment.
extern TSharedBlock* SharedBlock;
extern const void* PrimeTableSegment;
// Status of this run; stored sign-extended into Status at the end.
extern int32_t WorkerStatus;

// Whole-word stores and loads of block words: the controller may read the
// block at any moment, so every word is written in one aligned store.
inline void BlockStore(int64_t& Word, int64_t Value) {
  std::atomic_ref<int64_t>(Word).store(Value, std::memory_order_relaxed);
}
inline int64_t BlockLoad(int64_t& Word) {
  return std::atomic_ref<int64_t>(Word).load(std::memory_order_relaxed);
}
// Changed := 1, after the value words of its group (release order).
inline void BlockSignalChanged(TSharedBlock* Block) {
  std::atomic_ref<int64_t>(Block->Changed).store(1, std::memory_order_release);
}

// Progress words through SharedBlock; each does nothing while no block is
// attached. A group of value writes is ended by ProgressChanged().
void ProgressStatus(int64_t Value);     // running phase 2..5 in Status
void ProgressStageInfo(int64_t Value);
void ProgressPercent(int64_t Value);    // the Progress word
void ProgressSubStage(int64_t Value);
void ProgressChanged();

// ErrorReport of Block := (Kind, Module, Code, Check), in that order.
void WriteReport(TSharedBlock* Block, int32_t Kind, int32_t Module, int32_t Code, int32_t Check);

// Slot transfers, Index 0..5. A load rejects a slot that is not a
// normalised number of at most SlotLimbs limbs with (0, 11, check); a store
// of a number of more than SlotLimbs limbs raises (0, 11, 5).
void LoadNumber(TSharedBlock* Block, int32_t Index, PBigInt Dest);
void StoreNumber(TSharedBlock* Block, int32_t Index, PBigInt Src);
void LoadExtraNumber(TSharedBlock* Block, int32_t Index, PBigInt Dest);
void StoreExtraNumber(TSharedBlock* Block, int32_t Index, PBigInt Src);
// Slot-level forms of the above.
void LoadSlot(const TNumberSlot& Slot, PBigInt Dest);
void StoreSlot(TNumberSlot& Slot, PBigInt Src);

// Rec := the block's PrimeDiscRoots (roots from ExtraNumbers[0..Count-1]);
// the caller has put pool records into Rec->Roots. A Count outside 0..6
// raises (0, 11, 4) before anything is read. Store is the exact inverse.
void LoadPrimeDiscRoots(TSharedBlock* Block, PPrimeDiscRoots Rec);
void StorePrimeDiscRoots(TSharedBlock* Block, PPrimeDiscRoots Rec);

}  // namespace kz
