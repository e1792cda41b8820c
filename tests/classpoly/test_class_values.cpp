// Values of the class invariants at reduced forms and the class polynomial
// over the integers: the eta product against GP, the small class polynomials
// of every value family (signs, roots of unity, form moves), PARI's
// polclass for the Weber code -1 and for gamma2/32, the starting precision,
// the precision formula in extended precision, the progress words and the
// error triples.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "classpoly/bigcomplex.h"
#include "classpoly/class_poly_errors.h"
#include "classpoly/class_poly_z.h"
#include "classpoly/invariant_values.h"
#include "classpoly/kz64_quadforms.h"
#include "curveworker/shared/shared_block.h"
#include "tests/classpoly/float_oracle.h"
#include "tests/classpoly/zpoly_support.h"

namespace kz {
namespace {

using namespace kz::test;

class ClassValuesTest : public FloatUnitTest {};

// The class polynomial of |D| for the code, through ClassPolyZ.
MpzPoly ClassPolyOf(int64_t AbsD, int32_t Code, int32_t* h = nullptr) {
  TFormList L;
  FormListInit(L);
  TFormListGuard Keep(L);
  FormListBuild(L, AbsD, Code);
  if (h) *h = L.ClassCount;
  TZPolyHolder P;
  TBigFloatPrecisionGuard KeepPrecision;
  ClassPolyZ(P, L);
  return GetPoly(P);
}

// Polynomials of every value family at small discriminants: signs, the
// exponents of the roots of unity, the cube for 3 | d, the three Weber
// functions, gamma2/32 and the moves of every eta-quotient group.
TEST_F(ClassValuesTest, SmallClassPolynomialsOfEveryFamily) {
  struct TCase {
    int64_t AbsD;
    int32_t Code;
    std::vector<long> Coefs;  // low first
  };
  const std::vector<TCase> Cases = {
      {23, -1, {-1, -1, 0, 1}},
      {31, -1, {-1, 0, -1, 1}},
      {47, -1, {-1, -2, -2, -1, 0, 1}},
      {15, -3, {-1, -1, 1}},
      {56, -2, {1, -2, 1, -2, 1}},
      {52, -4, {-1, -3, 1}},
      {120, -6, {1, -24, -54, -24, 1}},
      {372, -12, {1, 473928, 9217294, -473928, 1}},
      {59, 2, {22, 67, 98, 1}},
      {83, 2, {250, 125, 435, 1}},
      {20, 5, {-125, 0, 1}},
      {91, 7, {49, 77, 1}},
      {31, 31, {29791, 2883, 93, 1}},
      {84, 9, {81, -162, -153, -18, 1}},
      {35, 15, {5, 5, 1}},
      {187, 51, {17, -34, 1}},
      {187, 33, {121, 726, 1}},
      {328, 123, {1681, -1681, -328, -41, 1}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE("|D| = " + std::to_string(C.AbsD) + ", code " + std::to_string(C.Code));
    const MpzPoly Want = FromLongs(C.Coefs);
    const MpzPoly Got = ClassPolyOf(C.AbsD, C.Code);
    EXPECT_TRUE(PolyEq(Got, Want)) << PolyText(Got) << " want " << PolyText(Want);
  }
}

// Lists of polynomials printed by GP, one per line, low coefficient first.
std::vector<MpzPoly> GpPolys(const std::string& Script) {
  std::vector<MpzPoly> Out;
  std::string Text = RunGp(Script);
  size_t p = 0;
  while (p < Text.size()) {
    size_t e = Text.find('\n', p);
    if (e == std::string::npos) e = Text.size();
    std::string Line = Text.substr(p, e - p);
    p = e + 1;
    for (char& ch : Line)
      if (ch == '[' || ch == ']' || ch == ',') ch = ' ';
    MpzPoly Poly;
    std::istringstream In(Line);
    for (std::string Tok; In >> Tok;) Poly.emplace_back(Tok.c_str());
    if (!Poly.empty()) Out.push_back(Poly);
  }
  return Out;
}

// Weber f with d = 7 (mod 8): PARI's polclass(-d, 1) after x -> -x, made
// reciprocal and monic. gamma2/32: polclass(D, 5) at 32x over 32^h, up to
// h = 105 at |D| = 1,000,003.
TEST_F(ClassValuesTest, AgreesWithPolclass) {
  const std::vector<int64_t> Weber = {23, 71, 199, 983, 1999, 10007};
  const std::vector<int64_t> Gamma = {107, 251, 4003, 1000003};
  std::string S = "default(parisizemax, 2000000000);\n";
  for (int64_t d : Weber)
    S += "q=polrecip(subst(polclass(-" + std::to_string(d) +
         ",1),x,-x));q/=pollead(q);print(Vecrev(q));\n";
  for (int64_t a : Gamma)
    S += "h=poldegree(polclass(-" + std::to_string(a) + "));print(Vecrev(subst(polclass(-" +
         std::to_string(a) + ",5),x,32*x)/32^h));\n";
  const std::vector<MpzPoly> Want = GpPolys(S);
  ASSERT_EQ(Want.size(), Weber.size() + Gamma.size());
  size_t i = 0;
  for (int64_t d : Weber) {
    SCOPED_TRACE("Weber, d = " + std::to_string(d));
    const MpzPoly Got = ClassPolyOf(d, -1);
    EXPECT_TRUE(PolyEq(Got, Want[i])) << PolyText(Got) << " want " << PolyText(Want[i]);
    ++i;
  }
  for (int64_t a : Gamma) {
    SCOPED_TRACE("gamma2, |D| = " + std::to_string(a));
    int32_t h = 0;
    const MpzPoly Got = ClassPolyOf(a, 2, &h);
    if (a == 1000003) {
      EXPECT_EQ(h, 105);
    }
    EXPECT_TRUE(PolyEq(Got, Want[i])) << "degree " << Got.size() - 1;
    ++i;
  }
}

// P(u) and P(u^2) from both series forms against GP's eta(tau) (the product
// without q^(1/24)), for |u| from 0.003 to 0.4, at 1024 bits.
TEST_F(ClassValuesTest, EtaProductAgainstGp) {
  const std::vector<std::string> Taus = {"0.3+0.9*I", "-0.45+0.87*I", "0.1+0.15*I"};
  std::string S = "default(realprecision, 360);\n";
  for (const std::string& t : Taus)
    S += "t=" + t + ";u=exp(2*Pi*I*t);v=[real(u),imag(u),real(eta(t)),imag(eta(t)),"
         "real(eta(2*t)),imag(eta(2*t))];for(k=1,6,print(v[k]));\n";
  std::vector<std::string> Lines;
  {
    std::istringstream In(RunGp(S));
    // GP writes "1.5 E-6": drop the blank before the exponent.
    for (std::string L; std::getline(In, L);) {
      std::erase(L, ' ');
      if (!L.empty()) Lines.push_back(L);
    }
  }
  ASSERT_EQ(Lines.size(), 6 * Taus.size());
  BigFloatSetPrecision(1024);
  const auto Set = [](PBigFloat x, const std::string& Dec) {
    Mpfr R(1300);
    mpfr_set_str(R, Dec.c_str(), 10, MPFR_RNDN);
    FromMpfr(x, R);
  };
  const auto Want = [](const std::string& Dec, Mpfr& R) {
    mpfr_set_prec(R, 1300);
    mpfr_set_str(R, Dec.c_str(), 10, MPFR_RNDN);
  };
  for (size_t k = 0; k < Taus.size(); ++k) {
    SCOPED_TRACE(Taus[k]);
    const std::string* L = &Lines[6 * k];
    Complex u, v, w;
    Complex s[6];
    Set(u->Re, L[0]);
    Set(u->Im, L[1]);
    BigFloatAssign(w->Re, u->Re);
    BigFloatAssign(w->Im, u->Im);
    EtaSeries2(u, v, s[0], s[1], s[2], s[3], s[4], s[5]);
    EtaSeries(w, s[0], s[1], s[2], s[3], s[4]);
    Mpfr R;
    for (int j = 0; j < 4; ++j) {
      PBigFloat Got = j == 0 ? u->Re : j == 1 ? u->Im : j == 2 ? v->Re : v->Im;
      Want(L[2 + j], R);
      EXPECT_LT(ErrorBits(Got, R), -1010) << "part " << j;
    }
    EXPECT_EQ(BigFloatCompare(w->Re, u->Re), 0);
    EXPECT_EQ(BigFloatCompare(w->Im, u->Im), 0);
  }
}

// A value at a form with B = 0 and A, C odd carries no root of unity: at the
// principal form of d = 23 it is the real root of x^3 - x - 1.
TEST_F(ClassValuesTest, PrincipalWeberValueIsReal) {
  BigFloatSetPrecision(256);
  Float x;
  BigFloatSetWord(x, 23);
  BigFloatSqrt(x);
  Complex z;
  WeberValue(z, x, TQuadForm64E{1, 0, 23, 23}, 3, 1);
  EXPECT_EQ(z->Im->Count, 0);
  Mpfr R(300);
  mpfr_set_str(R, "1.324717957244746025960908854478097340734404056901733364534015050302827851245547594054699347981787280329910920994742207075", 10, MPFR_RNDN);
  EXPECT_LT(ErrorBits(z->Re, R), -250);
}

TEST_F(ClassValuesTest, StartingPrecisionBySize) {
  const std::vector<std::pair<int32_t, int32_t>> Table = {
      {-1, 896},   {0, 256},    {511, 256},  {512, 384},  {1023, 384},  {1024, 512},
      {2047, 512}, {2048, 640}, {4095, 640}, {4096, 768}, {8192, 768},  {8193, 896}};
  for (const auto& [h, Bits] : Table) {
    SetPrecisionForSize(h);
    EXPECT_EQ(BigFloatPrecision, Bits) << "h = " << h;
  }
}

// The extra bits in extended precision: 0.21L lies just below 0.21, so
// B = 600 gives 725 (726 in double precision); the percentage scaling comes
// after the minimum of 64 extra bits.
TEST_F(ClassValuesTest, PrecisionFormula) {
  const int32_t SavedPercent = Settings.PrecisionPercent;
  struct TCase {
    int32_t B, Percent, Bits;
  };
  const std::vector<TCase> Cases = {{100, 100, 164}, {600, 100, 725}, {1000, 100, 1210},
                                    {1000, 119, 1439}, {100, 119, 195}, {0, 50, 64},
                                    {304, 100, 368},   {305, 100, 369}};
  for (const TCase& C : Cases) {
    Settings.PrecisionPercent = C.Percent;
    EXPECT_EQ(ClassPolyBitsFromSize(C.B), C.Bits) << "B = " << C.B << ", " << C.Percent << "%";
  }
  Settings.PrecisionPercent = SavedPercent;
  BigFloatSetPrecision(1439);
  EXPECT_EQ(BigFloatPrecision, 1472);
}

// Progress only for h >= 1024 or 4096 bits: with a precision percentage that
// pushes a three-form list past 4096 bits the forms report up to 100 and
// SubStage -1, without the -3 and -4 of the large class numbers.
TEST_F(ClassValuesTest, ProgressWords) {
  const int32_t SavedPercent = Settings.PrecisionPercent;
  TSharedBlock* Saved = SharedBlock;
  auto Block = std::make_unique<TSharedBlock>();
  SharedBlock = Block.get();
  TFormList L;
  FormListInit(L);
  TFormListGuard Keep(L);
  FormListBuild(L, 59, 2);
  ASSERT_EQ(L.Count, 2);  // one ambiguous form and one pair
  Block->Progress = Block->SubStage = -7;
  {
    TZPolyHolder P;
    TBigFloatPrecisionGuard KeepPrecision;
    ClassPolyZ(P, L);
  }
  EXPECT_EQ(Block->Progress, -7);
  EXPECT_EQ(Block->SubStage, -7);

  FormListBuild(L, 47, -1);  // h = 5: three entries
  ASSERT_EQ(L.Count, 3);
  Settings.PrecisionPercent = 10000;
  {
    TZPolyHolder P;
    TBigFloatPrecisionGuard KeepPrecision;
    ClassPolyZ(P, L);
    EXPECT_GE(BigFloatPrecision, 4096);
    EXPECT_TRUE(PolyEq(GetPoly(P), FromLongs({-1, -2, -2, -1, 0, 1})));
  }
  EXPECT_EQ(Block->Progress, 100);
  EXPECT_EQ(Block->SubStage, -1);
  EXPECT_EQ(Block->Changed, 1);
  Settings.PrecisionPercent = SavedPercent;
  SharedBlock = Saved;
}

TEST_F(ClassValuesTest, ErrorTriples) {
  int32_t Variant = 0, Power = 0;
  for (int32_t Code : {-1, -3, -2, -6, -4, -12}) {
    WeberParams(Code, Variant, Power);
    EXPECT_EQ(Variant, Code == -4 || Code == -12 ? 6 : 3);
    EXPECT_EQ(Power, Code == -1 || Code == -3 ? 1 : Code == -2 || Code == -6 ? 2 : 4);
  }
  for (int32_t Code : {0, 1, 2, -5, -7})
    ExpectRaises([&] { WeberParams(Code, Variant, Power); }, 19, ErrNotWeberCode, 1);

  Float x;
  BigFloatSetWord(x, 71);
  BigFloatSqrt(x);
  Complex z;
  for (int32_t v : {0, 1, 4, 7})
    ExpectRaises([&] { WeberValue(z, x, TQuadForm64E{1, 0, 23, 23}, v, 1); }, 19,
                 ErrWeberVariant, 1);
  for (int32_t Code : {1, 6, 14, 35, 54, 11, 0, -1})
    ExpectRaises([&] { EtaQuotientValue(z, x, TQuadForm64E{1, 1, 18, Code}); }, 19,
                 ErrEtaQuotientCode, 1);
  // Forms the moves cannot bring into shape: code 3 at (3, 1, 6) of
  // |D| = 71 (3 divides both outer coefficients), and the like for the
  // other groups.
  struct TBad {
    int64_t AbsD, A, B, C;
    int32_t Code;
  };
  for (const TBad& F : {TBad{71, 3, 1, 6, 3}, TBad{63, 3, 3, 6, 9}, TBad{75, 5, 5, 5, 15},
                        TBad{2263, 17, 7, 34, 17}}) {
    BigFloatSetWord(x, static_cast<uint64_t>(F.AbsD));
    BigFloatSqrt(x);
    ExpectRaises([&] { EtaQuotientValue(z, x, TQuadForm64E{F.A, F.B, F.C, F.Code}); }, 19,
                 ErrEtaQuotientCode, 2);
  }
}

}  // namespace
}  // namespace kz
