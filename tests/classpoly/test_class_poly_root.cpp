// The class-polynomial root driver in process: the class-number-2 table
// against PARI's Hilbert class polynomials, the j-invariant candidates of odd
// class numbers as roots of polclass(D) modulo N, the progress words, the
// error triples of a wrong or unit class number, the root finder's give-up,
// the routes not in this build, and the choice between two invariants by
// their size factors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "classpoly/class_poly_errors.h"
#include "classpoly/class_poly_root.h"
#include "curveworker/shared/shared_block.h"
#include "tests/classpoly/float_oracle.h"
#include "tests/relations/relations_support.h"

namespace kz {
namespace {

using namespace kz::test;

// The settings of the tests: the Galois tower and the modular relations of
// degree above 1 are off (not in this build).
void TestSettings() {
  SetDefaultSettings();
  Settings.UseGaloisFiles = false;
  Settings.MaxJDegree = 1;
  Settings.AllowDoubleEtaInvariants = false;
}

class ClassPolyRootTest : public FloatUnitTest {
 protected:
  void SetUp() override {
    FloatUnitTest::SetUp();
    TestSettings();
    std::memset(&JobRec, 0, sizeof JobRec);
  }
  void TearDown() override {
    SetDefaultSettings();
    FloatUnitTest::TearDown();
  }
  TPrimeDiscRoots JobRec;
  bool TowerTaken = false;
};

const int64_t ClassNumber2[] = {15,  20,  24,  35,  40,  51,  52,  88,  91,
                                115, 123, 148, 187, 232, 235, 267, 403, 427};

// The table's B and C are those of polclass(-|D|); the root satisfies
// x^2 + Bx + C = 0 modulo a 300-digit prime, lies in [0, N), the other entries
// stay zero and the block is not touched.
TEST_F(ClassPolyRootTest, ClassNumberTwoTable) {
  std::string S = "N=nextprime(10^299+12345);print(N);\n";
  for (int64_t a : ClassNumber2) {
    S += "p=polclass(-" + std::to_string(a) + ");m=Mod(polcoeff(p,1)^2-4*polcoeff(p,0),N);" +
         "print(polcoeff(p,1),\" \",polcoeff(p,0),\" \",issquare(m));\n";
  }
  std::istringstream In(RunGp(S));
  std::string NText;
  std::getline(In, NText);
  TestBigInt N(NText.c_str()), Aux;
  TestBlock Block;
  std::memset(Block.Block.get(), 0x5A, sizeof(TSharedBlock));
  const std::vector<uint8_t> Before(reinterpret_cast<uint8_t*>(Block.Block.get()),
                                    reinterpret_cast<uint8_t*>(Block.Block.get()) + sizeof(TSharedBlock));
  int32_t Squares = 0;
  for (int64_t a : ClassNumber2) {
    SCOPED_TRACE("|D| = " + std::to_string(a));
    std::string Bs, Cs;
    int Square = 0;
    In >> Bs >> Cs >> Square;
    TestRootList R;
    if (!Square) {
      // (21, 7, 2): the discriminant of the quadratic is no square modulo N.
      ExpectRaises([&] { ClassNumber2Root(R.List, N, Aux, a); }, 21, 7, 2);
      continue;
    }
    ++Squares;
    ASSERT_TRUE(ClassNumber2Root(R.List, N, Aux, a));
    const std::vector<Mpz> V = ListValues(R.List);
    ASSERT_EQ(V.size(), 1u);
    Mpz x = V[0], t, n = ToMpz(N);
    EXPECT_GE(mpz_sgn(x.z), 0);
    EXPECT_LT(mpz_cmp(x, n), 0);
    // x^2 + Bx + C = 0 (mod N)
    mpz_mul(t, x, x);
    mpz_addmul(t, Mpz(Bs.c_str()), x);
    mpz_add(t, t, Mpz(Cs.c_str()));
    mpz_mod(t, t, n);
    EXPECT_EQ(mpz_sgn(t.z), 0);
  }
  EXPECT_GT(Squares, 4);
  EXPECT_TRUE(std::memcmp(Before.data(), Block.Block.get(), Before.size()) == 0);
  TestRootList R;
  EXPECT_FALSE(ClassNumber2Root(R.List, N, Aux, 60));
  EXPECT_FALSE(ClassNumber2Root(R.List, N, Aux, 23));
  EXPECT_TRUE(ListValues(R.List).empty());
}

// N prime with 4N = t^2 + |D| v^2 for each |D| (PARI's own search), and the
// polclass(D) values at the candidates.
struct TOddCase {
  int64_t AbsD;
  int32_t h;
};

// GP: a prime N of about Bits bits that is the norm of an element of the
// order of discriminant D, and the polynomial whose roots the candidates must
// be (polclass(-4d) for the Weber codes of d = 7 mod 8, whose relation gives
// the j of the order of conductor 2).
const char* GpNormPrime = R"(
normprime(D, bits) = {
  my(w = quadgen(D), a, b, N);
  while(1, a = random(2^(bits\2)); b = random(2^(bits\2 - 4)) + 1;
    N = norm(a + b*w); if(N > 2^(bits - 8) && isprime(N), return(N)));
}
)";

TEST_F(ClassPolyRootTest, OddClassNumbersGiveRootsOfPolclass) {
  // h = 0 leaves the class number to the driver.
  const std::vector<TOddCase> Cases = {{23, 3},  {31, 0},   {47, 5},       {71, 7}, {199, 9},
                                       {983, 27}, {59, 3},  {83, 0},       {91, 2},
                                       {107, 3}, {35, 2},  {1000003, 105}};
  std::string S = std::string(GpNormPrime) + "setrand(11);\n";
  for (const TOddCase& C : Cases)
    S += "print(normprime(" + std::to_string(-C.AbsD) + ", 330));\n";
  const std::vector<Mpz> Ns = ParseNumbers(RunGp(S));
  ASSERT_EQ(Ns.size(), Cases.size());
  std::string Check;
  TestBlock Block;
  for (size_t i = 0; i < Cases.size(); ++i) {
    const TOddCase& C = Cases[i];
    SCOPED_TRACE("|D| = " + std::to_string(C.AbsD));
    TestBigInt N, Aux;
    BigIntFromMpz(N, Ns[i].z);
    TestRootList R;
    ClassPolyRoot(R.List, N, Aux, C.AbsD, C.h, 0, JobRec, TowerTaken);
    const std::vector<Mpz> V = ListValues(R.List);
    ASSERT_FALSE(V.empty());
    const int64_t d = C.AbsD % 4 == 0 ? C.AbsD / 4 : C.AbsD;
    const std::string Pol = "polclass(-" + std::to_string(C.AbsD) + ")";
    const std::string Pol4 = d % 8 == 7 ? "polclass(-" + std::to_string(4 * d) + ")" : Pol;
    for (const Mpz& j : V)
      Check += "print(subst(" + Pol + ",x,Mod(" + j.Dec() + "," + Ns[i].Dec() + "))*subst(" + Pol4 +
               ",x,Mod(" + j.Dec() + "," + Ns[i].Dec() + "))==0);\n";
    if (C.h != 2) {
      EXPECT_EQ(Block->SubStage, 1);
      EXPECT_EQ(Block->Progress, 0);
    }
  }
  const std::string Got = RunGp(Check);
  EXPECT_EQ(Got.find('0'), std::string::npos) << Got;
  EXPECT_EQ(std::count(Got.begin(), Got.end(), '1'), static_cast<long>(Cases.size())) << Got;
}

// h = 1: every such D has a kernel of class number one, code 0, and the
// Weber parameters refuse it with (19, 1, 1) (also when h is computed). A
// wrong h raises (19, 4, 1) after the stage is announced and before any
// polynomial work. An |D| of class number 2 outside the table takes the
// general route.
TEST_F(ClassPolyRootTest, ClassNumberErrors) {
  TestBigInt N("1000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "0000000000000000000000000000000000000000000000000000000000000000000000000003"),
      Aux;
  TestBlock Block;
  // The kernels 11, 19, 43, 67 and 163 (d = 3 mod 8) list the forms of -4d
  // for the code 0, which count 3 classes: the class-number check comes
  // first there.
  for (int64_t AbsD : {3, 4, 7, 8, 11, 19, 43, 67, 163})
    for (int32_t h : {1, 0}) {
      SCOPED_TRACE("|D| = " + std::to_string(AbsD) + ", h = " + std::to_string(h));
      TestRootList R;
      const int64_t d = AbsD % 4 == 0 ? AbsD / 4 : AbsD;
      ExpectRaises([&] { ClassPolyRoot(R.List, N, Aux, AbsD, h, 1, JobRec, TowerTaken); }, 19,
                   d % 8 == 3 && d > 3 ? ErrClassCountMismatch : ErrNotWeberCode, 1);
    }
  for (const TOddCase& C : std::vector<TOddCase>{{23, 5}, {1000003, 104}, {71, 1}}) {
    const int64_t AbsD = C.AbsD;
    const int32_t h = C.h;
    SCOPED_TRACE("|D| = " + std::to_string(AbsD));
    Block->SubStage = Block->StageInfo = 99;
    TestRootList R;
    ExpectRaises([&] { ClassPolyRoot(R.List, N, Aux, AbsD, h, 0, JobRec, TowerTaken); }, 19,
                 ErrClassCountMismatch, 1);
    EXPECT_EQ(Block->StageInfo, h);
    EXPECT_EQ(Block->SubStage, -1);
  }
  Block->SubStage = Block->StageInfo = 99;
  TestRootList R;
  try {
    ClassPolyRoot(R.List, N, Aux, 60, 2, 0, JobRec, TowerTaken);
  } catch (const EKZ&) {
  }
  EXPECT_EQ(Block->StageInfo, 2);
}

// When the polynomial has no root modulo N the root finder leaves the
// constant 1 (degree 0); the driver raises (19, 5, 2) rather than take the
// constant left behind. The class polynomial x^5 - x^3 - 2x^2 - 2x - 1 of the
// Weber code for d = 47 has no root modulo a prime of the form 2a^2 + ab +
// 6b^2.
TEST_F(ClassPolyRootTest, NoRootModuloNFailsThePass) {
  const std::string Text = RunGp(
      "setrand(3);while(1,a=random(2^160);b=random(2^160);p=2*a^2+a*b+6*b^2;"
      "if(isprime(p)&&#polrootsmod(x^5-x^3-2*x^2-2*x-1,p)==0,print(p);break))");
  TestBigInt N(Text.c_str()), Aux;
  TestBlock Block;
  TestRootList R;
  ExpectRaises([&] { ClassPolyRoot(R.List, N, Aux, 47, 5, 1, JobRec, TowerTaken); }, 19, ErrNoRootFound,
               CheckNoRootModN);
  EXPECT_TRUE(ListValues(R.List).empty());
}

TEST_F(ClassPolyRootTest, SizeFactorRatio) {
  EXPECT_FALSE(PreferSecondInvariant(2150, 2000));
  EXPECT_TRUE(PreferSecondInvariant(2149, 2000));
  EXPECT_TRUE(PreferSecondInvariant(1000, 2000));
  EXPECT_FALSE(PreferSecondInvariant(3000, 2000));
}

}  // namespace
}  // namespace kz
