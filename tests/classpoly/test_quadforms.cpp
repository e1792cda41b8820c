// Single forms, reduced forms of a discriminant and class-group positions,
// against PARI/GP (qfbred, qfbcomp, qfbclassno, quadclassunit).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <sstream>

#include "arith/bigint_gcd.h"
#include "classpoly/class_number.h"
#include "classpoly/kz64_quadforms.h"
#include "tests/classpoly/quadforms_test_support.h"

namespace kz {
namespace {

using qftest::ExpectRaises;
using qftest::Forms3;
using qftest::Ints;
using qftest::TForm3;

TEST(WordXGcd, BezoutAndSignOnMixedSigns) {
  std::mt19937_64 R(7);
  std::vector<std::pair<int64_t, int64_t>> Cases = {
      {0, 0}, {0, 5}, {5, 0}, {-12, 18}, {12, -18}, {-12, -18}, {1, 1}, {INT64_MAX, 2}};
  for (int i = 0; i < 2000; ++i) {
    const int Bits = 1 + static_cast<int>(R() % 62);
    const int64_t a = static_cast<int64_t>(R() >> (64 - Bits)) * ((R() & 1) ? 1 : -1);
    const int64_t b = static_cast<int64_t>(R() >> (64 - 1 - R() % 62)) * ((R() & 1) ? 1 : -1);
    Cases.push_back({a, b});
  }
  for (auto [a, b] : Cases) {
    int64_t s, t, t2;
    const int64_t g = WordXGcd(a, b, s, t);
    EXPECT_EQ(g, std::gcd(a, b)) << a << " " << b;
    EXPECT_EQ(static_cast<__int128>(s) * a + static_cast<__int128>(t) * b, g) << a << " " << b;
    if (a > 0 && b > 0) {
      EXPECT_EQ(WordXGcdHalf(a, b, t2), g);
      EXPECT_EQ(t2, t);
    }
  }
}

TEST(QuadFormReduce, MatchesPariIncludingWideIntermediates) {
  // Positive definite forms: small, medium, and with c near 2^62 so that the
  // translation product q*(b + b') leaves 64 bits.
  std::mt19937_64 R(11);
  std::vector<TForm3> In;
  auto Add = [&](int64_t a, int64_t b, int64_t cMax) {
    const __int128 cMin = (static_cast<__int128>(b) * b) / (4 * a) + 1;
    if (cMin > cMax) return;
    const int64_t c = static_cast<int64_t>(cMin) +
                      static_cast<int64_t>(R() % static_cast<uint64_t>(cMax - cMin + 1));
    In.push_back({a, b, c});
  };
  for (int i = 0; i < 300; ++i) {
    Add(1 + R() % 50, static_cast<int64_t>(R() % 201) - 100, 5000);
    Add(1 + R() % (1 << 20), static_cast<int64_t>(R() % (1 << 24)) - (1 << 23), 1LL << 40);
    const int64_t a = 1 + R() % 4;
    const int64_t b = static_cast<int64_t>((1ULL << 32) + R() % (1ULL << 31)) * ((R() & 1) ? 1 : -1);
    Add(a, b, (1LL << 62) + (1LL << 61));
  }
  In.push_back({5, 5, 5});
  In.push_back({7, -7, 9});  // b = -a moves to b = a
  In.push_back({4, -3, 4});  // a = c makes b non-negative
  std::ostringstream S;
  for (const TForm3& f : In)
    S << "v = Vec(qfbred(Qfb(" << f.A << "," << f.B << "," << f.C << "))); print(v[1], \" \", v[2], \" \", v[3]);\n";
  const std::vector<int64_t> Out = Ints(test::RunGp(S.str()));
  ASSERT_EQ(Out.size(), 3 * In.size());
  for (size_t i = 0; i < In.size(); ++i) {
    const TForm3 Want{Out[3 * i], Out[3 * i + 1], Out[3 * i + 2]};
    EXPECT_EQ(qftest::Reduce(In[i]), Want) << In[i];
  }
}

TEST(QuadFormReduce, NonPositiveFirstCoefficientRaises) {
  int64_t A, B, C;
  ExpectRaises([&] { QuadFormReduce(0, 1, 1, A, B, C); }, 23, 6, 1);
  ExpectRaises([&] { QuadFormReduce(-3, 1, 5, A, B, C); }, 23, 6, 1);
  // Indefinite: the swaps reach a first coefficient below 1 instead of
  // cycling for ever.
  ExpectRaises([&] { QuadFormReduce(1, 3, 1, A, B, C); }, 23, 6, 1);
}

TEST(QuadFormC, QuotientRemainderAndRange) {
  int64_t Rem;
  EXPECT_EQ(QuadFormC(2, 1, 71, Rem), 9);
  EXPECT_EQ(Rem, 0);
  EXPECT_EQ(QuadFormC(5, 1, 71, Rem), 3);
  EXPECT_EQ(Rem, 3);
  // b^2 beyond 64 bits is formed in 128 bits.
  EXPECT_EQ(QuadFormC(1LL << 40, 1LL << 40, 4, Rem), (1LL << 38));
  EXPECT_EQ(Rem, 1);
  ExpectRaises([&] { QuadFormC(1, INT64_MAX, 1, Rem); }, 23, 1, 1);
}

// Forms of random fundamental discriminants up to 10^18: powers of prime
// forms, squares (gcd of the first coefficients > 1), products with the
// principal form and with the inverse.
TEST(QuadFormCompose, MatchesPariUpTo1e18) {
  const std::string Out = test::RunGp(R"(
setrand(4242);
rf(D) = my(p = nextprime(random(500) + 2)); while(kronecker(D, p) != 1, p = nextprime(p + 1)); qfbpow(qfbprimeform(D, p), random(10^9));
pr(f) = my(v = Vec(f)); print1(v[1], " ", v[2], " ", v[3], " ");
n = 0; while(n < 400, x = floor(exp(log(3) + random(1.) * (log(10^18) - log(3)))); if(isfundamental(-x), D = -x; f = rf(D); g = if(n % 4 == 0, f, if(n % 4 == 1, qfbpow(f, -1), rf(D))); print1(x, " "); pr(f); pr(g); pr(qfbcomp(f, g)); print(); n++));
)");
  const std::vector<int64_t> v = Ints(Out);
  ASSERT_EQ(v.size() % 10, 0u);
  ASSERT_GE(v.size(), 4000u);
  for (size_t i = 0; i < v.size(); i += 10) {
    const int64_t AbsD = v[i];
    const TForm3 f{v[i + 1], v[i + 2], v[i + 3]}, g{v[i + 4], v[i + 5], v[i + 6]};
    const TForm3 Want{v[i + 7], v[i + 8], v[i + 9]};
    EXPECT_EQ(qftest::Compose(f, g, AbsD), Want) << AbsD << " " << f << " " << g;
    int64_t Rem;
    const TForm3 One{1, AbsD & 1, QuadFormC(1, AbsD & 1, AbsD, Rem)};
    EXPECT_EQ(qftest::Compose(f, One, AbsD), f);
    EXPECT_EQ(qftest::Compose(One, f, AbsD), f);
  }
}

TEST(QuadFormCompose, NotAFormOfTheDiscriminantRaises) {
  int64_t A, B, C;
  // (2, 1, 9) and (3, 1, 6) are forms of -71, not of -31.
  ExpectRaises([&] { QuadFormCompose(2, 1, 3, 1, 6, 31, A, B, C); }, 23, 1, 1);
  // Zero first coefficients would divide by a zero gcd.
  ExpectRaises([&] { QuadFormCompose(0, 0, 0, 0, 5, 31, A, B, C); }, 23, 1, 1);
}

// The list is complete (h distinct reduced forms of the discriminant) and
// in enumeration order: |b| ascending, then a ascending, each inverse right
// after its form.
void CheckEnumeration(const std::vector<TForm3>& F, int64_t AbsD, int32_t h, bool Half) {
  ASSERT_EQ(static_cast<int32_t>(F.size()), h) << AbsD;
  ASSERT_GE(F.size(), 1u);
  EXPECT_EQ(F[0].A, 1);
  std::set<std::tuple<int64_t, int64_t, int64_t>> Seen;
  for (size_t i = 0; i < F.size(); ++i) {
    const TForm3& f = F[i];
    const int64_t b = Half ? 2 * f.B : f.B;
    EXPECT_EQ(4 * static_cast<__int128>(f.A) * f.C - static_cast<__int128>(b) * b, AbsD) << f;
    EXPECT_EQ(qftest::Reduce({f.A, b, f.C}), (TForm3{f.A, b, f.C})) << f << " not reduced";
    if (Half) {
      EXPECT_EQ(WordGcd(WordGcd(f.A, std::abs(b)), f.C), 1u) << f;
    }
    EXPECT_TRUE(Seen.insert({f.A, f.B, f.C}).second) << f << " twice";
    if (f.B < 0) {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(F[i - 1], (TForm3{f.A, -f.B, f.C})) << f;
    } else if (i > 0) {
      const TForm3& p = F[F[i - 1].B < 0 ? i - 2 : i - 1];
      EXPECT_TRUE(p.B < f.B || (p.B == f.B && p.A < f.A)) << p << " before " << f;
    }
  }
}

TEST(QuadFormsReduced, KnownLists) {
  TDynQuadForm64EArray F;
  QuadFormsReduced(F, 3, 1, true);
  EXPECT_EQ(Forms3(F), (std::vector<TForm3>{{1, 1, 1}}));
  QuadFormsReduced(F, 71, 7, true);
  EXPECT_EQ(Forms3(F), (std::vector<TForm3>{
                           {1, 1, 18}, {2, 1, 9}, {2, -1, 9}, {3, 1, 6}, {3, -1, 6}, {4, 3, 5}, {4, -3, 5}}));
  // 21 = 1 (mod 4) is a kernel: the forms of -84.
  QuadFormsReduced(F, 21, 4, true);
  EXPECT_EQ(Forms3(F), (std::vector<TForm3>{{1, 0, 21}, {3, 0, 7}, {2, 2, 11}, {5, 4, 5}}));
  QuadFormsReducedEven(F, 71, 7, true);
  EXPECT_EQ(Forms3(F), (std::vector<TForm3>{
                           {1, 0, 71}, {3, 1, 24}, {3, -1, 24}, {8, 1, 9}, {8, -1, 9}, {5, 2, 15}, {5, -2, 15}}));
}

TEST(QuadFormsReduced, CompleteAndOrderedForRandomDiscriminants) {
  // Up to 3*10^7, with square-root boundaries of the middle coefficient
  // crossed at every size.
  for (const qftest::TDisc& c : qftest::RandomFundamental(150, 3, 30000000, 99)) {
    TDynQuadForm64EArray F;
    QuadFormsReduced(F, c.AbsD, c.h, true);
    CheckEnumeration(Forms3(F), c.AbsD, c.h, false);
  }
}

TEST(QuadFormsReducedEven, CompleteAndOrderedForRandomKernels) {
  // Squarefree d of every residue mod 4, so also the order of conductor 2
  // when d = 3 (mod 4).
  const std::vector<int64_t> v = Ints(test::RunGp(R"(
setrand(5); c = 0; while(c < 150, d = floor(exp(random(1.) * log(10^7))) + 1; if(issquarefree(d), print(d, " ", qfbclassno(-4*d)); c++))
)"));
  for (size_t i = 0; i + 1 < v.size(); i += 2) {
    TDynQuadForm64EArray F;
    QuadFormsReducedEven(F, v[i], static_cast<int32_t>(v[i + 1]), true);
    CheckEnumeration(Forms3(F), 4 * v[i], static_cast<int32_t>(v[i + 1]), true);
  }
}

TEST(QuadFormsReduced, WrongClassNumberRaisesWithoutWritingPastH) {
  struct TCase {
    bool Even;
    int64_t x;
    int32_t h;
    int32_t Check;
  };
  // |D| = 71: the 7th form is an inverse (4, -3, 5), so h = 6 fails on it;
  // h = 3 fails on the form (3, 1, 6). d = 71 likewise on its even list.
  const TCase Cases[] = {{false, 71, 6, 2}, {false, 71, 3, 1}, {false, 71, 8, 3},
                         {false, 71, 0, 1}, {false, 71, -5, 1}, {false, 0, 1, 3},
                         {true, 71, 6, 2},  {true, 71, 3, 1},  {true, 71, 9, 3},
                         {true, -4, 1, 3}};
  for (const TCase& c : Cases) {
    TDynQuadForm64EArray F;
    ExpectRaises([&] { c.Even ? QuadFormsReducedEven(F, c.x, c.h, true) : QuadFormsReduced(F, c.x, c.h, true); },
                 23, c.Even ? 3 : 2, c.Check);
    EXPECT_LE(static_cast<int64_t>(F.size()), std::max(c.h, 0));
  }
}

TEST(QuadFormsWalk, OneGeneratorOfMinus71) {
  TDynQuadForm64EArray F;
  QuadFormsReduced(F, 71, 7, true);
  ArrayOfInt32 P(7, -1);
  QuadFormsWalk1(P, F, 71, 7, 7, 1);
  // (2, 1, 9)^k for k = 0..6: (1,1,18), (2,1,9), (4,-3,5), (3,1,6), (3,-1,6),
  // (4,3,5), (2,-1,9).
  EXPECT_EQ(P, (ArrayOfInt32{0, 1, 6, 3, 4, 5, 2}));
}

TEST(QuadFormsWalk, BadBasesRaise) {
  TDynQuadForm64EArray F;
  QuadFormsReduced(F, 71, 7, true);
  ArrayOfInt32 P(7, -1);
  ExpectRaises([&] { QuadFormsWalk1(P, F, 71, 7, 7, 7); }, 23, 4, 2);
  ExpectRaises([&] { QuadFormsWalk1(P, F, 71, 7, 7, -1); }, 23, 4, 2);
  ExpectRaises([&] { QuadFormsWalk2(P, F, 71, 7, 7, 2, 1, 1); }, 23, 4, 3);
  ExpectRaises([&] { QuadFormsWalk2(P, F, 71, 7, 1000000, 0, 1, 1); }, 23, 4, 3);
  // A list that is not all the forms of the discriminant.
  TDynQuadForm64EArray Part(F.begin(), F.begin() + 3);
  ExpectRaises([&] { QuadFormsWalk1(P, Part, 71, 7, 7, 1); }, 23, 4, 1);

  TClassGroupBasis B{};
  for (int32_t Count : {0, 5, -1}) {
    B.Count = Count;
    ExpectRaises([&] { QuadFormsGroupOrder(P, 71, 7, 3, B); }, 23, 5, 1);
  }
  // Order 3 of a generator of order 7 numbers only three classes; the
  // principal form as generator numbers one class seven times.
  B = TClassGroupBasis{1, {3, 0, 0, 0}, {1, 0, 0, 0}};
  ExpectRaises([&] { QuadFormsGroupOrder(P, 71, 7, 3, B); }, 23, 5, 3);
  B = TClassGroupBasis{1, {7, 0, 0, 0}, {0, 0, 0, 0}};
  ExpectRaises([&] { QuadFormsGroupOrder(P, 71, 7, 3, B); }, 23, 5, 2);
}

// Bases that would make the walk write outside the position array or give
// positions that are no group numbering: orders below 2 or not multiplying
// to h, indexes outside the list, a generator whose power at its order is
// not principal. For |D| = 199 (cyclic of order 9) g and g^3 with orders 3
// and 3 walk through all nine classes once, yet g^3 is not principal.
TEST(QuadFormsGroupOrder, RefusesNonBases) {
  TDynQuadForm64EArray F;
  QuadFormsReduced(F, 199, 9, true);
  auto Power = [&](int32_t i, int32_t n) {
    TQuadForm64E Cur = F[0];
    for (int32_t k = 0; k < n; ++k)
      QuadFormCompose(Cur.A, Cur.B, F[i].A, F[i].B, F[i].C, 199, Cur.A, Cur.B, Cur.C);
    for (size_t j = 0; j < F.size(); ++j)
      if (F[j].A == Cur.A && F[j].B == Cur.B && F[j].C == Cur.C) return static_cast<int32_t>(j);
    return -1;
  };
  int32_t g = 1;
  while (Power(g, 3) == 0) ++g;
  const int32_t g3 = Power(g, 3);
  ArrayOfInt32 P;
  TClassGroupBasis Good{1, {9}, {g}};
  QuadFormsGroupOrder(P, 199, 9, 35, Good);
  const struct {
    TClassGroupBasis B;
    int32_t Code, Check;
  } Cases[] = {
      {{2, {3, 3}, {g, g3}}, 5, 4},
      {{2, {9, 1}, {g, 0}}, 5, 3},
      {{2, {3, 9}, {g3, g}}, 5, 3},
      {{1, {9}, {9}}, 4, 2},
      {{1, {9}, {-1}}, 4, 2},
      {{2, {0x10000, 0x10000}, {g, g}}, 5, 3},
      {{1, {-9}, {g}}, 5, 3},
  };
  for (const auto& C : Cases) {
    ExpectRaises([&] { QuadFormsGroupOrder(P, 199, 9, 35, C.B); }, 23, C.Code, C.Check);
    EXPECT_EQ(P.size(), 9u);
  }
}

// Positions along PARI's basis of the class group (quadclassunit): the form
// at position i1*(n2...nk) + ... + ik is g1^i1 ... gk^ik, for groups of one
// to four cyclic factors, for both enumerations.
TEST(QuadFormsGroupOrder, MatchesPariBasis) {
  const std::string Out = test::RunGp(R"(
setrand(77);
red(f) = my(v = Vec(qfbred(f))); [v[1], v[2], v[3]];
emit(d, code, D) = {
  my(Q = quadclassunit(D), cyc = Q.cyc, g = Q.gen, k = #cyc, h = Q.no);
  if(k < 1 || k > 4 || h > 400, return(0));
  print1(d, " ", code, " ", h, " ", k);
  for(i = 1, k, my(r = red(g[i])); print1(" ", cyc[i], " ", r[1], " ", r[2], " ", r[3]));
  forvec(e = vector(k, i, [0, cyc[i] - 1]), my(f = qfbpow(g[1], e[1])); for(i = 2, k, f = qfbcomp(f, qfbpow(g[i], e[i]))); my(r = red(f)); print1(" ", r[1], " ", r[2], " ", r[3]));
  print(); 1
};
two = [35, 39, 42, 45, 52, 54];
n = 0; while(n < 120, d = floor(exp(random(1.) * log(2 * 10^6))) + 3; if(issquarefree(d), code = if(n % 3 == 0, two[n % 6 + 1], 3); D = if(d % 8 == 3 || code != 3, if(d % 4 == 3, -d, -4 * d), -4 * d); if(emit(d, code, D), n++)));
)");
  std::istringstream Lines(Out);
  std::string Line;
  int32_t Seen[5] = {};
  while (std::getline(Lines, Line)) {
    std::string Clean = Line;
    std::replace(Clean.begin(), Clean.end(), ',', ' ');
    const std::vector<int64_t> v = Ints(Clean);
    const int64_t d = v[0];
    const int32_t Code = static_cast<int32_t>(v[1]), h = static_cast<int32_t>(v[2]),
                  k = static_cast<int32_t>(v[3]);
    ++Seen[k];
    const bool Odd = d % 8 == 3 || IsTwoPrimeInvariant(Code);
    TDynQuadForm64EArray F;
    if (Odd) {
      QuadFormsReduced(F, d, h, true);
    } else {
      QuadFormsReducedEven(F, d, h, true);
      for (TQuadForm64E& f : F) f.B *= 2;
    }
    const std::vector<TForm3> Forms = Forms3(F);
    TClassGroupBasis B{k, {}, {}};
    size_t o = 4;
    for (int32_t i = 0; i < k; ++i, o += 4) {
      B.Orders[i] = static_cast<int32_t>(v[o]);
      const TForm3 g{v[o + 1], v[o + 2], v[o + 3]};
      B.Generators[i] = static_cast<int32_t>(std::find(Forms.begin(), Forms.end(), g) - Forms.begin());
      ASSERT_LT(B.Generators[i], h);
    }
    ArrayOfInt32 P;
    QuadFormsGroupOrder(P, d, h, Code, B);
    ASSERT_EQ(static_cast<int32_t>(P.size()), h);
    ASSERT_EQ(v.size(), o + 3 * static_cast<size_t>(h));
    for (int32_t j = 0; j < h; ++j) {
      const size_t q = o + 3 * static_cast<size_t>(P[j]);
      EXPECT_EQ(Forms[j], (TForm3{v[q], v[q + 1], v[q + 2]})) << "d " << d << " form " << j;
    }
  }
  EXPECT_GT(Seen[1], 0);
  EXPECT_GT(Seen[2], 0);
  EXPECT_GT(Seen[3], 0);
}

}  // namespace
}  // namespace kz
