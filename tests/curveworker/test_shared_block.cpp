// Number slots, prime-discriminant roots and the error report of the shared
// block: transfers against GMP, and the rejection of records that break the
// data model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"
#include "tests/support/gmp_support.h"

namespace kz {
namespace {

using test::TestBigInt;

struct BlockDeleter {
  void operator()(TSharedBlock* B) const { ::operator delete(B); }
};
using TBlockPtr = std::unique_ptr<TSharedBlock, BlockDeleter>;

TBlockPtr NewBlock(uint8_t Fill) {
  TBlockPtr B(static_cast<TSharedBlock*>(::operator new(sizeof(TSharedBlock))));
  std::memset(B.get(), Fill, sizeof(TSharedBlock));
  return B;
}

void ExpectTriple(int32_t Module, int32_t Code, int32_t Check) {
  EXPECT_EQ(ErrModule, Module);
  EXPECT_EQ(ErrCode, Code);
  EXPECT_EQ(ErrCheck, Check);
}

// Store then load through every slot of both banks, for sizes up to the
// largest a slot holds; a shorter number stored over a longer one leaves the
// old high limbs, which the load ignores.
TEST(SharedBlock, SlotsCarryNumbersBothWays) {
  TBlockPtr B = NewBlock(0xA5);
  test::TestRandom Rng(7);
  int32_t Index = 0;
  for (int32_t Limbs : {0, 1, 2, 97, 98, 1000, SlotLimbs}) {
    SCOPED_TRACE(Limbs);
    TestBigInt A, Back;
    Rng.BigInt(A, Limbs, test::LimbShape::Random, true);
    const int32_t i = Index++ % 6;
    StoreNumber(B.get(), i, A);
    EXPECT_EQ(B->Numbers[i].Count, Limbs);
    EXPECT_EQ(B->Numbers[i].Sign, A->Sign);
    LoadNumber(B.get(), i, Back);
    EXPECT_EQ(test::BigIntToDec(Back), test::BigIntToDec(A));
    StoreExtraNumber(B.get(), 5 - i, A);
    LoadExtraNumber(B.get(), 5 - i, Back);
    EXPECT_EQ(test::BigIntToDec(Back), test::BigIntToDec(A));
    EXPECT_EQ(test::BigIntInvariantError(Back), "");
  }

  TestBigInt Long, Short, Back;
  Rng.BigInt(Long, 50, test::LimbShape::Random);
  BigIntSetInt(Short, -12345);
  StoreNumber(B.get(), 2, Long);
  StoreNumber(B.get(), 2, Short);
  EXPECT_EQ(B->Numbers[2].Limbs[1], Long->Limbs[1]);
  EXPECT_EQ(B->Numbers[2].Limbs[49], Long->Limbs[49]);
  LoadNumber(B.get(), 2, Back);
  EXPECT_EQ(test::BigIntToDec(Back), "-12345");

  // Zero: Count 0, Sign 0, no limbs written.
  TestBigInt Zero;
  B->Numbers[3].Limbs[0] = 77;
  StoreNumber(B.get(), 3, Zero);
  EXPECT_EQ(B->Numbers[3].Count, 0);
  EXPECT_EQ(B->Numbers[3].Sign, 0);
  EXPECT_EQ(B->Numbers[3].Limbs[0], 77u);
  LoadNumber(B.get(), 3, Back);
  EXPECT_EQ(Back->Count, 0);
}

// A slot that is not a normalised number of at most SlotLimbs limbs raises
// (0, 11, check) and leaves no malformed value behind.
TEST(SharedBlock, MalformedSlotsAreRejected) {
  struct TCase {
    const char* Name;
    int64_t Count;
    int64_t Sign;
    bool ZeroTop;
    int32_t Check;
  };
  const TCase Cases[] = {
      {"negative count", -1, 0, false, CheckSlotCount},
      {"count one past the slot", SlotLimbs + 1, 0, false, CheckSlotCount},
      {"count with high bits", (int64_t(1) << 32) + 3, 0, false, CheckSlotCount},
      {"sign 2", 3, 2, false, CheckSlotSign},
      {"sign -1", 3, -1, false, CheckSlotSign},
      {"sign with high bits", 3, (int64_t(1) << 32), false, CheckSlotSign},
      {"negative zero", 0, 1, false, CheckSlotSign},
      {"zero top limb", 3, 0, true, CheckSlotTopLimb},
      {"zero top limb of a full slot", SlotLimbs, 1, true, CheckSlotTopLimb},
  };
  TBlockPtr B = NewBlock(0x11);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNumberSlot& S = B->ExtraNumbers[4];
    S.Count = C.Count;
    S.Sign = C.Sign;
    if (C.ZeroTop) S.Limbs[C.Count - 1] = 0;
    TestBigInt Dest;
    BigIntSetInt(Dest, 99);
    EXPECT_THROW(LoadExtraNumber(B.get(), 4, Dest), EKZ);
    ExpectTriple(ModMain, ErrBadBlockRecord, C.Check);
    EXPECT_EQ(test::BigIntInvariantError(Dest), "");
    if (C.ZeroTop) S.Limbs[C.Count - 1] = 0x1111111111111111ull;
  }
}

TEST(SharedBlock, StoringMoreThanASlotIsRejected) {
  TBlockPtr B = NewBlock(0x22);
  TestBigInt Big;
  test::TestRandom Rng(3);
  Rng.BigInt(Big, SlotLimbs + 1, test::LimbShape::Random);
  EXPECT_THROW(StoreNumber(B.get(), 5, Big), EKZ);
  ExpectTriple(ModMain, ErrBadBlockRecord, CheckStoreTooLarge);
  EXPECT_EQ(B->Numbers[5].Count, 0x2222222222222222);
}

TEST(SharedBlock, PrimeDiscRootsRoundTrip) {
  TBlockPtr B = NewBlock(0x33);
  TestBigInt R[6], Back[6];
  TPrimeDiscRoots Out{}, In{};
  const int64_t Discs[] = {-4, 5, -7, 8, -8, 13};
  test::TestRandom Rng(11);
  for (int i = 0; i < 6; ++i) {
    Rng.BigInt(R[i], 3 + i, test::LimbShape::Random, true);
    Out.Roots[i] = R[i];
    Out.PrimeDiscs[i] = Discs[i];
    In.Roots[i] = Back[i];
  }
  Out.Count = 4;
  Out.Pending = 0b1010;
  StorePrimeDiscRoots(B.get(), &Out);
  EXPECT_EQ(B->PrimeDiscCount, 4);
  EXPECT_EQ(B->PrimeDiscPending, 0b1010);
  EXPECT_EQ(B->PrimeDiscs[3], 8);
  EXPECT_EQ(B->PrimeDiscs[4], 0x3333333333333333);          // beyond Count: untouched
  EXPECT_EQ(B->ExtraNumbers[4].Count, 0x3333333333333333);
  LoadPrimeDiscRoots(B.get(), &In);
  EXPECT_EQ(In.Count, 4);
  EXPECT_EQ(In.Pending, 0b1010);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(In.PrimeDiscs[i], Discs[i]);
    EXPECT_EQ(test::BigIntToDec(Back[i]), test::BigIntToDec(R[i]));
  }

  // A count outside 0..6 is refused before anything is read.
  for (int64_t Bad : {int64_t(7), int64_t(-1), int64_t(1) << 32}) {
    SCOPED_TRACE(Bad);
    B->PrimeDiscCount = Bad;
    TPrimeDiscRoots Rec{};
    for (int i = 0; i < 6; ++i) Rec.Roots[i] = Back[i];
    EXPECT_THROW(LoadPrimeDiscRoots(B.get(), &Rec), EKZ);
    ExpectTriple(ModMain, ErrBadBlockRecord, CheckPrimeDiscCount);
    EXPECT_EQ(Rec.Count, 0);
  }
}

// The report is the four 32-bit fields at the end of the block, in order.
TEST(SharedBlock, WriteReportFillsTheLastSixteenBytes) {
  TBlockPtr B = NewBlock(0x44);
  WriteReport(B.get(), KindVerifyWorker, 26, -3, 100);
  int32_t Words[4];
  std::memcpy(Words, reinterpret_cast<const uint8_t*>(B.get()) + SharedBlockSize - 16, 16);
  EXPECT_EQ(Words[0], 5);
  EXPECT_EQ(Words[1], 26);
  EXPECT_EQ(Words[2], -3);
  EXPECT_EQ(Words[3], 100);
  EXPECT_EQ(B->ExtraNumbers[5].Limbs[SlotLimbs - 1], 0x4444444444444444ull);
}

}  // namespace
}  // namespace kz
