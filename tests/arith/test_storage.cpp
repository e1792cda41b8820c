// TBigInt storage, assignments, the pool of temporaries and number records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "arith/limbs.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

// BigIntReserve rounds the request up to a multiple of four limbs (5 gives 8), and BigIntGrow
// takes capacity 8 to 12 here; BigIntClear frees the buffer and leaves a null pointer with
// capacity 0.
TEST(Storage, ReserveRoundsToFourAndOnlyGrows) {
  TestBigInt a;
  BigIntReserve(a, 5);
  EXPECT_EQ(a->Capacity, 8);
  // The saved pointer shows that a request within the current capacity keeps the same buffer
  // rather than reallocating.
  PQWord before = a->Limbs;
  BigIntReserve(a, 8);
  EXPECT_EQ(a->Capacity, 8);
  EXPECT_EQ(a->Limbs, before);
  // Zero and negative requests change nothing, so capacity stays 8.
  BigIntReserve(a, 0);
  BigIntReserve(a, -3);
  EXPECT_EQ(a->Capacity, 8);
  BigIntGrow(a);
  EXPECT_EQ(a->Capacity, 12);
  BigIntClear(a);
  EXPECT_EQ(a->Limbs, nullptr);
  EXPECT_EQ(a->Capacity, 0);
}

TEST(Storage, GrowKeepsContents) {
  TestBigInt a;
  TestRandom rng(1);
  rng.BigInt(a, 4, LimbShape::Random);
  Mpz before = ToMpz(a);
  // The value is compared with a GMP copy taken before, so each reallocation must carry every limb
  // across.
  for (int i = 0; i < 5; ++i) BigIntGrow(a);
  EXPECT_TRUE(BigIntEqualsMpz(a, before));
  BigIntReserve(a, 1000);
  EXPECT_TRUE(BigIntEqualsMpz(a, before));
}

TEST(Storage, NormalizeDropsZeroTopLimbsAndSign) {
  TestBigInt a;
  BigIntReserve(a, 4);
  a->Limbs[0] = 7;
  a->Limbs[1] = 0;
  a->Limbs[2] = 0;
  a->Count = 3;
  a->Sign = 1;
  // Normalising removes zero top limbs (Count 3 becomes 1) and keeps the sign while the value is
  // nonzero; once every limb is zero, Count and Sign both become 0, so zero never carries a sign.
  BigIntNormalize(a);
  EXPECT_EQ(a->Count, 1);
  EXPECT_EQ(a->Sign, 1);
  a->Limbs[0] = 0;
  BigIntNormalize(a);
  EXPECT_EQ(a->Count, 0);
  EXPECT_EQ(a->Sign, 0);
}

TEST(Storage, SmallAssignments) {
  TestBigInt a;
  // The magnitude of INT64_MIN, 2^63, fits in one limb as 0x8000000000000000 with Sign 1
  // (negative); even one limb gets a buffer of four.
  BigIntSetInt(a, INT64_MIN);
  EXPECT_EQ(a->Count, 1);
  EXPECT_EQ(a->Limbs[0], 0x8000000000000000ULL);
  EXPECT_EQ(a->Sign, 1);
  EXPECT_EQ(a->Capacity, 4);

  struct {
    int64_t v;
    const char* dec;
  } ints[] = {{0, "0"}, {1, "1"}, {-1, "-1"}, {INT64_MAX, "9223372036854775807"}};
  for (auto& c : ints) {
    TestBigInt b;
    BigIntSetInt(b, c.v);
    EXPECT_EQ(BigIntToDec(b), c.dec);
    EXPECT_EQ(BigIntInvariantError(b), "");
  }
  TestBigInt z;
  // Zero is stored with no buffer at all, whether set from a signed or an unsigned word.
  BigIntSetInt(z, 0);
  EXPECT_EQ(z->Capacity, 0) << "zero needs no buffer";
  BigIntSetWord(z, 0);
  EXPECT_EQ(z->Capacity, 0);
  BigIntSetWord(z, ~0ULL);
  EXPECT_EQ(BigIntToDec(z), "18446744073709551615");
  BigIntSetOne(z);
  EXPECT_EQ(BigIntToDec(z), "1");
  BigIntSetMinusOne(z);
  EXPECT_EQ(BigIntToDec(z), "-1");

  TestBigInt w;
  // The arguments are low limb, high limb and a sign word; a zero value stays unsigned, 3 gives -5
  // and 2 gives a positive 2^64, so only the low bit of the sign word selects negative.
  BigIntSetWord2(w, 0, 0, 1);
  EXPECT_EQ(w->Count, 0);
  EXPECT_EQ(w->Sign, 0);
  BigIntSetWord2(w, 5, 0, 3);
  EXPECT_EQ(BigIntToDec(w), "-5");
  BigIntSetWord2(w, 0, 1, 0);
  EXPECT_EQ(BigIntToDec(w), "18446744073709551616");
  BigIntSetWord2(w, 0, 1, 2);
  EXPECT_EQ(BigIntToDec(w), "18446744073709551616");
}

// The signed loaders of one, three, four and five limbs against GMP, with
// zero top limbs (normalised away), every sign word and zero.
TEST(Storage, SignedLimbLoaders) {
  TestRandom rng(1101);
  for (int trial = 0; trial < 64; ++trial) {
    uint64_t w[5];
    // Every fourth trial is all zero, and `top` zeroes the words above a random index, so loaders
    // must normalise zero top limbs; s in 0..3 covers every sign word, odd meaning negative as in
    // the GMP check.
    for (uint64_t& x : w) x = trial % 4 == 0 ? 0 : rng.Word();
    const int32_t top = static_cast<int32_t>(rng.Below(5));
    for (int32_t i = top + 1; i < 5; ++i) w[i] = 0;
    const int32_t s = static_cast<int32_t>(rng.Below(4));
    for (int32_t n : {1, 3, 4, 5}) {
      TestBigInt a;
      switch (n) {
        case 1: BigIntSetWord1(a, w[0], s); break;
        case 3: BigIntSetWord3(a, w[0], w[1], w[2], s); break;
        case 4: BigIntSetWord4(a, w[0], w[1], w[2], w[3], s); break;
        default: BigIntSetWord5(a, w[0], w[1], w[2], w[3], w[4], s); break;
      }
      Mpz want;
      // Only the first n words are used, both by the loader under test and by the expected GMP
      // value.
      LimbsToMpz(want.z, w, n);
      if (s & 1) mpz_neg(want.z, want.z);
      EXPECT_TRUE(BigIntEqualsMpz(a, want.z)) << n << " limbs, trial " << trial;
      EXPECT_EQ(BigIntInvariantError(a), "");
      EXPECT_GE(a->Capacity, n);
    }
  }
}

TEST(Storage, AssignCopiesAndReserves) {
  TestRandom rng(2);
  TestBigInt src, dst;
  rng.BigInt(src, 9, LimbShape::Random, true);
  // Setting Sign makes the source negative, so the copy must carry the sign as well as the limbs.
  src->Sign = 1;
  BigIntAssign(dst, src);
  EXPECT_EQ(BigIntToDec(dst), BigIntToDec(src));
  // Nine limbs round up to a capacity of 12, and assigning a record to itself must keep its value.
  EXPECT_EQ(dst->Capacity, 12);
  BigIntAssign(dst, dst);
  EXPECT_EQ(BigIntToDec(dst), BigIntToDec(src));

  TestBigInt r, zero;
  // The extra reserve is added on top of the copied length: 9 limbs plus 10 needs at least 19, and
  // zero plus 6 gives 8.
  BigIntAssignReserve(r, src, 10);
  EXPECT_EQ(BigIntToDec(r), BigIntToDec(src));
  EXPECT_GE(r->Capacity, 19);
  TestBigInt r2;
  BigIntAssignReserve(r2, zero, 6);
  EXPECT_EQ(r2->Count, 0);
  EXPECT_EQ(r2->Capacity, 8);
  BigIntAssign(r2, zero);
  EXPECT_EQ(r2->Count, 0);
  EXPECT_EQ(r2->Sign, 0);
}

TEST(Storage, HighLimbs) {
  TestBigInt a, d;
  // Top to bottom, the four limbs are 3, 2, 1 and 0; keeping the top two gives -(3·2^64 + 2), a
  // count of 0 gives unsigned zero, and a count above Count copies the whole number.
  BigIntFromHex(a, "-0x3000000000000000200000000000000010000000000000000");
  ASSERT_EQ(a->Count, 4);
  BigIntHighLimbs(d, a, 2);
  EXPECT_EQ(BigIntToHex(d), "-30000000000000002");
  BigIntHighLimbs(d, a, 0);
  EXPECT_EQ(d->Count, 0);
  EXPECT_EQ(d->Sign, 0);
  BigIntHighLimbs(d, a, 99);
  EXPECT_EQ(BigIntToHex(d), BigIntToHex(a));
  // Source and destination may be the same record: keeping the single top limb of a leaves -3.
  BigIntHighLimbs(a, a, 1);
  EXPECT_EQ(BigIntToHex(a), "-3");
}

TEST(Storage, SwapLeavesReserved) {
  TestBigInt a, b;
  BigIntSetInt(a, -5);
  BigIntFromDec(b, "123456789012345678901234567890");
  a->Reserved = 11;
  b->Reserved = 22;
  // The values trade places, but each record keeps its own Reserved field.
  BigIntSwap(a, b);
  EXPECT_EQ(BigIntToDec(a), "123456789012345678901234567890");
  EXPECT_EQ(BigIntToDec(b), "-5");
  EXPECT_EQ(a->Reserved, 11);
  EXPECT_EQ(b->Reserved, 22);
}

// ---- Pool ----

class Pool : public ::testing::Test {
 protected:
  // Each pool test starts from a fresh unit, so Allocated is 0 and BigIntUnitDone frees what the
  // test took.
  void SetUp() override { BigIntUnitInit(); }
  void TearDown() override { BigIntUnitDone(); }
};

// BigIntTempGet returns the index of the record it hands out; the pool grows 16 records at a time:
// index 16 forces 32, and 20 records from index 17 reach index 36, forcing 48 with Top 37.
TEST_F(Pool, GrowsInStepsOfSixteen) {
  EXPECT_EQ(BigIntTempPool.Allocated, 0);
  PBigInt x;
  EXPECT_EQ(BigIntTempGet(x), 0);
  EXPECT_EQ(BigIntTempPool.Allocated, 16);
  std::vector<PBigInt> held;
  for (int i = 1; i < 16; ++i) {
    PBigInt y;
    EXPECT_EQ(BigIntTempGet(y), i);
    held.push_back(y);
  }
  EXPECT_EQ(BigIntTempPool.Allocated, 16);
  PBigInt y17;
  BigIntTempGet(y17);
  EXPECT_EQ(BigIntTempPool.Allocated, 32);
  PBigInt arr[20];
  EXPECT_EQ(BigIntTempGetN(arr, 20), 17);
  EXPECT_EQ(BigIntTempPool.Allocated, 48);
  EXPECT_EQ(BigIntTempPool.Top, 37);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(arr[i], BigIntTempPool.Items[17 + i]);
}

TEST_F(Pool, ReleaseIsLifoAndKeepsBuffers) {
  PBigInt a, b, c;
  int32_t m0 = BigIntTempGet(a);
  BigIntSetInt(a, 42);
  // The two records come from consecutive indices, and the returned mark is the first of them.
  int32_t m1 = BigIntTempGet2(b, c);
  EXPECT_EQ(m1, m0 + 1);
  BigIntReserve(b, 100);
  PQWord bbuf = b->Limbs;
  BigIntSetInt(b, -7);
  // Releasing to m1 lowers Top to m1 and leaves every record below it untouched.
  BigIntTempRelease(m1);
  EXPECT_EQ(BigIntTempMark(), m1);
  EXPECT_EQ(BigIntToDec(a), "42") << "records below the mark stay";
  PBigInt b2;
  // The reissued record is reset to zero but keeps its 100-limb buffer, so reuse needs no new
  // allocation.
  EXPECT_EQ(BigIntTempGet(b2), m1);
  EXPECT_EQ(b2, b) << "the same record is handed out again";
  EXPECT_EQ(b2->Count, 0);
  EXPECT_EQ(b2->Sign, 0);
  EXPECT_EQ(b2->Limbs, bbuf) << "its buffer is kept";
  EXPECT_EQ(b2->Capacity, 100);
  // An inner mark above Top after an outer release changes nothing.
  BigIntTempRelease(m0);
  // A release to a mark above the current Top is ignored.
  BigIntTempRelease(m1);
  EXPECT_EQ(BigIntTempMark(), m0);
}

TEST_F(Pool, RecordPointersStableAcrossGrowth) {
  PBigInt first;
  BigIntTempGet(first);
  BigIntSetInt(first, 99);
  PBigInt many[200];
  // The Items entries point to records whose addresses survive growth by 200, so pointers handed
  // out earlier stay valid.
  BigIntTempGetN(many, 200);
  EXPECT_EQ(BigIntTempPool.Items[0], first);
  EXPECT_EQ(BigIntToDec(first), "99");
}

TEST_F(Pool, MultiTakesFillInArgumentOrder) {
  PBigInt x, y, z;
  int32_t m = BigIntTempGet3(x, y, z);
  EXPECT_EQ(x, BigIntTempPool.Items[m]);
  EXPECT_EQ(y, BigIntTempPool.Items[m + 1]);
  EXPECT_EQ(z, BigIntTempPool.Items[m + 2]);
  PBigInt p = nullptr, q = nullptr;
  PBigInt* vars[] = {&p, &q};
  // The count argument is the index of the last variable: 1 fills two variables, and -1 fills none
  // and only returns the current mark.
  int32_t m2 = BigIntTempGetVars(vars, 1);
  EXPECT_EQ(m2, m + 3);
  EXPECT_EQ(p, BigIntTempPool.Items[m2]);
  EXPECT_EQ(q, BigIntTempPool.Items[m2 + 1]);
  EXPECT_EQ(BigIntTempGetVars(vars, -1), m2 + 2);
  EXPECT_EQ(BigIntTempMark(), m2 + 2);
}

TEST_F(Pool, GuardReleasesOnBothPaths) {
  int32_t m = BigIntTempMark();
  {
    // The guard restores the mark it saw on entry when its scope ends, on a normal exit and when
    // RaiseError throws EKZ.
    TBigIntTempGuard g;
    PBigInt x;
    BigIntTempGet(x);
  }
  EXPECT_EQ(BigIntTempMark(), m);
  try {
    TBigIntTempGuard g;
    PBigInt x;
    BigIntTempGet(x);
    RaiseError(10, 1, 1);
  } catch (const EKZ&) {
  }
  EXPECT_EQ(BigIntTempMark(), m);
}

TEST_F(Pool, TooManyRecordsRaises) {
  // The error globals are cleared first, so the checks see only the triple set by this failed
  // growth, which must leave nothing allocated.
  ErrModule = ErrCode = ErrCheck = 0;
  EXPECT_THROW(BigIntTempGrow(0x8000000), EKZ);
  EXPECT_EQ(ErrModule, 10);
  EXPECT_EQ(ErrCode, 39);
  EXPECT_EQ(ErrCheck, 1);
  EXPECT_EQ(BigIntTempPool.Allocated, 0);
}

TEST_F(Pool, UnitStartGivesEmptyBarrettRecords) {
  ASSERT_NE(BarrettModulus, nullptr);
  ASSERT_NE(BarrettMu, nullptr);
  EXPECT_EQ(BarrettModulus->Count, 0);
  EXPECT_EQ(BarrettMu->Count, 0);
  // BigIntUnitDone empties the Barrett modulus and frees its buffer; BigIntUnitInit is called
  // again so that TearDown's BigIntUnitDone has a unit to close.
  BigIntSetInt(BarrettModulus, 12345);
  BigIntUnitDone();
  EXPECT_EQ(BarrettModulus->Count, 0);
  EXPECT_EQ(BarrettModulus->Capacity, 0);
  BigIntUnitInit();
}

// ---- Number records ----

class NumberRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/kz_numrec_XXXXXX";
    // The file is unlinked right after creation, so the open descriptor is its only reference and
    // the file disappears when TearDown closes it.
    Fd = ::mkstemp(path);
    ASSERT_GE(Fd, 0);
    ::unlink(path);
  }
  void TearDown() override { ::close(Fd); }
  void Rewind() { ASSERT_EQ(::lseek(Fd, 0, SEEK_SET), 0); }
  void WriteBytes(const void* p, size_t n) { ASSERT_EQ(::write(Fd, p, n), (ssize_t)n); }
  void WriteHeader(int32_t count, int32_t sign, int32_t limbs) {
    // The header is a 4-byte Count and a 4-byte Sign in host byte order, followed by `limbs`
    // 8-byte limbs holding 1, 2, 3, ... so that every written limb is nonzero.
    WriteBytes(&count, 4);
    WriteBytes(&sign, 4);
    for (int32_t i = 0; i < limbs; ++i) {
      uint64_t v = i + 1;
      WriteBytes(&v, 8);
    }
  }
  int Fd = -1;
};

TEST_F(NumberRecord, RoundTrip) {
  TestRandom rng(3);
  std::vector<std::string> values;
  std::vector<int> sizes = {0, 1, 2, 5, 40, MaxNumberLimbs};
  for (int n : sizes) {
    TestBigInt a;
    rng.BigInt(a, n, rng.AnyShape(), true);
    values.push_back(BigIntToDec(a));
    BigIntSave(Fd, a);
  }
  off_t end = ::lseek(Fd, 0, SEEK_CUR);
  off_t expect = 0;
  // Each record is an 8-byte header followed by 8 bytes per limb, with no padding; b starts at
  // 777, so every load must fully overwrite the previous value.
  for (int n : sizes) expect += 8 + 8 * n;
  EXPECT_EQ(end, expect) << "records follow each other without padding";
  Rewind();
  TestBigInt b;
  BigIntSetInt(b, 777);
  for (const std::string& v : values) {
    BigIntLoad(Fd, b);
    EXPECT_EQ(BigIntToDec(b), v);
    EXPECT_EQ(BigIntInvariantError(b), "");
  }
}

TEST_F(NumberRecord, LittleEndianLayout) {
  TestBigInt a;
  BigIntFromHex(a, "-0x0102030405060708090A0B0C0D0E0F10");
  BigIntSave(Fd, a);
  Rewind();
  unsigned char buf[24];
  ASSERT_EQ(::read(Fd, buf, 24), 24);
  // Count 2 and Sign 1 come first as little-endian int32 values, followed by the low limb and then
  // the high limb, each little-endian.
  const unsigned char expect[24] = {2, 0, 0, 0, 1, 0, 0, 0, 0x10, 0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 9,
                                    8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(buf, expect, 24), 0);
}

TEST_F(NumberRecord, MalformedRecordsAreRejectedAndClearTheNumber) {
  struct Case {
    const char* what;
    int32_t count, sign, limbs;
    bool zeroTop;
  } cases[] = {
      {"header ends after Count", -100, 0, 0, false},
      {"file ends inside the limbs", 3, 0, 2, false},
      {"negative Count", -1, 0, 0, false},
      {"huge negative Count", INT32_MIN, 0, 0, false},
      {"Count above the largest number", MaxNumberLimbs + 1, 0, MaxNumberLimbs + 1, false},
      {"Count that overflows the capacity", INT32_MAX, 0, 0, false},
      {"Sign 2", 1, 2, 1, false},
      {"Sign -1", 1, -1, 1, false},
      {"negative zero", 0, 1, 0, false},
      {"zero top limb", 2, 0, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::ftruncate(Fd, 0), 0);
    Rewind();
    // The -100 sentinel writes only a 4-byte Count, cutting the header short; for zeroTop, the
    // last written limb at offset 8 + 8·(limbs−1) is overwritten with zero.
    if (c.count == -100) {
      int32_t count = 1;
      WriteBytes(&count, 4);
    } else {
      WriteHeader(c.count, c.sign, c.limbs);
      if (c.zeroTop) {
        uint64_t zero = 0;
        ASSERT_EQ(::pwrite(Fd, &zero, 8, 8 + 8 * (c.limbs - 1)), 8);
      }
    }
    Rewind();
    TestBigInt a;
    BigIntFromDec(a, "-98765432109876543210987654321");
    // Every rejected record must raise EAbort and leave a as unsigned zero with no buffer, while
    // still passing the invariant check.
    EXPECT_THROW(BigIntLoad(Fd, a), EAbort);
    EXPECT_EQ(a->Count, 0);
    EXPECT_EQ(a->Capacity, 0);
    EXPECT_EQ(a->Limbs, nullptr);
    EXPECT_EQ(BigIntInvariantError(a), "");
  }
}

TEST_F(NumberRecord, ZeroCountReadsHeaderOnly) {
  WriteHeader(0, 0, 0);
  WriteHeader(1, 1, 1);
  Rewind();
  TestBigInt a;
  BigIntSetInt(a, 5);
  BigIntLoad(Fd, a);
  EXPECT_EQ(a->Count, 0);
  // A zero Count consumes only the 8-byte header, so the following record, Count 1 with Sign 1 and
  // limb 1, loads as -1.
  EXPECT_EQ(::lseek(Fd, 0, SEEK_CUR), 8);
  BigIntLoad(Fd, a);
  EXPECT_EQ(BigIntToDec(a), "-1");
}

TEST_F(NumberRecord, ShortWriteRaisesAbort) {
  // Writes to /dev/full fail, so the save cannot complete and must raise EAbort; the test is
  // skipped where the device is missing.
  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "/dev/full not available";
  TestBigInt a;
  BigIntSetInt(a, 3);
  EXPECT_THROW(BigIntSave(fd, a), EAbort);
  ::close(fd);
  // A save to descriptor -1 must also raise EAbort.
  EXPECT_THROW(BigIntSave(-1, a), EAbort);
}
