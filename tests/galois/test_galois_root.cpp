// GaloisClassPolyRoot on data files written by the test: the applicability
// ranges, and damaged or unsuitable entries, each answered false before
// anything of size h is allocated (the general route then runs), or, where
// only the tower's build can tell, refused with its triple.
#include <gtest/gtest.h>

#include "arith/bigint_storage.h"
#include "classpoly/galois_tower.h"
#include "tests/classpoly/float_oracle.h"
#include "tests/galois/galois_test_support.h"
#include "tests/support/gmp_support.h"

namespace kz {
namespace {

using test::MakeEntry;

using GaloisRoot = test::FloatUnitTest;

// d = 199: h = 9, one genus, cyclic; form 1 generates the group (of -796,
// the Weber code -1 enumerates the forms of -4d).
TEST_F(GaloisRoot, DamagedAndUnsuitableEntries) {
  test::TGaloisDir Dir;
  SetDefaultSettings();
  test::TestBigInt N("1000000000000000000000000000057"), Aux;
  TZPolyHolder P;
  int32_t Code = 99;
  const struct {
    const char* Name;
    TGaloisEntry E;
    int32_t Module, Err, Check;  // 0: false, and no tower built
  } Cases[] = {
      {"L = 1", MakeEntry(-1, {9}, {1}, {9}, {}, 4), 0, 0, 0},
      {"degrees not refining", MakeEntry(-1, {9}, {1}, {2, 5}, {1}, 4), 0, 0, 0},
      {"degree 1", MakeEntry(-1, {9}, {1}, {1, 9}, {1}, 4), 0, 0, 0},
      {"index = degree", MakeEntry(-1, {9}, {1}, {3, 3}, {3}, 4), 0, 0, 0},
      {"negative index", MakeEntry(-1, {9}, {1}, {3, 3}, {255}, 4), 0, 0, 0},
      {"product beyond 32 bits", MakeEntry(-1, {9}, {1}, {255, 255, 255, 255, 255}, {0, 0, 0, 0}, 4), 0, 0, 0},
      {"orders beyond h", MakeEntry(-1, {9, 9}, {1, 1}, {3, 3}, {2}, 4), 0, 0, 0},
      {"order 0", MakeEntry(-1, {0, 9}, {1, 1}, {3, 3}, {2}, 4), 0, 0, 0},
      {"orders (0, 2), levels (16, 16), index 255", MakeEntry(-1, {0, 2}, {1, 1}, {16, 16}, {255}, 4), 0, 0, 0},
      {"generator index h", MakeEntry(-1, {9}, {9}, {3, 3}, {2}, 4), 23, 4, 2},
      {"generator index 300", MakeEntry(-1, {9}, {300}, {3, 3}, {2}, 4), 23, 4, 2},
      {"g, g^3 of orders 3, 3", MakeEntry(-1, {3, 3}, {1, 3}, {3, 3}, {2}, 4), 23, 5, 4},
      {"code 0", MakeEntry(0, {9}, {1}, {3, 3}, {2}, 4), 0, 0, 0},
      {"code 1", MakeEntry(1, {9}, {1}, {3, 3}, {2}, 4), 0, 0, 0},
      {"code 2 at d = 7 mod 8", MakeEntry(2, {9}, {1}, {3, 3}, {2}, 4), 0, 0, 0},
      {"level 2p", MakeEntry(14, {9}, {1}, {3, 3}, {2}, 4), 0, 0, 0},
      {"simple eta at d = 7 mod 8", MakeEntry(3, {9}, {1}, {3, 3}, {2}, 4), 0, 0, 0},
      {"omega code", MakeEntry(5, {9}, {1}, {3, 3}, {2}, 4), 0, 0, 0},
      {"double eta at an inert prime", MakeEntry(39, {9}, {1}, {3, 3}, {2}, 4), 0, 0, 0},
      {"unknown code", MakeEntry(100, {9}, {1}, {3, 3}, {2}, 4), 0, 0, 0},
  };
  bool Built = false;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Dir.Write(1, GaloisFileImage({{199, GaloisEntryBytes(C.E)}}));
    Built = false;
    if (C.Module == 0) {
      EXPECT_FALSE(GaloisClassPolyRoot(P, 199, 9, 1, N, Aux, Code, Built));
    } else {
      test::ExpectRaises([&] { GaloisClassPolyRoot(P, 199, 9, 1, N, Aux, Code, Built); }, C.Module, C.Err,
                         C.Check);
    }
    // A raise comes from the build: the caller learns that a tower was tried.
    EXPECT_EQ(Built, C.Module != 0);
  }
  // Outside the ranges nothing is read: no file needed.
  Dir.Remove(1);
  Built = false;
  EXPECT_FALSE(GaloisClassPolyRoot(P, 199, 8, 1, N, Aux, Code, Built));
  EXPECT_FALSE(GaloisClassPolyRoot(P, 199, 9, 16, N, Aux, Code, Built));
  test::ExpectRaises([&] { GaloisClassPolyRoot(P, 199, 9, 1, N, Aux, Code, Built); }, 19, 111, 2);
  EXPECT_EQ(Code, 99);
  EXPECT_FALSE(Built);
}

// The same shape at 5 and at 64 words (w = 3, the shipped entry, and 62):
// the larger precision costs the tower more float work than the general
// route needs at 30 digits, so the tower is declined there; at 300 digits
// the root findings it saves outweigh that, and it is taken. N = s^2 + 199
// splits completely in the ring class field, so every descent finds a root.
TEST_F(GaloisRoot, ATowerIsTakenOnlyWhereItIsEstimatedToPay) {
  test::TGaloisDir Dir;
  SetDefaultSettings();
  auto Prime = [](int32_t e) {
    return test::RunGp("s = 10^" + std::to_string(e) + "; until(ispseudoprime(s^2 + 199), s++); print(s^2 + 199)");
  };
  test::TestBigInt N30(Prime(15).c_str()), N300(Prime(150).c_str()), Aux;
  TZPolyHolder P;
  int32_t Code = 99;
  auto Root = [&](int32_t w, PBigInt N) {
    Dir.Write(1, GaloisFileImage({{199, GaloisEntryBytes(MakeEntry(-1, {9}, {1}, {3, 3}, {2}, w))}}));
    BigIntSetInt(Aux, 0);
    bool Built = false;
    const bool Taken = GaloisClassPolyRoot(P, 199, 9, 1, N, Aux, Code, Built);
    EXPECT_TRUE(!Taken || P->Degree == 1);
    EXPECT_EQ(Built, Taken);
    return Taken;
  };
  EXPECT_TRUE(Root(3, N30));
  EXPECT_FALSE(Root(62, N30));
  EXPECT_TRUE(Root(62, N300));
  EXPECT_EQ(Code, -1);
}

}  // namespace
}  // namespace kz
