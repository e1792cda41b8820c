// From a class-invariant root to j: the closed formulas against relations
// derived by GP from q-expansions, roots of GP's class polynomials turned
// into roots of the Hilbert polynomial, fixed values, and the rejected codes.
#include <sstream>

#include "arith/bigint_div.h"
#include "relations/invariant_to_j.h"
#include "tests/relations/relations_support.h"

namespace kz::test {
namespace {

const char* const BigN = "170141183460469231731687303715884105727";

// j(tau) x(tau) as a polynomial in x, derived by GP by reverting the
// q-expansion of x = p^(s/2) (eta(p tau)/eta(tau))^s; leading coefficient
// first.
std::vector<Mpz> GpNumerator(int p) {
  std::ostringstream s;
  s << "p=" << p << ";s=24/(p-1);M=p+8;X=p^(s/2)*q*(eta(q^p+O(q^M))/eta(q+O(q^M)))^s;"
    << "Y=subst(ellj(q+O(q^M))*X,q,serreverse(X));print(Vec(truncate(Y)))";
  return ParseNumbers(RunGp(s.str()));
}

TEST(InvariantToJ, ClosedFormulasMatchTheQExpansions) {
  const std::vector<std::pair<int, std::vector<std::pair<int32_t, int>>>> levels = {
      {3, {{3, 1}, {6, 2}, {9, 3}, {18, 6}}},
      {5, {{5, 1}, {15, 3}}},
      {7, {{7, 1}, {14, 2}}},
      {13, {{13, 1}}}};
  Mpz N(BigN);
  TestRandom rng(4101);
  for (const auto& [p, codes] : levels) {
    std::vector<Mpz> num = GpNumerator(p);
    ASSERT_EQ(num.size(), static_cast<size_t>(p + 2)) << p;
    for (int trial = 0; trial < 4; ++trial) {
      Mpz x(static_cast<long>(rng.Word() >> 2));
      mpz_mul(x.z, x.z, x.z);
      if (trial == 3) mpz_neg(x.z, x.z);  // any representative
      for (const auto& [code, m] : codes) {
        Mpz y, acc, inv;
        mpz_powm_ui(y.z, x.z, m, N.z);
        for (size_t i = 0; i < num.size(); ++i) {
          mpz_mul(acc.z, acc.z, y.z);
          mpz_add(acc.z, acc.z, num[i].z);
          mpz_mod(acc.z, acc.z, N.z);
        }
        ASSERT_TRUE(mpz_invert(inv.z, y.z, N.z));
        mpz_mul(acc.z, acc.z, inv.z);
        mpz_mod(acc.z, acc.z, N.z);
        std::vector<Mpz> got = Candidates(x, BigN, code);
        ASSERT_EQ(got.size(), 1u) << code;
        EXPECT_EQ(mpz_cmp(got[0].z, acc.z), 0) << "code " << code;
      }
    }
  }
}

// Roots of GP's class polynomials of D = -71 for Weber f, f^4 and gamma2,
// scaled to this system's normalisation, give roots of the Hilbert class
// polynomial.
TEST(InvariantToJ, ClassPolynomialRootsGiveHilbertRoots) {
  std::string out = RunGp(
      "D=-71;H=polclass(D);"
      "p=nextprime(2^100);while(!(#polrootsmod(H,p)==7&&kronecker(2,p)==1),p=nextprime(p+1));"
      "print(p);print(lift(polrootsmod(H,p)));"
      "print(lift(polrootsmod(polclass(D,1),p)[1]/sqrt(Mod(2,p))));"
      "print(lift(polrootsmod(polclass(D,4),p)[1]/2));"
      "print(lift(polrootsmod(polclass(D,5),p)[1]/32));");
  std::istringstream in(out);
  std::string lines[5];
  for (auto& l : lines) std::getline(in, l);
  const std::string Nd = lines[0];
  std::vector<Mpz> jroots = ParseNumbers(lines[1]);
  ASSERT_EQ(jroots.size(), 7u) << out;
  auto isJ = [&](const Mpz& c) {
    for (const Mpz& r : jroots)
      if (mpz_cmp(r.z, c.z) == 0) return true;
    return false;
  };
  const std::pair<int32_t, int> cases[] = {{-1, 2}, {-4, 3}, {2, 4}};
  for (auto [code, line] : cases) {
    Mpz x(ParseNumbers(lines[line]).at(0));
    std::vector<Mpz> c = Candidates(x, Nd.c_str(), code, 71);
    ASSERT_EQ(c.size(), 1u) << code;
    EXPECT_TRUE(isJ(c[0])) << "code " << code;
  }
}

TEST(InvariantToJ, WeberParityAndFixedValues) {
  Mpz N(BigN);
  Mpz x(123456789L);
  for (int64_t d : {70, 71}) {
    // (2^12 x^24 -+ 16)^3 / (2^12 x^24), + for even d.
    Mpz y, t, inv;
    mpz_powm_ui(y.z, x.z, 24, N.z);
    mpz_mul_2exp(y.z, y.z, 12);
    if (d & 1) mpz_sub_ui(t.z, y.z, 16); else mpz_add_ui(t.z, y.z, 16);
    mpz_powm_ui(t.z, t.z, 3, N.z);
    mpz_invert(inv.z, y.z, N.z);
    mpz_mul(t.z, t.z, inv.z);
    mpz_mod(t.z, t.z, N.z);
    std::vector<Mpz> c = Candidates(x, BigN, -1, d);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(mpz_cmp(c[0].z, t.z), 0) << d;
  }
  // code, x, expected (small enough for any N here)
  const std::tuple<int32_t, long, long> fixed[] = {
      {2, 1, 32768}, {3, 1, 1792}, {6, -1, 1792}, {5, 1, 4096}, {7, 1, 21609}, {13, 1, 19L * 48 * 48 * 48}};
  for (auto [code, xv, want] : fixed) {
    std::vector<Mpz> c = Candidates(Mpz(xv), BigN, code);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(mpz_get_si(c[0].z), want) << code;
    std::vector<Mpz> small = Candidates(Mpz(xv), "103", code);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(mpz_get_si(small[0].z), want % 103) << code;
  }
  // x = 0 modulo N: the candidate is 0 and the list is empty.
  for (int32_t code : {-1, -2, -3, -4, -6, -12, 2, 3, 5, 7, 13, 18})
    EXPECT_TRUE(Candidates(N, BigN, code).empty()) << code;
}

TEST(InvariantToJ, ProgressAndRejectedCodes) {
  TestBigInt N("103"), aux;
  for (int32_t code : {-12, 2, 9, 13}) {
    TestBlock block;
    TestRootList L;
    BigIntSetInt(L.List[0], 5);
    ClassInvariantRootToJ(L.List, N, aux, 1, code);
    EXPECT_EQ(block->StageInfo, 1) << code;
    EXPECT_EQ(block->Changed, 1) << code;
  }
  // The relations write their degree in j first; at x = 0 nothing else
  // writes StageInfo (no root; the double ones raise (20, E, 1)).
  const std::pair<int32_t, int64_t> degrees[] = {
      {22, 5}, {33, 5}, {66, 5}, {17, 4}, {51, 4}, {19, 3},  {38, 3},  {29, 7},
      {87, 7}, {31, 5}, {62, 5}, {37, 3}, {41, 10}, {123, 10}, {43, 7}, {86, 7},
      {61, 5}, {73, 6}, {97, 8}, {109, 9}, {54, 2}, {45, 2},  {42, 2},  {52, 2},
      {35, 2}, {39, 2}};
  for (auto [code, degree] : degrees) {
    TestBlock block;
    TestRootList L;
    try {
      ClassInvariantRootToJ(L.List, N, aux, 1, code);
    } catch (const EKZ&) {
      EXPECT_EQ(degree, 2) << code;
    }
    EXPECT_EQ(block->StageInfo, degree) << code;
    EXPECT_EQ(block->Changed, 1) << code;
  }
  // Codes that name no invariant: nothing is written.
  for (int32_t code : {0, 1, 4, 8, 11, 124, 1000}) {
    TestBlock block;
    TestRootList L;
    BigIntSetInt(L.List[0], 5);
    ExpectRelError(4, 2, [&] { ClassInvariantRootToJ(L.List, N, aux, 1, code); });
    EXPECT_EQ(mpz_get_si(ToMpz(L.List[0]).z), 5) << code;
    EXPECT_EQ(block->Changed, 0) << code;
  }
  for (int32_t code : {-5, -24, -7}) {
    TestBlock block;
    TestRootList L;
    BigIntSetInt(L.List[0], 5);
    ExpectRelError(4, 1, [&] { ClassInvariantRootToJ(L.List, N, aux, 1, code); });
    EXPECT_EQ(block->StageInfo, 1) << code;
    EXPECT_EQ(block->Changed, 1) << code;
  }  // A level or double eta code without a routine raises instead of taking
  // the last one of its kind.
  for (int32_t level : {0, 2, 23, 53, 110}) {
    TestRootList L;
    BigIntSetInt(L.List[0], 5);
    ExpectRelError(4, 3, [&] { JRootsEtaLevel(L.List, N, aux, level); });
  }
  for (int32_t code : {0, 38, 55, 65}) {
    TestRootList L;
    BigIntSetInt(L.List[0], 5);
    ExpectRelError(4, 3, [&] { JRootsDoubleEtaCode(L.List, N, aux, code); });
  }
}

}  // namespace
}  // namespace kz::test
