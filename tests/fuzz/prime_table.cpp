// The order worker's check of the controller's prime table on arbitrary
// segments: a table the check accepts runs the classical task to its end
// (a result or a clean error triple); a rejected one is never read.
//
// Input: the segment itself (whole entries).
#include <vector>

#include "arith/bigint_storage.h"
#include "orderworker/candidate_orders.h"
#include "orderworker/factor_job.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::StartUnits();
  std::vector<TPrimeResidue> Table(Size / sizeof(TPrimeResidue));
  if (!Table.empty()) std::memcpy(Table.data(), Data, Table.size() * sizeof(TPrimeResidue));
  const uint64_t SegmentSize = Table.size() * sizeof(TPrimeResidue);
  if (PrimeTableProblem(Table.data(), SegmentSize) != nullptr) return 0;

  // N = 2^89 - 1 (prime), every cofactor above 1 welcome.
  static TSharedBlock Block;
  Block.Mode = 0;
  {
    TBigIntTempGuard Guard;
    PBigInt N, Bound;
    BigIntTempGet2(N, Bound);
    BigIntSetWord2(N, ~0ull, (1ull << 25) - 1, 0);
    BigIntSetOne(Bound);
    StoreSlot(Block.Numbers[0], N);
    StoreSlot(Block.Numbers[1], Bound);
  }
  const int32_t Mark = BigIntTempMark();
  SharedBlock = &Block;
  WorkerStatus = StatusOK;
  ErrModule = ErrCode = ErrCheck = 0;
  try {
    RunFactorJob(Table.data(), static_cast<int32_t>(Table[0].Residue));
  } catch (const EKZ&) {
    KZ_FUZZ_CHECK(ErrModule != 0 || ErrCode != 0 || ErrCheck != 0);
  }
  SharedBlock = nullptr;
  KZ_FUZZ_CHECK(BigIntTempMark() == Mark);
  return 0;
}
