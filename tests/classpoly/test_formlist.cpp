// Form lists with genus characters and genus subfields: the lists against
// the enumeration of reduced forms and PARI/GP class numbers, the genus
// masks as a homomorphism onto the genera, the prime discriminants and the
// subfield table.
#include <gtest/gtest.h>

#include <map>

#include "arith/jacobi_lucas.h"
#include "classpoly/class_number.h"
#include "classpoly/kz64_quadforms.h"
#include "tests/classpoly/quadforms_test_support.h"

namespace kz {
namespace {

using qftest::Expanded;
using qftest::ExpectRaises;
using qftest::TForm3;

struct TList {
  TFormList L;
  TList() { FormListInit(L); }
  ~TList() { FormListDone(L); }
  TFormList* operator->() { return &L; }
};

std::vector<TForm3> Entries(const TFormList& L) {
  std::vector<TForm3> v;
  for (int32_t i = 0; i < L.Count; ++i) v.push_back({L.Items[i].A, L.Items[i].B, L.Items[i].C});
  return v;
}

std::vector<int32_t> AmbiguousFlags(const TFormList& L) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < L.Count; ++i) v.push_back(L.Items[i].Ambiguous);
  return v;
}

TEST(FormListBuild, KnownListsOfBothKinds) {
  TList t;
  FormListBuild(t.L, 71, 3);
  EXPECT_TRUE(t->TrueMiddle);
  EXPECT_EQ(Entries(t.L), (std::vector<TForm3>{{1, 1, 18}, {2, 1, 9}, {3, 1, 6}, {4, 3, 5}}));
  EXPECT_EQ(AmbiguousFlags(t.L), (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(t->ClassCount, 7);
  EXPECT_EQ(t->AmbiguousCount, 1);
  EXPECT_EQ(t->D0, 71);

  FormListBuild(t.L, 71, -1);  // rebuilt on a used list
  EXPECT_FALSE(t->TrueMiddle);
  EXPECT_EQ(Entries(t.L), (std::vector<TForm3>{{1, 0, 71}, {3, 1, 24}, {8, 1, 9}, {5, 2, 15}}));
  EXPECT_EQ(AmbiguousFlags(t.L), (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(t->ClassCount, 7);
  EXPECT_EQ(t->AmbiguousCount, 1);

  // |D| = 84 with a Weber code: found with b = 0, 2, 4 and halved.
  FormListBuild(t.L, 84, -2);
  EXPECT_FALSE(t->TrueMiddle);
  EXPECT_EQ(t->D0, 21);
  EXPECT_EQ(Entries(t.L), (std::vector<TForm3>{{1, 0, 21}, {3, 0, 7}, {2, 1, 11}, {5, 2, 5}}));
  EXPECT_EQ(t->ClassCount, 4);
  EXPECT_EQ(t->AmbiguousCount, 4);
  EXPECT_EQ(t->Code, -2);
}

TEST(FormListBuild, BadDiscriminantsRaise) {
  TList t;
  for (int64_t AbsD : {5LL, 6LL, 21LL, 1LL, 2LL})
    ExpectRaises([&] { FormListBuild(t.L, AbsD, 3); }, 23, 113, 1);
  for (int64_t AbsD : {0LL, -4LL, -1LL})
    ExpectRaises([&] { FormListBuild(t.L, AbsD, 3); }, 23, 113, 2);
}

// The expanded list is the enumeration of reduced forms for the same
// discriminant, and the class count is PARI's, for random discriminants of
// both parities and for positive and Weber codes (a Weber code on an odd
// |D| takes the forms of -4d). Past 64 entries the list grows.
TEST(FormListBuild, ExpandedListIsTheEnumeration) {
  int32_t Grown = 0;
  for (const qftest::TDisc& c : qftest::RandomFundamental(120, 3, 20000000, 31)) {
    for (int32_t Code : {5, -1}) {
      TList t;
      FormListBuild(t.L, c.AbsD, Code);
      TDynQuadForm64EArray F;
      const bool Even = Code < 0;
      const int64_t d = t->D0;
      if (!Even) {
        QuadFormsReduced(F, c.AbsD, c.h, true);
      } else {
        // h(-4d) = h(-d) (2 - (-d/2)) for odd d > 3.
        const int32_t h = !(c.AbsD & 1) || d == 3 ? c.h : c.h * ((d & 7) == 7 ? 1 : 3);
        QuadFormsReducedEven(F, d, h, true);
      }
      EXPECT_EQ(Expanded(t.L), qftest::Forms3(F)) << c.AbsD << " code " << Code;
      EXPECT_EQ(t->ClassCount, static_cast<int32_t>(F.size()));
      if (!Even) {
        EXPECT_EQ(t->ClassCount, c.h);
      }
      Grown += t->Count > 64;
    }
  }
  EXPECT_GT(Grown, 0);
}

TEST(FormListSplit, PrimeDiscriminantsOfKnownKernels) {
  struct TCase {
    int64_t AbsD;
    std::vector<int64_t> Disc;
    int32_t Neg;
  };
  const TCase Cases[] = {
      {35, {-7, 5}, 1},
      {20, {-1, 5}, 1},
      {23, {-23}, 1},
      {24, {2, -3}, 1},           // 8 * (-3): d = 6
      {40, {-2, 5}, 1},           // -8 * 5: d = 10
      {4 * 510510, {2, -3, 5, -7, -11, 13, 17}, 3},
  };
  for (const TCase& c : Cases) {
    TList t;
    FormListBuild(t.L, c.AbsD, 3);
    FormListGenus(t.L);
    std::vector<int64_t> Got(t->PrimeDisc, t->PrimeDisc + t->PrimeDiscCount);
    // Negatives first in the order found, then positives.
    std::vector<int64_t> Want = c.Disc;
    std::stable_partition(Want.begin(), Want.end(), [](int64_t v) { return v < 0; });
    EXPECT_EQ(Got, Want) << c.AbsD;
    EXPECT_EQ(t->NegPrimeDiscCount, c.Neg) << c.AbsD;
  }
}

// For random discriminants: the product of the prime discriminants is -d,
// each Rep is odd, above 2, prime to |D| and represented, the genus of the
// principal form is 0, the genus of a composition is the sum of the genera,
// and every one of the GenusCount genera holds h / f classes.
TEST(FormListGenus, GenusMasksAreTheGenera) {
  for (const qftest::TDisc& c : qftest::RandomFundamental(150, 3, 5000000, 8)) {
    for (int32_t Code : {3, -1}) {
      TList t;
      FormListBuild(t.L, c.AbsD, Code);
      FormListGenus(t.L);
      int64_t Prod = 1;
      for (int32_t j = 0; j < t->PrimeDiscCount; ++j) Prod *= t->PrimeDisc[j];
      EXPECT_EQ(Prod, -t->D0) << c.AbsD;
      const int32_t f = GenusCount(static_cast<uint64_t>(c.AbsD));
      EXPECT_EQ(int32_t{1} << (t->PrimeDiscCount - 1), f) << c.AbsD;

      const int64_t AbsD = t->TrueMiddle ? c.AbsD : 4 * t->D0;
      const int64_t Scale = t->TrueMiddle ? 1 : 2;
      std::map<std::tuple<int64_t, int64_t, int64_t>, int32_t> GenusOf;
      std::map<int32_t, int32_t> PerGenus;
      for (int32_t i = 0; i < t->Count; ++i) {
        const TFormEntry& E = t->Items[i];
        EXPECT_TRUE(E.Rep > 2 && (E.Rep & 1) && std::gcd(E.Rep, c.AbsD) == 1) << E.Rep;
        EXPECT_GE(E.Genus, 0);
        EXPECT_LT(E.Genus, f);
        GenusOf[{E.A, Scale * E.B, E.C}] = E.Genus;
        GenusOf[{E.A, -Scale * E.B, E.C}] = E.Genus;
        PerGenus[E.Genus] += E.Ambiguous ? 1 : 2;
      }
      EXPECT_EQ(t->Items[0].Genus, 0);
      EXPECT_EQ(static_cast<int32_t>(PerGenus.size()), f) << c.AbsD;
      for (auto [g, n] : PerGenus) EXPECT_EQ(n * f, t->ClassCount) << c.AbsD << " genus " << g;
      for (int32_t i = 1; i < t->Count && i < 12; ++i)
        for (int32_t j = i; j < t->Count && j < 12; ++j) {
          const TFormEntry &x = t->Items[i], &y = t->Items[j];
          const TForm3 z = qftest::Compose({x.A, Scale * x.B, x.C}, {y.A, Scale * y.B, y.C}, AbsD);
          EXPECT_EQ(GenusOf.at({z.A, z.B, z.C}), x.Genus ^ y.Genus) << c.AbsD;
        }
    }
  }
}

// The genus bits follow the subfield table: the character of the real
// subfield k at a form's genus g is (-1)^popcount(k and g), which is what
// the Walsh combinations of the genus factors rely on.
TEST(FormListSubfields, SubfieldCharactersAreTheWalshSigns) {
  for (const qftest::TDisc& c : qftest::RandomFundamental(200, 3, 3000000, 17, "omega(x) >= 3")) {
    for (int32_t Code : {3, -1}) {
      TList t;
      FormListBuild(t.L, c.AbsD, Code);
      FormListGenus(t.L);
      if (t->PrimeDiscCount > 6) continue;
      FormListSubfields(t.L);
      const int32_t f = int32_t{1} << (t->PrimeDiscCount - 1);
      for (int32_t i = 0; i < t->Count; ++i)
        for (int32_t k = 0; k < f; ++k) {
          const TFormEntry& E = t->Items[i];
          EXPECT_EQ(JacobiIntWord(t->SubfieldD[k], static_cast<uint64_t>(E.Rep)),
                    WalshSign(static_cast<uint32_t>(k), static_cast<uint32_t>(E.Genus)) ? -1 : 1)
              << "|D| " << c.AbsD << " entry " << i << " subfield " << t->SubfieldD[k];
        }
    }
  }
}

TEST(FormListGenus, SecondCallChangesNothing) {
  TList t;
  FormListBuild(t.L, 1155, 3);
  FormListGenus(t.L);
  const std::vector<TFormEntry> Before(t->Items, t->Items + t->Count);
  t->Items[1].Genus = 99;  // would be overwritten by a second computation
  FormListGenus(t.L);
  EXPECT_EQ(t->Items[1].Genus, 99);
  EXPECT_EQ(t->Items[2].Rep, Before[2].Rep);
}

TEST(FormListSubfields, TablesOfKnownDiscriminants) {
  struct TCase {
    int64_t AbsD;
    std::vector<int64_t> D, Mask;
  };
  const TCase Cases[] = {
      {23, {1}, {0}},
      {35, {1, 5}, {0, 2}},
      {20, {1, 5}, {0, 2}},
      // -3, -7, -11, 5
      {1155, {1, 21, 33, 77, 5, 105, 165, 385}, {0, 3, 5, 6, 8, 11, 13, 14}},
  };
  for (const TCase& c : Cases) {
    TList t;
    FormListBuild(t.L, c.AbsD, 3);
    ExpectRaises([&] { FormListSubfields(t.L); }, 23, 101, 1);
    FormListGenus(t.L);
    FormListSubfields(t.L);
    const int32_t f = int32_t{1} << (t->PrimeDiscCount - 1);
    EXPECT_EQ(std::vector<int64_t>(t->SubfieldD, t->SubfieldD + f), c.D) << c.AbsD;
    EXPECT_EQ(std::vector<int64_t>(t->SubfieldMask, t->SubfieldMask + f), c.Mask) << c.AbsD;
    EXPECT_TRUE(t->SubfieldsDone);
  }
}

TEST(FormListSubfields, SevenPrimeDiscriminantsRaise) {
  TList t;
  // 8 * (-3) * 5 * (-7) * (-11) * 13 * 17: t = 7, 64 genera.
  FormListBuild(t.L, 4 * 510510, 3);
  FormListGenus(t.L);
  ExpectRaises([&] { FormListSubfields(t.L); }, 23, 101, 2);
  EXPECT_FALSE(t->SubfieldsDone);
}

TEST(WalshSign, CommonBits) {
  EXPECT_TRUE(WalshSign(3, 5));
  EXPECT_FALSE(WalshSign(3, 3));
  EXPECT_FALSE(WalshSign(0, 31));
  EXPECT_TRUE(WalshSign(31, 1 + 32));  // k taken modulo 32
  EXPECT_TRUE(IntParityEven(0));
  EXPECT_FALSE(IntParityEven(7));
}

}  // namespace
}  // namespace kz
