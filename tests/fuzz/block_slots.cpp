// The number slots of the shared block on arbitrary contents: a load gives
// a valid number equal to the slot, which a store writes back unchanged, or
// ends with (0, 11, check).
//
// Input: one byte choosing the slot (0..5 the first bank, 6..11 the
// second), the slot's Count and Sign words, then its limbs.
#include <cstring>

#include "curveworker/shared/shared_block.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::StartUnits();
  static TSharedBlock Block;
  fuzz::TInput In(Data, Size);
  const int32_t Index = In.Get<uint8_t>() % 12;
  TNumberSlot& Slot = Index < 6 ? Block.Numbers[Index] : Block.ExtraNumbers[Index - 6];
  std::memset(&Slot, 0, sizeof Slot);
  Slot.Count = In.Get<int64_t>();
  Slot.Sign = In.Get<int64_t>();
  In.Take(Slot.Limbs, std::min(In.RestSize(), sizeof Slot.Limbs));

  TBigIntTempGuard Guard;
  PBigInt a;
  BigIntTempGet(a);
  ErrModule = ErrCode = ErrCheck = 0;
  try {
    if (Index < 6)
      LoadNumber(&Block, Index, a);
    else
      LoadExtraNumber(&Block, Index - 6, a);
  } catch (const EKZ&) {
    KZ_FUZZ_CHECK(fuzz::TripleIs(ModMain, ErrBadBlockRecord));
    KZ_FUZZ_CHECK(ErrCheck >= CheckSlotCount && ErrCheck <= CheckSlotTopLimb);
    return 0;
  }
  KZ_FUZZ_CHECK(fuzz::IsValidNumber(a));
  KZ_FUZZ_CHECK(a->Count == Slot.Count && a->Sign == Slot.Sign);
  KZ_FUZZ_CHECK(a->Count == 0 || std::memcmp(a->Limbs, Slot.Limbs, 8 * a->Count) == 0);
  static TNumberSlot Back;
  StoreSlot(Back, a);
  KZ_FUZZ_CHECK(Back.Count == Slot.Count && Back.Sign == Slot.Sign);
  KZ_FUZZ_CHECK(std::memcmp(Back.Limbs, Slot.Limbs, 8 * Slot.Count) == 0);
  return 0;
}
