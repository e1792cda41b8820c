// Class numbers and genus counts against PARI/GP, and the choice of the
// class invariant with its table.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classpoly/class_invariant.h"
#include "classpoly/class_number.h"
#include "tests/support/gmp_support.h"

namespace kz {
namespace {

struct TDiscCase {
  int64_t AbsD;
  int32_t h;
  int32_t Genera;
};

// Random fundamental discriminants, log-uniform up to 10^9 and a few up to
// 10^12, with h(D) and 2^(omega(D)-1) from PARI/GP.
std::vector<TDiscCase> FundamentalDiscriminants() {
  const std::string Out = test::RunGp(R"(
setrand(20261216);
emit(x) = my(D = -x); print(x, " ", quadclassunit(D).no, " ", 2^(omega(D)-1));
c = 0; while(c < 2500, x = floor(exp(random(1.) * log(10^9))) + 2; if(isfundamental(-x), emit(x); c++));
c = 0; while(c < 6, x = 10^11 + random(9 * 10^11); if(isfundamental(-x), emit(x); c++));
)");
  std::vector<TDiscCase> Cases;
  std::istringstream In(Out);
  TDiscCase C{};
  while (In >> C.AbsD >> C.h >> C.Genera) Cases.push_back(C);
  return Cases;
}

TEST(ClassNumber, MatchesPariOnFundamentalDiscriminants) {
  const std::vector<TDiscCase> Cases = FundamentalDiscriminants();
  ASSERT_GT(Cases.size(), 2500u);
  for (const TDiscCase& C : Cases) {
    EXPECT_EQ(ClassNumber(C.AbsD), C.h) << "|D| = " << C.AbsD;
    EXPECT_EQ(GenusCount(static_cast<uint64_t>(C.AbsD)), C.Genera) << "|D| = " << C.AbsD;
  }
}

// At the edge of what the workers take: seeded fundamental discriminants
// just below MaxJobAbsD and the largest ones up to it against PARI/GP's
// qfbclassno, and the genus count of values above 2^32 (random ones, and
// products of two primes above 2^16 and squares of such primes, whose odd
// part the table of primes below 2^16 does not split) against the
// factorisation.
TEST(ClassNumber, ExactAtTheBoundOfTheJobs) {
  const std::string Out = test::RunGp("B = " + std::to_string(MaxJobAbsD) + R"(;
setrand(20261217);
genera(x) = if(isfundamental(-x), 2^(omega(x)-1), 0);
emit(x) = print("h ", x, " ", qfbclassno(-x), " ", genera(x));
c = 0; forstep(x = B, 1, -1, if(isfundamental(-x), emit(x); c++; if(c == 6, break)));
c = 0; while(c < 40, x = B - random(10^8); if(isfundamental(-x), emit(x); c++));
big() = nextprime(2^16 + random(2^15));
g(x) = print("g ", x, " ", genera(x));
for(i = 1, 150, g(2^32 + random(B - 2^32)));
for(i = 1, 100, p = big(); q = big(); g(p * q); g(p^2));
g(65539 * 65557); g(B); g(B - 1);
)");
  std::istringstream In(Out);
  std::string Kind;
  int Classes = 0, Genera = 0;
  while (In >> Kind) {
    int64_t AbsD = 0;
    int32_t h = 0, f = 0;
    if (Kind == "h") {
      In >> AbsD >> h >> f;
      EXPECT_EQ(ClassNumber(AbsD), h) << "|D| = " << AbsD;
      ++Classes;
    } else {
      In >> AbsD >> f;
    }
    ASSERT_LE(AbsD, MaxJobAbsD);
    EXPECT_EQ(GenusCount(static_cast<uint64_t>(AbsD)), f) << "|D| = " << AbsD;
    ++Genera;
  }
  EXPECT_EQ(Classes, 46);
  EXPECT_EQ(Genera, 399);
}

// A squarefree kernel d of 1 or 2 mod 4 stands for |D| = 4d.
TEST(ClassNumber, KernelsOneAndTwoModFourAreTakenAsFourTimesD) {
  const std::string Out = test::RunGp(R"(
setrand(7); c = 0;
while(c < 300, d = 1 + random(10^7); if(d % 4 != 0 && d % 4 != 3 && issquarefree(d), print(d, " ", qfbclassno(-4*d)); c++));
)");
  std::istringstream In(Out);
  int64_t d = 0;
  int32_t h = 0;
  int Count = 0;
  while (In >> d >> h) {
    EXPECT_EQ(ClassNumber(d), h) << "d = " << d;
    ++Count;
  }
  EXPECT_EQ(Count, 300);
}

TEST(ClassNumber, SmallCases) {
  const struct {
    int64_t AbsD;
    int32_t h;
  } Cases[] = {{3, 1}, {4, 1}, {5, 2}, {23, 3}, {15, 2}, {7, 1}, {8, 1}, {163, 1}, {20, 2}, {1, 1}, {0, 0}, {-7, 0}};
  for (const auto& C : Cases) EXPECT_EQ(ClassNumber(C.AbsD), C.h) << C.AbsD;
}

TEST(GenusCount, SmallCasesAndNonFundamentalValues) {
  const struct {
    uint64_t AbsD;
    int32_t Genera;
  } Cases[] = {{3, 1},  {15, 2}, {20, 2}, {84, 4}, {4, 1},   {8, 1},  {60, 0}, {5, 0}, {9, 0},
               {27, 0}, {12, 0}, {0, 0}, {1, 0},  {24, 2},  {40, 2}, {16, 0}, {32, 0}, {2, 0},
               {6, 0},  {7, 1},  {1155, 8}, {4296540223, 2}, {65537ull * 65537, 0}, {4 * 1155, 0}, {8 * 1155, 16}, {3 * 5 * 7 * 11 * 13 * 17 * 19 * 23, 128}, {9 * 5 * 7 * 11, 0}};
  for (const auto& C : Cases) EXPECT_EQ(GenusCount(C.AbsD), C.Genera) << C.AbsD;
}

// A record is D's prime discriminants, each once, when every entry is -4,
// -8, 8 or +-p for an odd prime p (GMP decides) with the sign that makes it
// 1 mod 4, and no two entries share their prime. Every record of one to
// three entries from small values whose product is a negative -|D| of 0 or
// 1 mod 4, then records near the bound of the jobs, where the trial
// division runs to 10^5.
TEST(ArePrimeDiscsOf, AgreesWithTheDefinition) {
  const auto IsPrimeDisc = [](int64_t q) {
    if (q == -4 || q == -8 || q == 8) return true;
    const test::Mpz p(static_cast<long>(q < 0 ? -q : q));
    return (q & 1) != 0 && (q & 3) == 1 && mpz_probab_prime_p(p.z, 30) != 0;
  };
  const auto Expected = [&](const std::vector<int64_t>& Discs) {
    std::set<int64_t> Primes;
    for (const int64_t q : Discs)
      if (!IsPrimeDisc(q) || !Primes.insert(q % 2 == 0 ? 2 : q).second) return false;
    return true;
  };
  int64_t Tried = 0, Passed = 0;
  const auto Check = [&](const std::vector<int64_t>& Discs) {
    int64_t Product = 1;
    for (const int64_t q : Discs) Product *= q;
    if (Product >= 0 || -Product % 4 == 1 || -Product % 4 == 2) return;
    const bool Want = Expected(Discs);
    ++Tried;
    Passed += Want;
    std::ostringstream Record;
    for (const int64_t q : Discs) Record << q << ' ';
    ASSERT_EQ(ArePrimeDiscsOf(Discs.data(), static_cast<int32_t>(Discs.size()), static_cast<uint64_t>(-Product)), Want)
        << Record.str();
  };
  for (int64_t a = -200; a <= 200; ++a) {
    Check({a});
    for (int64_t b = -100; b <= 100; ++b) Check({a, b});
  }
  for (int64_t a = -30; a <= 30; ++a)
    for (int64_t b = -30; b <= 30; ++b)
      for (int64_t c = -30; c <= 30; ++c) Check({a, b, c});
  EXPECT_GT(Passed, 1000);
  EXPECT_GT(Tried - Passed, 10000);

  // 9999999967, 99991 and 100003 are primes 3 mod 4, 99989 one 1 mod 4.
  const struct {
    std::vector<int64_t> Discs;
    uint64_t AbsD;
    bool Want;
  } Large[] = {
      {{-9999999967}, 9999999967, true},         {{-int64_t{99989} * 100003}, 9999199967, false},
      {{99989, -100003}, 9999199967, true},      {{-100003, 99989}, 9999199967, true},
      {{8, -99991}, 799928, true},               {{-4, -8, -99991}, 3199712, false},
      {{-9999999967, 1}, 9999999967, false},     {{-99989, 100003}, 9999199967, false},
  };
  for (const auto& C : Large)
    EXPECT_EQ(ArePrimeDiscsOf(C.Discs.data(), static_cast<int32_t>(C.Discs.size()), C.AbsD), C.Want) << C.AbsD;
}

TEST(DiscFromSquarefree, FourTimesForOneAndTwoModFour) {
  EXPECT_EQ(DiscFromSquarefree(5), 20u);
  EXPECT_EQ(DiscFromSquarefree(6), 24u);
  EXPECT_EQ(DiscFromSquarefree(7), 7u);
  EXPECT_EQ(DiscFromSquarefree(1), 4u);
  EXPECT_EQ(DiscFromSquarefree(3), 3u);
}

struct TChoiceCase {
  int64_t d;
  int32_t L;
  bool A, B;
  ClassInvariantCode Want;
};

TEST(ChooseClassInvariant, ExamplesOfTheRules) {
  const TChoiceCase Cases[] = {
      {59, 1, false, false, 2},   // nothing else applies
      {59, 1, true, false, 15},   // 3 unramified, 5 split
      {23, 1, false, false, -1},  {23, 10, true, true, -1},
      {15, 1, false, false, -3},  {15, 10, true, true, -3},
      {35, 2, false, true, 39},   // e_3 = e_13 = 1
      {35, 1, false, true, 15},   {35, 3, false, false, 15},
      {10, 1, false, false, -2},  {5, 1, false, false, -4},
      {69, 1, false, false, -12}, {30, 1, false, false, -6},
      {6, 1, false, false, -6},   {21, 1, false, false, 9},   // r = 4
  };
  for (const TChoiceCase& C : Cases)
    EXPECT_EQ(ChooseClassInvariant(C.d, static_cast<int64_t>(DiscFromSquarefree(C.d)), C.L, C.A, C.B), C.Want)
        << "d = " << C.d << " L = " << C.L << " A = " << C.A << " B = " << C.B;
}

TEST(ChooseClassInvariant, ClassNumberOneKernelsGiveNoInvariant) {
  for (int64_t d : {1, 2, 3, 7, 11, 19, 43, 67, 163})
    for (int32_t L : {1, 3, 10})
      for (int Flags = 0; Flags < 4; ++Flags)
        EXPECT_EQ(ChooseClassInvariant(d, static_cast<int64_t>(DiscFromSquarefree(d)), L, Flags & 1, Flags & 2), 0)
            << d;
}

// The degree in j of a code's relation; 1 when no bound applies.
int32_t LevelBound(ClassInvariantCode Code) {
  switch (Code) {
    case 66: case 33: case 22: case 62: case 31: case 61: return 5;
    case 51: case 17: return 4;
    case 38: case 19: case 37: return 3;
    case 87: case 29: case 86: case 43: return 7;
    case 123: case 41: return 10;
    case 73: return 6;
    case 97: return 8;
    case 109: return 9;
    default: return IsTwoPrimeInvariant(Code) ? 2 : 1;
  }
}

// Over every squarefree kernel below 20000 and every setting: a code is
// chosen only within its level bound and its flags, the choice is a known
// code, and the codes admitted at L = 4 include 51 and 17.
TEST(ChooseClassInvariant, RespectsLevelBoundAndFlags) {
  const std::set<ClassInvariantCode> NeedA = {18, 14, 66, 38, 62, 86, 6, 22};
  std::set<ClassInvariantCode> SeenAtFour;
  for (int64_t d = 1; d < 20000; ++d) {
    bool Squarefree = true;
    for (int64_t p = 2; p * p <= d && Squarefree; ++p) Squarefree = d % (p * p) != 0;
    if (!Squarefree) continue;
    const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
    for (int32_t L = 1; L <= 10; ++L)
      for (int Flags = 0; Flags < 4; ++Flags) {
        const bool A = Flags & 1, B = Flags & 2;
        const ClassInvariantCode Code = ChooseClassInvariant(d, AbsD, L, A, B);
        EXPECT_LE(LevelBound(Code), L) << "d = " << d << " code " << Code;
        if (!B) {
          EXPECT_FALSE(IsTwoPrimeInvariant(Code)) << "d = " << d;
        }
        if (!A) {
          EXPECT_EQ(NeedA.count(Code), 0u) << "d = " << d << " code " << Code;
        }
        EXPECT_TRUE(Code == 0 || Code < 0 || ClassInvariantSizeFactor(Code) > 0) << Code;
        if (L == 4) SeenAtFour.insert(Code);
      }
  }
  EXPECT_EQ(SeenAtFour.count(51), 1u);
  EXPECT_EQ(SeenAtFour.count(17), 1u);
}

TEST(ClassInvariantTable, LookupsAndUnknownCodes) {
  const TClassInvariantParams P42 = ClassInvariantParams(42);
  EXPECT_EQ(P42.Level, 21);
  EXPECT_EQ(P42.Power, 2);
  EXPECT_EQ(P42.Prime1, 3);
  EXPECT_EQ(P42.Prime2, 7);
  const TClassInvariantParams P3 = ClassInvariantParams(3);
  EXPECT_EQ(P3.Level, 3);
  EXPECT_EQ(P3.Power, 12);
  EXPECT_EQ(P3.Prime1, 3);
  for (ClassInvariantCode Code : {8, -5, 0, 124, -1}) {
    const TClassInvariantParams P = ClassInvariantParams(Code);
    EXPECT_EQ(P.Level | P.Power | P.Prime1 | P.Prime2, 0) << Code;
  }
  EXPECT_EQ(ClassInvariantSizeFactor(-5), 0);
  EXPECT_EQ(ClassInvariantSizeFactor(1), 10000);
  EXPECT_EQ(ClassInvariantSizeFactor(-1), 139);
  EXPECT_EQ(ClassInvariantSizeFactor(54), 1668);

  EXPECT_FALSE(InvariantPrimeCoprime(15, 10));
  EXPECT_TRUE(InvariantPrimeCoprime(15, 7));
  EXPECT_TRUE(InvariantPrimeCoprime(15, -7));
  EXPECT_FALSE(InvariantPrimeCoprime(15, -10));
  EXPECT_TRUE(InvariantPrimeCoprime(6, 3));
  EXPECT_FALSE(InvariantPrimeCoprime(9, 7));
  EXPECT_FALSE(InvariantPrimeCoprime(-1, 7));
  EXPECT_FALSE(InvariantPrimeCoprime(8, 7));
  EXPECT_TRUE(InvariantPrimeCoprime(123, 43));
  EXPECT_FALSE(InvariantPrimeCoprime(123, 82));
}

TEST(ClassInvariantTable, SetsAreFalseOutsideTheirRange) {
  for (ClassInvariantCode Code : {35, 39, 42, 45, 52, 54}) EXPECT_TRUE(IsTwoPrimeInvariant(Code));
  for (ClassInvariantCode Code : {-1, 0, 34, 55, 56, 35 + 64, 39 + 56, 1 << 30, -35}) EXPECT_FALSE(IsTwoPrimeInvariant(Code)) << Code;
  for (int64_t d : {1, 2, 3, 7, 11, 19, 43, 67, 163}) EXPECT_TRUE(InClassNumberOneSet(d));
  for (int64_t d : std::vector<int64_t>{0, 5, 255, 256, 256 + 163, 256 + 7, -7, int64_t(1) << 40}) EXPECT_FALSE(InClassNumberOneSet(d)) << d;
}

}  // namespace
}  // namespace kz
