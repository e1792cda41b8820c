// The precision band of a Galois data entry: the height of the key's class
// polynomial and the band's edges around it.
#include <gtest/gtest.h>

#include <algorithm>

#include "classpoly/galois_band.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/classpoly/float_oracle.h"

namespace kz {
namespace {

using namespace kz::test;

class GaloisBandTest : public FloatUnitTest {
 protected:
  void TearDown() override {
    SetDefaultSettings();
    FloatUnitTest::TearDown();
  }
};

// Entries of the shipped table (d h code ... w): a Weber, a double eta and
// a gamma2 key.
struct TKey {
  int64_t d;
  int32_t h;
  ClassInvariantCode Code;
  int32_t w;
};
constexpr TKey Keys[] = {{39431, 256, -1, 9}, {183, 8, 39, 6}, {41563, 24, 2, 77}};

TGaloisEntry EntryOf(const TKey& K, int32_t Words) {
  TGaloisEntry E{};
  E.InvariantCode = K.Code;
  E.Key = K.d;
  E.PrecisionWords = Words;
  return E;
}

TEST_F(GaloisBandTest, EdgesAroundTheHeight) {
  for (const TKey& K : Keys) {
    SCOPED_TRACE(K.d);
    const int64_t G = GaloisHeightBits(K.d, K.h, K.Code);
    ASSERT_GT(G, 0);
    EXPECT_TRUE(GaloisPrecisionInBand(K.d, K.h, EntryOf(K, K.w + 2)));
    // The least and the most words inside, and their neighbours outside.
    const int32_t Low = static_cast<int32_t>((GaloisBandLowPercent * G + 6399) / 6400);
    const int32_t High = static_cast<int32_t>(
        std::max(GaloisBandHighPercent * G, 100 * GaloisBandHighFloorBits) / 6400);
    EXPECT_TRUE(GaloisPrecisionInBand(K.d, K.h, EntryOf(K, Low)));
    EXPECT_FALSE(GaloisPrecisionInBand(K.d, K.h, EntryOf(K, Low - 1)));
    EXPECT_TRUE(GaloisPrecisionInBand(K.d, K.h, EntryOf(K, High)));
    EXPECT_FALSE(GaloisPrecisionInBand(K.d, K.h, EntryOf(K, High + 1)));
    // A damaged field of 0xFFFF: far outside.
    EXPECT_FALSE(GaloisPrecisionInBand(K.d, K.h, EntryOf(K, 0xFFFF + 2)));
    // A class number the key does not have: no estimate, no entry.
    EXPECT_EQ(GaloisHeightBits(K.d, K.h + 2, K.Code), 0);
    EXPECT_FALSE(GaloisPrecisionInBand(K.d, K.h + 2, EntryOf(K, K.w + 2)));
  }
}

// Above 100 the precision setting scales the height as it scales the
// entry, so the band keeps its place relative to the entry.
TEST_F(GaloisBandTest, HeightScalesWithThePrecisionSetting) {
  const TKey& K = Keys[0];
  const int64_t G = GaloisHeightBits(K.d, K.h, K.Code);
  Settings.PrecisionPercent = 200;
  const int64_t G2 = GaloisHeightBits(K.d, K.h, K.Code);
  EXPECT_GE(G2, 2 * G - 1);
  EXPECT_LE(G2, 2 * G);
  Settings.PrecisionPercent = 50;
  EXPECT_EQ(GaloisHeightBits(K.d, K.h, K.Code), G);
}

}  // namespace
}  // namespace kz
