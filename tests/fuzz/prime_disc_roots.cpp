// The prime-discriminant roots of the shared block on arbitrary contents:
// the record comes back with at most six entries and valid roots, or the
// load ends with (0, 11, check).
//
// Input: the Count and Pending words, the six discriminants, then for each
// of the six slots of the second bank its Count and Sign words and four
// limbs.
#include <cstring>

#include "curveworker/shared/shared_block.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::StartUnits();
  static TSharedBlock Block;
  fuzz::TInput In(Data, Size);
  Block.PrimeDiscCount = In.Get<int64_t>();
  Block.PrimeDiscPending = In.Get<int64_t>();
  In.Take(Block.PrimeDiscs, sizeof Block.PrimeDiscs);
  for (TNumberSlot& Slot : Block.ExtraNumbers) {
    std::memset(&Slot, 0, sizeof Slot);
    Slot.Count = In.Get<int64_t>();
    Slot.Sign = In.Get<int64_t>();
    In.Take(Slot.Limbs, 4 * sizeof(uint64_t));
  }

  TBigIntTempGuard Guard;
  TPrimeDiscRoots Rec{};
  BigIntTempGetN(Rec.Roots, MaxPrimeDiscs);
  ErrModule = ErrCode = ErrCheck = 0;
  try {
    LoadPrimeDiscRoots(&Block, &Rec);
  } catch (const EKZ&) {
    KZ_FUZZ_CHECK(fuzz::TripleIs(ModMain, ErrBadBlockRecord));
    KZ_FUZZ_CHECK(ErrCheck >= CheckSlotCount && ErrCheck <= CheckPrimeDiscCount);
    return 0;
  }
  KZ_FUZZ_CHECK(Rec.Count >= 0 && Rec.Count <= MaxPrimeDiscs);
  for (int32_t i = 0; i < Rec.Count; ++i) {
    KZ_FUZZ_CHECK(fuzz::IsValidNumber(Rec.Roots[i]));
    KZ_FUZZ_CHECK(Rec.PrimeDiscs[i] == Block.PrimeDiscs[i]);
  }
  return 0;
}
