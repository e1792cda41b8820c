// The reader of the Galois data files against files written by the
// project's writer, intact and damaged: every damage gives its error triple
// or a clean miss (an entry whose shape does not fit h is passed over),
// never a read outside a buffer, and no file stays open.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "classpoly/class_invariant.h"
#include "classpoly/galois_files.h"
#include "tests/galois/galois_test_support.h"
#include "tests/support/gmp_support.h"

namespace kz {
namespace {

using test::MakeEntry;
using test::TGaloisDir;

// Three keys of file 1 (h = 9): 199 in the middle, wide and double eta
// entries around it.
const TGaloisEntry Plain = MakeEntry(2, {9}, {1}, {3, 3}, {0}, 4);
// Generator 300 does not fit in one byte, so Items writes this entry with the wide flag. Its w of
// 0x0100 gives PrecisionWords 0x100 + 2 = 258, which the intact-file test reads back.
const TGaloisEntry Wide = MakeEntry(-1, {3, 3}, {300, 5}, {3, 3}, {2}, 0x0100);
// Code 35 is the double eta entry. Once Settings.AllowDoubleEtaInvariants is false, the
// intact-file test expects its key 151 to miss while key 199 still hits.
const TGaloisEntry TwoPrime = MakeEntry(35, {9}, {2}, {3, 3}, {1}, 7);

std::vector<TGaloisFileItem> Items() {
  return {{151, GaloisEntryBytes(TwoPrime)},
          {199, GaloisEntryBytes(Plain)},
          {211, GaloisEntryBytes(Wide, true)}};
}

// Slot positions in an image of n slots.
constexpr size_t KeyAt(size_t i) { return 12 + 4 * i; }
// An image starts with a 12-byte header whose slot count n sits at byte 8. Then come n four-byte
// keys and then n four-byte offsets. For n = 3, KeyAt(2) = 20 and OffsetAt(3, 1) = 12 + 12 + 4 =
// 28.
constexpr size_t OffsetAt(size_t n, size_t i) { return 12 + 4 * n + 4 * i; }

// These copy four bytes in host byte order without a bounds check, so At + 4 must not exceed
// F.size().
void Put32(std::vector<uint8_t>& F, size_t At, int32_t v) { std::memcpy(F.data() + At, &v, 4); }
int32_t Get32(const std::vector<uint8_t>& F, size_t At) {
  int32_t v;
  std::memcpy(&v, F.data() + At, 4);
  return v;
}

// All four basis slots, six level degrees and five coefficient indexes are compared, not just the
// used ones. The reader must therefore leave the slots past Count and LevelCount equal to the
// zeros MakeEntry's E{} leaves there.
void ExpectSameEntry(const TGaloisEntry& Got, const TGaloisEntry& Want, int64_t Key) {
  EXPECT_EQ(Got.Key, Key);
  EXPECT_EQ(Got.InvariantCode, Want.InvariantCode);
  EXPECT_EQ(Got.Basis.Count, Want.Basis.Count);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Got.Basis.Orders[i], Want.Basis.Orders[i]);
    EXPECT_EQ(Got.Basis.Generators[i], Want.Basis.Generators[i]);
  }
  EXPECT_EQ(Got.LevelCount, Want.LevelCount);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Got.LevelDegrees[i], Want.LevelDegrees[i]);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Got.CoefIndexes[i], Want.CoefIndexes[i]);
  EXPECT_EQ(Got.PrecisionWords, Want.PrecisionWords);
}

// A file covers 24 class numbers, rounded up: 24 → 1, 25 → 2, 504 → 21. Every h from 505 up gives
// 22, and a negative h gives 0. The name always carries two digits.
TEST(GaloisFiles, NamesAndFileNumbers) {
  EXPECT_EQ(GaloisFileName(1), "kezlo.x01");
  EXPECT_EQ(GaloisFileName(9), "kezlo.x09");
  EXPECT_EQ(GaloisFileName(21), "kezlo.x21");
  EXPECT_EQ(GaloisFileNumber(24), 1);
  EXPECT_EQ(GaloisFileNumber(25), 2);
  EXPECT_EQ(GaloisFileNumber(496), 21);
  EXPECT_EQ(GaloisFileNumber(504), 21);
  EXPECT_EQ(GaloisFileNumber(505), 22);
  EXPECT_EQ(GaloisFileNumber(0x7FFFFFFF), 22);
  EXPECT_EQ(GaloisFileNumber(-30), 0);
}

TEST(GaloisFiles, IntactFileFindsEveryKeyAndMissesTheRest) {
  TGaloisDir Dir;
  SetDefaultSettings();
  // The descriptor count is taken after Write, so only descriptors the reader opens and fails to
  // close would change it.
  Dir.Write(1, GaloisFileImage(Items()));
  const int32_t Open = test::OpenFileCount();
  TGaloisEntry E;
  ASSERT_TRUE(ReadGaloisEntry(E, 199, 9));
  ExpectSameEntry(E, Plain, 199);
  ASSERT_TRUE(ReadGaloisEntry(E, 211, 9));
  ExpectSameEntry(E, Wide, 211);
  EXPECT_EQ(E.PrecisionWords, 258);
  ASSERT_TRUE(ReadGaloisEntry(E, 151, 9));
  ExpectSameEntry(E, TwoPrime, 151);
  // The sentinel keys and absent keys are misses.
  for (int64_t d : {0LL, 0x7FFFFFFFLL, 1LL, 150LL, 152LL, 200LL, 1000000LL, -5LL})
    EXPECT_FALSE(ReadGaloisEntry(E, d, 9)) << d;
  // Double eta quotients are refused when they are not allowed.
  Settings.AllowDoubleEtaInvariants = false;
  // Key 151 holds TwoPrime, the double eta entry, so it is refused now that the setting is off.
  EXPECT_FALSE(ReadGaloisEntry(E, 151, 9));
  EXPECT_TRUE(ReadGaloisEntry(E, 199, 9));
  EXPECT_EQ(test::OpenFileCount(), Open);
}

// Each h in the file of its number, with an entry of shape a, h/a (a the
// least prime of h) for key 1000 + k: read where the shape fits; no shape
// fits h = 1 and the primes, whose entry 2, 2 is passed over.
TEST(GaloisFiles, EveryFileOfTheRange) {
  TGaloisDir Dir;
  SetDefaultSettings();
  TGaloisEntry E;
  for (int32_t h = 1; h <= 504; ++h) {
    // Rounds h up to its file: h = 25 gives k = 2, and h = 504 gives 21.
    const int32_t k = (h + 23) / 24;
    int32_t a = 2;
    while (a < h && h % a != 0) ++a;
    // For h = 15, a = 3 gives degrees 3, 5. For a prime h or h = 1, a ends at or above h, and
    // degrees 2, 2 cannot multiply to h, so that entry is passed over.
    const std::vector<int32_t> Degrees = a < h ? std::vector<int32_t>{a, h / a} : std::vector<int32_t>{2, 2};
    // Each h overwrites file k, so the file always holds just the current h's entry.
    Dir.Write(k, GaloisFileImage({{1000 + k, GaloisEntryBytes(MakeEntry(2, {h}, {1}, Degrees, {0}, 4))}}));
    EXPECT_EQ(ReadGaloisEntry(E, 1000 + k, h), a < h) << h;
    EXPECT_FALSE(ReadGaloisEntry(E, 1000 + k + 1, h)) << h;
  }
  // Only the two sentinels: every lookup misses.
  Dir.Write(3, GaloisFileImage({}));
  // File 3 now holds only the two sentinel slots.
  EXPECT_FALSE(ReadGaloisEntry(E, 1003, 60));
  // h above 504 raises check 1, and h of zero or below raises check 2, whatever the key.
  test::ExpectRaises([&] { ReadGaloisEntry(E, 199, 505); }, 19, 111, 1);
  test::ExpectRaises([&] { ReadGaloisEntry(E, 199, 0x7FFFFFF0); }, 19, 111, 1);
  test::ExpectRaises([&] { ReadGaloisEntry(E, 199, 0); }, 19, 111, 2);
  test::ExpectRaises([&] { ReadGaloisEntry(E, 199, -100); }, 19, 111, 2);
}

TEST(GaloisFiles, PrecisionScaling) {
  TGaloisDir Dir;
  SetDefaultSettings();
  Dir.Write(1, GaloisFileImage({{5, GaloisEntryBytes(MakeEntry(2, {9}, {1}, {3, 3}, {0}, 98))},
                                {7, GaloisEntryBytes(MakeEntry(2, {9}, {1}, {3, 3}, {0}, 0x0100))},
                                {9, GaloisEntryBytes(MakeEntry(2, {9}, {1}, {3, 3}, {0}, 0))}}));
  TGaloisEntry E;
  const struct {
    int32_t Percent;
    int64_t Key;
    int32_t Words;
  } Cases[] = {{100, 5, 100}, {119, 5, 118}, {141, 7, 363}, {50, 7, 258}, {100, 9, 2}, {200, 9, 4}};
  // Here 50% of key 7 still gives the stored 258 words, and 200% of key 9 doubles its 2 words to
  // 4.
  for (const auto& C : Cases) {
    Settings.PrecisionPercent = C.Percent;
    ASSERT_TRUE(ReadGaloisEntry(E, C.Key, 9));
    EXPECT_EQ(E.PrecisionWords, C.Words) << C.Percent << "% of key " << C.Key;
  }
}

// One damage: the file as written (or none), and what a lookup of 199 with
// h = 9 must give: a triple check (1..10), 0 for a miss, -1 for a hit.
struct TDamage {
  const char* Name;
  std::function<void(std::vector<uint8_t>&)> Damage;  // empty: no file at all
  int32_t Expect;
};

// With the two sentinels, this image has N3 = 3 slots, and 199 lands in slot 1 between them.
std::vector<uint8_t> EntryFile(const std::vector<uint8_t>& Entry) {
  return GaloisFileImage({{199, Entry}});
}

// An image of one entry for key 199 in slot 1 (n = 3).
constexpr size_t N3 = 3;

TEST(GaloisFiles, DamagedFiles) {
  const std::vector<uint8_t> Good = GaloisEntryBytes(Plain);
  auto Replace = [](std::vector<uint8_t> Entry) {
    return [Entry](std::vector<uint8_t>& F) { F = EntryFile(Entry); };
  };
  // Padding with 0xEE shows 128 bytes is the longest entry accepted; 129 raises check 8.
  auto Entry128 = Good;
  Entry128.resize(128, 0xEE);
  auto Entry129 = Good;
  Entry129.resize(129, 0xEE);
  // Byte 1 carries the generator count, and 0x80 in it is the wide flag (a one-generator wide
  // entry has 0x81). The cases below alter byte 4 for the level count and bytes 2, 5 and 7 for
  // order, degree and index.
  auto WithByte = [&](size_t At, uint8_t v) {
    auto e = Good;
    e[At] = v;
    return e;
  };
  auto Cut = [&](size_t n) { return std::vector<uint8_t>(Good.begin(), Good.begin() + n); };
  // With N3 = 3, this is 12 + 24 = 36, the first byte after the header, keys and offsets.
  const size_t EntryStart = 12 + 8 * N3;
  const std::vector<TDamage> Cases = {
      {"intact", [](std::vector<uint8_t>&) {}, -1},
      {"missing file", nullptr, 2},
      {"empty file", [](std::vector<uint8_t>& F) { F.clear(); }, 3},
      {"short header", [](std::vector<uint8_t>& F) { F.resize(5); }, 3},
      {"flipped signature byte", [](std::vector<uint8_t>& F) { F[3] ^= 0x10; }, 3},
      {"no slot count", [](std::vector<uint8_t>& F) { F.resize(10); }, 4},
      {"n = -1", [](std::vector<uint8_t>& F) { Put32(F, 8, -1); }, 4},
      {"n = 0", [](std::vector<uint8_t>& F) { Put32(F, 8, 0); }, 4},
      {"n = 1", [](std::vector<uint8_t>& F) { Put32(F, 8, 1); }, 4},
      {"n = 0x40000001", [](std::vector<uint8_t>& F) { Put32(F, 8, 0x40000001); }, 4},
      {"n = 0x7FFFFFFF", [](std::vector<uint8_t>& F) { Put32(F, 8, 0x7FFFFFFF); }, 4},
      {"12 + 8n past the end", [](std::vector<uint8_t>& F) { Put32(F, 8, static_cast<int32_t>(F.size() / 8)); }, 4},
      {"keys cut short", [](std::vector<uint8_t>& F) { F.resize(KeyAt(2)); }, 4},
      {"offsets cut short", [](std::vector<uint8_t>& F) { F.resize(OffsetAt(N3, 2)); }, 4},
      {"negative offset", [](std::vector<uint8_t>& F) { Put32(F, OffsetAt(N3, 1), -40); }, 7},
      {"offset past the end", [](std::vector<uint8_t>& F) {
         // Both offsets move, keeping the entry's length at 10 and positive. The lookup therefore
         // fails on the end of the file (check 9) rather than on decreasing offsets (check 8).
         Put32(F, OffsetAt(N3, 1), 1 << 20);
         Put32(F, OffsetAt(N3, 2), (1 << 20) + 10);
       }, 9},
      {"decreasing offsets", [](std::vector<uint8_t>& F) { Put32(F, OffsetAt(N3, 2), Get32(F, OffsetAt(N3, 1)) - 4); }, 8},
      {"length 0", [](std::vector<uint8_t>& F) { Put32(F, OffsetAt(N3, 2), Get32(F, OffsetAt(N3, 1))); }, 8},
      {"entry past the end of the file", [](std::vector<uint8_t>& F) { F.resize(EntryStart + 3); }, 9},
      {"closing offset past the end", [](std::vector<uint8_t>& F) { Put32(F, OffsetAt(N3, 2), Get32(F, OffsetAt(N3, 2)) + 8); }, 9},
      {"length 128", Replace(Entry128), -1},
      {"length 129", Replace(Entry129), 8},
      {"k = 0", Replace(WithByte(1, 0)), 10},
      {"k = 5", Replace(WithByte(1, 5)), 10},
      {"wide k = 0", Replace(WithByte(1, 0x80)), 10},
      {"L = 0", Replace(WithByte(4, 0)), 10},
      {"L = 7", Replace(WithByte(4, 7)), 10},
      {"L = 1 (passed over)", Replace(WithByte(4, 1)), 0},
      {"order 0 (passed over)", Replace(WithByte(2, 0)), 0},
      {"degrees 2, 3 (passed over)", Replace(WithByte(5, 2)), 0},
      {"index = degree (passed over)", Replace(WithByte(7, 3)), 0},
      {"one byte", Replace(Cut(1)), 10},
      {"orders only", Replace(Cut(3)), 10},
      {"no level degrees", Replace(Cut(5)), 10},
      {"no coefficient index", Replace(Cut(7)), 10},
      {"half the precision", Replace(Cut(Good.size() - 1)), 10},
      {"wide flag on a narrow entry", Replace(WithByte(1, 0x81)), 10},
      {"key moved to slot 0", [](std::vector<uint8_t>& F) {
         // The keys stay increasing (199, 200, then the high sentinel), but 199 now sits in the
         // slot of the low sentinel. The lookup must give a plain miss, not an error.
         Put32(F, KeyAt(0), 199);
         Put32(F, KeyAt(1), 200);
       }, 0},
      {"key moved to the last slot", [](std::vector<uint8_t>& F) {
         // This is the mirror case: 199 takes the high sentinel's slot, and the lookup must again
         // miss without raising.
         Put32(F, KeyAt(1), 198);
         Put32(F, KeyAt(2), 199);
       }, 0},
  };
  for (const TDamage& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case gets a fresh directory. The missing-file case writes nothing, so the lookup finds
    // no file and raises check 2.
    TGaloisDir Dir;
    SetDefaultSettings();
    if (C.Damage) {
      std::vector<uint8_t> F = EntryFile(Good);
      C.Damage(F);
      Dir.Write(1, F);
    }
    const int32_t Open = test::OpenFileCount();
    TGaloisEntry E;
    if (C.Expect > 0) {
      test::ExpectRaises([&] { ReadGaloisEntry(E, 199, 9); }, 19, 111, C.Expect);
    } else {
      // The error globals are cleared first, so the values streamed on failure are only those this
      // lookup set.
      ErrModule = ErrCode = ErrCheck = 0;
      bool Found = false;
      EXPECT_NO_THROW(Found = ReadGaloisEntry(E, 199, 9)) << ErrModule << ", " << ErrCode << ", " << ErrCheck;
      EXPECT_EQ(Found, C.Expect < 0);
    }
    EXPECT_EQ(test::OpenFileCount(), Open);
  }
}

// Wide entries of one to four generators (shapes of h = 64) decode with two
// bytes per order and index, high byte first.
TEST(GaloisFiles, WideEntries) {
  TGaloisDir Dir;
  SetDefaultSettings();
  // Generators 0x102, 257, 258 and 0x1FF need two bytes. Precision 0xFFFF is the largest the
  // writer takes, since 0x10000 is refused below.
  const TGaloisEntry Cases[] = {
      MakeEntry(-2, {64}, {1}, {2, 32}, {1}, 0),
      MakeEntry(-2, {32, 2}, {0x102, 7}, {2, 32}, {3}, 0xFFFF),
      MakeEntry(54, {16, 2, 2}, {257, 258, 1}, {2, 2, 16}, {0, 1}, 1),
      MakeEntry(-12, {2, 2, 2, 8}, {1, 2, 3, 0x1FF}, {2, 2, 2, 2, 2, 2}, {0, 1, 0, 1, 1}, 9)};
  int32_t Key = 10;
  std::vector<TGaloisFileItem> All;
  for (const TGaloisEntry& W : Cases) All.push_back({Key++, GaloisEntryBytes(W, true)});
  // GaloisFileNumber(64) is 3, so all four keys 10 to 13 share that one file.
  Dir.Write(GaloisFileNumber(64), GaloisFileImage(All));
  EXPECT_EQ(All[0].Bytes[1], 0x81);
  TGaloisEntry E;
  for (int32_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(ReadGaloisEntry(E, 10 + i, 64));
    ExpectSameEntry(E, Cases[i], 10 + i);
  }
}

TEST(GaloisFiles, WriterRefusesWhatTheFormatCannotHold) {
  // A code of 200, a precision of 0x10000 or a generator of 0x10000 is refused with check 1.
  test::ExpectRaises([] { GaloisEntryBytes(MakeEntry(200, {9}, {1}, {3, 3}, {0}, 0)); }, 19, 114, 1);
  test::ExpectRaises([] { GaloisEntryBytes(MakeEntry(2, {9}, {1}, {3, 3}, {0}, 0x10000)); }, 19, 114, 1);
  test::ExpectRaises([] { GaloisEntryBytes(MakeEntry(2, {9}, {0x10000}, {3, 3}, {0}, 0)); }, 19, 114, 1);
  // A duplicate key, or the high sentinel key 0x7FFFFFFF used as an entry's key, is refused with
  // check 2.
  test::ExpectRaises([] { GaloisFileImage({{5, {1}}, {5, {1}}}); }, 19, 114, 2);
  test::ExpectRaises([] { GaloisFileImage({{0x7FFFFFFF, {1}}}); }, 19, 114, 2);
}

}  // namespace
}  // namespace kz
