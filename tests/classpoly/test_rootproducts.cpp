// Float and complex polynomial products: exact integer products across the
// schoolbook and Karatsuba paths against GMP, the list order, the finishers,
// and class polynomials rebuilt from PARI/GP's roots.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "classpoly/bigcomplex.h"
#include "classpoly/root_products.h"
#include "tests/classpoly/float_oracle.h"

namespace kz {
namespace {

using namespace kz::test;

// Fixture shared by every test below; each test sets its own float precision with
// BigFloatSetPrecision before it builds any operand.
class RootProductsTest : public FloatUnitTest {};

// Owns one float polynomial for a scope: FloatPolyNew on construction, FloatPolyFree on
// destruction. Copying is deleted so that two wrappers never free the same pointer, and the
// conversion lets it be passed wherever a PFloatPoly is expected.
struct FPoly {
  PFloatPoly p = nullptr;
  FPoly() { FloatPolyNew(p); }
  ~FPoly() { FloatPolyFree(p); }
  FPoly(const FPoly&) = delete;
  FPoly& operator=(const FPoly&) = delete;
  operator PFloatPoly() const { return p; }
  PFloatPoly operator->() const { return p; }
};

// The complex counterpart of FPoly, with the same ownership rule, built on ComplexPolyNew and
// ComplexPolyFree.
struct CPoly {
  PComplexPoly p = nullptr;
  CPoly() { ComplexPolyNew(p); }
  ~CPoly() { ComplexPolyFree(p); }
  CPoly(const CPoly&) = delete;
  CPoly& operator=(const CPoly&) = delete;
  operator PComplexPoly() const { return p; }
  PComplexPoly operator->() const { return p; }
};

// Ties a float polynomial list's Init and Done to a scope, so a list that a failed assertion
// leaves half filled is still released.
struct FList {
  TFloatPolyList L;
  FList() { FloatPolyListInit(L); }
  ~FList() { FloatPolyListDone(L); }
};

struct CList {
  TComplexPolyList L;
  CList() { ComplexPolyListInit(L); }
  ~CList() { ComplexPolyListDone(L); }
};

struct ZPolyOwned {
  PZPoly p = nullptr;
  ZPolyOwned() { ZPolyNew(p); }
  ~ZPolyOwned() { ZPolyFree(p); }
  operator PZPoly() const { return p; }
  PZPoly operator->() const { return p; }
};

// Loads an integer as the mantissa with exponent 0, so the float's value is v. The callers keep
// the integers far below the working precision, so BigFloatRound leaves that value unchanged.
void SetFloatInt(PBigFloat x, mpz_srcptr v) {
  BigIntFromMpz(BigFloatMant(x), v);
  x->Exponent = 0;
  BigFloatRound(x);
}

// Compares through GMP and returns the sign of a - v, as mpz_cmp_si does.
int CmpSi(const TBigInt* a, long v) {
  const Mpz z = ToMpz(a);
  return mpz_cmp_si(z.z, v);
}

// Random signed integers of up to Bits bits (zeros included).
std::vector<Mpz> RandomInts(TestRandom& Rng, int32_t n, int32_t Bits) {
  // About one entry in eight keeps the untouched zero value. The others get a random bit length
  // from 1 to Bits and a random sign field of 0 or 1.
  std::vector<Mpz> v(n);
  for (Mpz& z : v) {
    TestBigInt t;
    if (Rng.Below(8) != 0) {
      Rng.BigIntBits(t, 1 + static_cast<int32_t>(Rng.Below(Bits)));
      t->Sign = static_cast<int32_t>(Rng.Below(2));
    }
    BigIntToMpz(z, t.get());
  }
  return v;
}

// The degree is the vector size minus one, and the reserve comes first so that Coefs[0..d] exist.
// Degree is written only after every coefficient is set.
void FillFloat(PFloatPoly p, const std::vector<Mpz>& c) {
  const int32_t d = static_cast<int32_t>(c.size()) - 1;
  FloatPolyReserve(p, d);
  for (int32_t i = 0; i <= d; ++i) SetFloatInt(p->Coefs[i], c[i]);
  p->Degree = d;
}

// Schoolbook convolution in exact GMP arithmetic, r[i + j] += a[i] * b[j]. It is the reference
// that every float product is checked against.
std::vector<Mpz> ExactProduct(const std::vector<Mpz>& a, const std::vector<Mpz>& b) {
  std::vector<Mpz> r(a.size() + b.size() - 1);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) mpz_addmul(r[i + j], a[i], b[j]);
  return r;
}

// The float's exact integer value (it must be one).
Mpz IntValue(PBigFloat x) {
  // The value is the mantissa times 2^Exponent. With a negative exponent the low bits must be
  // zero, so a mantissa of 12 with exponent -2 gives 3; fractional bits fail the check.
  Mpz z;
  BigIntToMpz(z, BigFloatMant(x));
  if (x->Exponent >= 0) {
    mpz_mul_2exp(z, z, x->Exponent);
  } else {
    EXPECT_TRUE(mpz_divisible_2exp_p(z, -x->Exponent)) << "not an integer";
    mpz_tdiv_q_2exp(z, z, -x->Exponent);
  }
  return z;
}

// Degree pairs for every path: schoolbook (smaller degree < 4), the
// unbalanced driver with equal blocks, odd and even Karatsuba splits, a
// scalar tail block, and role changes between the operands.
const std::vector<std::pair<int32_t, int32_t>> DegreePairs = {
    {0, 0}, {0, 9}, {1, 1}, {2, 2}, {2, 7}, {3, 3}, {3, 10}, {10, 3}, {4, 10}, {10, 4}, {4, 4},   {5, 5},
    {6, 6}, {7, 7}, {8, 8}, {9, 9},  {16, 16}, {15, 40}, {40, 15}, {33, 100}, {63, 64}};

TEST_F(RootProductsTest, RealProductsAreExactOnIntegersOnEveryPath) {
  TestRandom Rng(31);
  BigFloatSetPrecision(512);  // 60-bit coefficients: every sum stays exact
  for (auto [da, db] : DegreePairs) {
    const std::vector<Mpz> ca = RandomInts(Rng, da + 1, 60), cb = RandomInts(Rng, db + 1, 60);
    const std::vector<Mpz> Want = ExactProduct(ca, cb);
    using MulFn = void (*)(PFloatPoly, PFloatPoly);
    // All three entry points must give the same exact product. Each one overwrites a with the
    // product and must leave b as it was.
    for (MulFn Mul : {MulFn(FloatPolyMul), MulFn(FloatPolyMulSchoolbook),
                      MulFn(FloatPolyMulUnbalanced)}) {
      FPoly a, b;
      FillFloat(a, ca);
      FillFloat(b, cb);
      Mul(a, b);
      ASSERT_EQ(a->Degree, da + db);
      EXPECT_EQ(b->Degree, db);  // b unchanged
      // ASSERT stops at the first wrong coefficient, so one broken path does not flood the log.
      for (int32_t k = 0; k <= da + db; ++k)
        ASSERT_EQ(mpz_cmp(IntValue(a->Coefs[k]), Want[k]), 0)
            << "degrees " << da << "," << db << " coefficient " << k;
    }
  }
  // Squaring through one polynomial as both operands.
  const std::vector<Mpz> c = RandomInts(Rng, 12, 60);
  FPoly a;
  FillFloat(a, c);
  // With a passed as both operands, the product must read its inputs before it overwrites a.
  // Degree 11 squared gives the 23 coefficients checked below.
  FloatPolyMul(a, a);
  const std::vector<Mpz> Want = ExactProduct(c, c);
  for (int32_t k = 0; k <= 22; ++k) EXPECT_EQ(mpz_cmp(IntValue(a->Coefs[k]), Want[k]), 0) << k;
}

// The complex counterpart: 50-bit real and imaginary parts on every degree pair, so no partial sum
// exceeds the 512-bit precision.
TEST_F(RootProductsTest, ComplexProductsAreExactOnGaussianIntegers) {
  TestRandom Rng(32);
  BigFloatSetPrecision(512);
  for (auto [da, db] : DegreePairs) {
    const std::vector<Mpz> ar = RandomInts(Rng, da + 1, 50), ai = RandomInts(Rng, da + 1, 50);
    const std::vector<Mpz> br = RandomInts(Rng, db + 1, 50), bi = RandomInts(Rng, db + 1, 50);
    // (ar + i ai)(br + i bi)
    std::vector<Mpz> rr = ExactProduct(ar, br), ii = ExactProduct(ai, bi);
    std::vector<Mpz> ri = ExactProduct(ar, bi), ir = ExactProduct(ai, br);
    using MulFn = void (*)(PComplexPoly, PComplexPoly);
    for (MulFn Mul : {MulFn(ComplexPolyMul), MulFn(ComplexPolyMulSchoolbook),
                      MulFn(ComplexPolyMulUnbalanced)}) {
      CPoly a, b;
      ComplexPolyReserve(a, da);
      ComplexPolyReserve(b, db);
      for (int32_t i = 0; i <= da; ++i) {
        SetFloatInt(a->Coefs[i]->Re, ar[i]);
        SetFloatInt(a->Coefs[i]->Im, ai[i]);
      }
      for (int32_t i = 0; i <= db; ++i) {
        SetFloatInt(b->Coefs[i]->Re, br[i]);
        SetFloatInt(b->Coefs[i]->Im, bi[i]);
      }
      a->Degree = da;
      b->Degree = db;
      Mul(a, b);
      ASSERT_EQ(a->Degree, da + db);
      for (int32_t k = 0; k <= da + db; ++k) {
        Mpz WantRe, WantIm;
        // Expanding (ar + i ai)(br + i bi) gives the real part ar*br - ai*bi and the imaginary
        // part ar*bi + ai*br.
        mpz_sub(WantRe, rr[k], ii[k]);
        mpz_add(WantIm, ri[k], ir[k]);
        ASSERT_EQ(mpz_cmp(IntValue(a->Coefs[k]->Re), WantRe), 0) << da << "," << db << " " << k;
        ASSERT_EQ(mpz_cmp(IntValue(a->Coefs[k]->Im), WantIm), 0) << da << "," << db << " " << k;
      }
    }
  }
}

TEST_F(RootProductsTest, RoundedProductsStayNearTheExactOne) {
  // Full-length random coefficients: each rounded operation loses at most a
  // few bits against the exact product, on both paths.
  TestRandom Rng(33);
  const int32_t P = 256;
  BigFloatSetPrecision(P);
  for (auto [da, db] : std::vector<std::pair<int32_t, int32_t>>{{3, 10}, {12, 12}, {20, 45}}) {
    FPoly a, b;
    std::vector<Mpz> ca(da + 1), cb(db + 1);
    FloatPolyReserve(a, da);
    FloatPolyReserve(b, db);
    auto Fill = [&](PFloatPoly p, std::vector<Mpz>& c, int32_t d) {
      for (int32_t i = 0; i <= d; ++i) {
        TestBigInt t;
        Rng.BigIntBits(t, P);
        t->Sign = static_cast<int32_t>(Rng.Below(2));
        BigIntToMpz(c[i], t.get());
        BigIntAssign(BigFloatMant(p->Coefs[i]), t);
        p->Coefs[i]->Exponent = -P;  // values in (-1, 1) scaled by 2^-P
      }
      p->Degree = d;
    };
    Fill(a, ca, da);
    Fill(b, cb, db);
    const std::vector<Mpz> Want = ExactProduct(ca, cb);
    FloatPolyMul(a, b);
    for (int32_t k = 0; k <= da + db; ++k) {
      // Each operand carries the scale 2^-P, so the exact coefficient is Want[k] * 2^-2P. W holds
      // it at 4P bits, which keeps the reference's own rounding far below the 2^-244 bound.
      Mpfr W(4 * P);
      mpfr_set_z_2exp(W, Want[k], -2 * P, MPFR_RNDN);
      // Absolute error against the size of the sum of products.
      EXPECT_LE(ErrorBits(a->Coefs[k], W), -(P - 12)) << da << "," << db << " " << k;
    }
  }
}

TEST_F(RootProductsTest, ReserveAndZeroOperands) {
  FPoly p;
  FloatPolyReserve(p, 0);
  // Reserving degree 0 already gives High 7. Degree 8 grows it to 15, and a negative request
  // leaves it as it was.
  EXPECT_EQ(p->High, 7);
  FloatPolyReserve(p, 7);
  EXPECT_EQ(p->High, 7);
  FloatPolyReserve(p, 8);
  EXPECT_EQ(p->High, 15);
  FloatPolyReserve(p, -5);
  EXPECT_EQ(p->High, 15);
  for (int32_t i = 0; i <= 15; ++i) EXPECT_NE(p->Coefs[i], nullptr);
  // Oversized requests raise (25, 1) before anything changes, so High stays 15. The complex poly
  // in the next lines stays unallocated at High -1 after its failed reserve.
  ExpectRaises([&] { FloatPolyReserve(p, 16777208); }, 25, 1, 1);
  ExpectRaises([&] { FloatPolyReserve(p, 0x7FFFFFFF); }, 25, 1, 1);
  EXPECT_EQ(p->High, 15);
  CPoly c;
  ExpectRaises([&] { ComplexPolyReserve(c, 16777208); }, 24, 1, 1);
  EXPECT_EQ(c->High, -1);

  // Degrees (4, 4) take Karatsuba; a smaller degree of 3 keeps the schoolbook path, as DegreePairs
  // describes.
  EXPECT_TRUE(UseKaratsuba(4, 4));
  EXPECT_FALSE(UseKaratsuba(4, 3));
  EXPECT_FALSE(UseKaratsuba(3, 10));

  // A zero a stays zero; a zero b makes a zero.
  FPoly z, q;
  FloatPolyReserve(q, 2);
  q->Degree = 2;
  BigFloatSetOne(q->Coefs[2]);
  // A fresh FPoly has degree -1, the zero polynomial. As either operand it makes the result zero.
  FloatPolyMul(z, q);
  EXPECT_EQ(z->Degree, -1);
  FloatPolyMul(q, z);
  EXPECT_EQ(q->Degree, -1);
}

TEST_F(RootProductsTest, SmallProductFromRootsAndTheListOrder) {
  BigFloatSetPrecision(256);
  FList L;
  Float r;
  for (int v : {1, 2, 3}) {
    BigFloatSetInt(r, v);
    FloatPolyListAddRoot(L.L, r);
  }
  EXPECT_EQ(L.L.Capacity, 16);
  std::vector<PBigFloat> Out(4);
  std::vector<Float> Own(4);
  for (int i = 0; i < 4; ++i) Out[i] = Own[i];
  // The product of x - 1, x - 2 and x - 3 is x^3 - 6x^2 + 11x - 6. It is written into Out with the
  // constant first, and the call empties the list.
  FloatPolyListProduct(L.L, Out.data());
  EXPECT_EQ(L.L.Count, 0);
  const long Want[] = {-6, 11, -6, 1};
  for (int i = 0; i < 4; ++i) {
    Float w;
    BigFloatSetInt(w, Want[i]);
    EXPECT_EQ(BigFloatCompare(Out[i], w), 0) << i;
  }

  // The list is reusable: the same product as a monic integer polynomial.
  for (int v : {1, 2, 3}) {
    BigFloatSetInt(r, v);
    FloatPolyListAddRoot(L.L, r);
  }
  ZPolyOwned Z;
  // The same list, filled again, is rounded into integer coefficients in a ZPoly.
  FloatPolyListProductZ(L.L, Z);
  ASSERT_EQ(Z->Degree, 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CmpSi(Z->Coefs[i], Want[i]), 0) << i;

  // A pair goes behind every factor of degree >= 2, before the linear ones.
  Complex z;
  BigFloatSetInt(z->Re, 1);
  BigFloatSetInt(z->Im, 2);
  BigFloatSetInt(r, 5);
  FloatPolyListAddRoot(L.L, r);
  // The pair z = 1 + 2i stands for z and its conjugate: x^2 - 2Re(z)x + |z|^2 = x^2 - 2x + 5, the
  // Pair values below.
  FloatPolyListAddPair(L.L, z);
  FloatPolyListAddRoot(L.L, r);
  FloatPolyListAddPair(L.L, z);
  // Roots and pairs were added in alternation, yet both quadratics come first.
  std::vector<int32_t> Degrees;
  for (int32_t i = 0; i < L.L.Count; ++i) Degrees.push_back(L.L.Items[i]->Degree);
  EXPECT_EQ(Degrees, (std::vector<int32_t>{2, 2, 1, 1}));
  const long Pair[] = {5, -2, 1};
  for (int i = 0; i < 3; ++i) {
    Float w;
    BigFloatSetInt(w, Pair[i]);
    EXPECT_EQ(BigFloatCompare(L.L.Items[0]->Coefs[i], w), 0) << i;
  }
  // (x^2 - 2x + 5)^2 (x - 5)^2
  FloatPolyListProductZ(L.L, Z);
  const std::vector<long> Prod = {625, -750, 575, -260, 79, -14, 1};
  ASSERT_EQ(Z->Degree, 6);
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(CmpSi(Z->Coefs[i], Prod[i]), 0) << i;

  // Clearing frees the factors and makes room.
  for (int v : {1, 2, 3, 4}) {
    BigFloatSetInt(r, v);
    FloatPolyListAddRoot(L.L, r);
  }
  // Clearing takes a new capacity: 40 here, against 16 before.
  FloatPolyListClear(L.L, 40);
  EXPECT_EQ(L.L.Count, 0);
  EXPECT_EQ(L.L.Capacity, 40);
}

TEST_F(RootProductsTest, BitSizesAndEmptyLists) {
  BigFloatSetPrecision(256);
  FList L;
  Complex z;
  // The imaginary part is set to 1 here and then replaced by sqrt(1000). The pair's product x^2 +
  // 1000 has its largest coefficient below 2^10, so it counts 10 bits.
  BigFloatSetInt(z->Im, 1);  // x^2 + 1000 needs |z|^2 = 1000
  Float r;
  BigFloatSetInt(r, 1000);
  BigFloatSqrt(r);
  BigFloatAssign(z->Im, r);
  FloatPolyListAddPair(L.L, z);
  // The float list's bit count consumes the product and leaves the list empty.
  EXPECT_EQ(FloatPolyListProductBits(L.L), 10);
  EXPECT_EQ(L.L.Count, 0);
  // A monic product of small roots still counts its leading 1.
  BigFloatSetInt(r, 1);
  // Lowering the exponent by 2 makes r equal to 1/4. The product x - 1/4 then still counts 1 bit
  // for its leading coefficient.
  r->Exponent -= 2;
  FloatPolyListAddRoot(L.L, r);
  EXPECT_EQ(FloatPolyListProductBits(L.L), 1);

  CList C;
  Complex w;
  BigFloatSetInt(w->Re, -3);
  BigFloatSetInt(w->Im, 200);
  ComplexPolyListAddRoot(C.L, w);
  EXPECT_EQ(ComplexPolyListProductBits(C.L), 8);  // |Im| = 200 < 2^8
  // Unlike the float list, the complex list keeps its product, so asking a second time gives the
  // same 8 bits.
  EXPECT_EQ(C.L.Count, 1);  // the product stays in the list
  EXPECT_EQ(ComplexPolyListProductBits(C.L), 8);
  ComplexPolyListClear(C.L, 0);

  // The float list is empty again after the count above, so counting it raises (25, 2). The
  // cleared complex list raises (24, 2) in the same way.
  ExpectRaises([&] { FloatPolyListProductBits(L.L); }, 25, 2, 1);
  ZPolyOwned Z;
  ExpectRaises([&] { ComplexPolyListProductZ(C.L, Z); }, 24, 2, 1);
  Float s;
  BigFloatSetInt(s, 2);
  ComplexPolyListAddRoot(C.L, w);
  ZPolyOwned B;
  // The two-coordinate finishers are refused with n = 0, the whole product with (11, 6) and the
  // bit count with (11, 5).
  ExpectRaises([&] { ComplexPolyListProductZ2(C.L, Z, B, 0, s); }, 11, 6, 1);
  ComplexPolyListClear(C.L, 0);
  ComplexPolyListAddRoot(C.L, w);
  ExpectRaises([&] { ComplexPolyListProductZ2Bits(C.L, 0, s); }, 11, 5, 1);
}

// ---------------------------------------------------------------------------
// Against PARI/GP: roots at high precision, products rounded to integers.

struct Root {
  // One root as GP prints it: decimal real and imaginary parts.
  std::string Re, Im;
};

std::vector<Root> ParseRoots(const std::string& Text) {
  std::vector<Root> Out;
  std::istringstream In(Text);
  std::string Line;
  while (std::getline(In, Line)) {
    // Spaces are removed, the line is split at the first ';', and any line without one is skipped.
    Line.erase(std::remove(Line.begin(), Line.end(), ' '), Line.end());
    const size_t k = Line.find(';');
    if (k == std::string::npos) continue;
    Out.push_back({Line.substr(0, k), Line.substr(k + 1)});
  }
  return Out;
}

void SetFromText(PBigFloat x, const std::string& Text, int32_t P) {
  // The text is parsed at 64 bits above P, so the decimal rounding stays below the target
  // precision. A nonzero return means the string was not a complete number.
  Mpfr R(P + 64);
  ASSERT_EQ(mpfr_set_str(R, Text.c_str(), 10, MPFR_RNDN), 0) << Text;
  FromMpfr(x, R);
}

// The coefficients of a GP polynomial, constant first, one per line.
std::vector<std::string> GpCoefficients(const std::string& PolyExpr) {
  // Vecrev puts the constant first, matching the ZPoly coefficient order.
  const std::string Out =
      RunGp("v = Vecrev(" + PolyExpr + "); for(i = 1, #v, print(v[i]))");
  std::vector<std::string> Lines;
  std::istringstream In(Out);
  std::string Line;
  while (std::getline(In, Line))
    if (!Line.empty()) Lines.push_back(Line);
  return Lines;
}

std::string RootScript(const std::string& PolyExpr, int32_t Digits) {
  // Sets GP's working precision to Digits and prints each root as "re;im" in exponent notation,
  // the form ParseRoots reads.
  return "default(realprecision, " + std::to_string(Digits) + "); r = polroots(" + PolyExpr +
         "); for(i = 1, #r, printf(\"%." + std::to_string(Digits) +
         "e;%." + std::to_string(Digits) + "e\\n\", real(r[i]), imag(r[i])))";
}

TEST_F(RootProductsTest, ClassPolynomialsFromTheirRoots) {
  // Class numbers 3, 7, 21 and 41: the larger ones run the Karatsuba path.
  for (int32_t D : {-23, -71, -431, -1151}) {
    const std::string Expr = "polclass(" + std::to_string(D) + ")";
    const std::vector<std::string> Want = GpCoefficients(Expr);
    // The largest coefficient bit length: exponent + 1 for each nonzero coefficient and 0 for a
    // zero one.
    const int32_t Bits = std::stoi(RunGp("v = Vec(" + Expr +
                                         "); print(vecmax(apply(c -> if(c, exponent(c) + 1, 0), v)))"));
    const int32_t P = Bits + 256;
    BigFloatSetPrecision(P);
    // Roughly 0.31 decimal digits per bit, plus 30 spare digits; for example P = 500 asks for 185
    // digits.
    const std::vector<Root> Roots = ParseRoots(RunGp(RootScript(Expr, P * 31 / 100 + 30)));
    // polroots returns one root per degree, one fewer than the coefficients.
    ASSERT_EQ(Roots.size() + 1, Want.size()) << D;

    // The real family: real roots and one factor per conjugate pair.
    FList L;
    CList C;
    for (const Root& R : Roots) {
      Complex z;
      SetFromText(z->Re, R.Re, P);
      SetFromText(z->Im, R.Im, P);
      ComplexPolyListAddRoot(C.L, z);
      Mpfr Im(64);
      mpfr_set_str(Im, R.Im.c_str(), 10, MPFR_RNDN);
      // A root whose imaginary part is zero or below 2^(-P/2) counts as real. One with a positive
      // imaginary part stands for its pair, so the conjugate below the axis is dropped; every root
      // still goes to the complex list.
      if (mpfr_zero_p(Im) || mpfr_get_exp(Im) < -P / 2)
        FloatPolyListAddRoot(L.L, z->Re);
      else if (mpfr_sgn(Im.f) > 0)
        FloatPolyListAddPair(L.L, z);
    }
    ZPolyOwned Z, ZC;
    FloatPolyListProductZ(L.L, Z);
    ComplexPolyListProductZ(C.L, ZC);
    ASSERT_EQ(Z->Degree + 1, static_cast<int32_t>(Want.size())) << D;
    // The real family and the complex one must give the same polynomial, and both must match GP.
    ASSERT_EQ(ZC->Degree, Z->Degree);
    for (size_t i = 0; i < Want.size(); ++i) {
      EXPECT_EQ(BigIntToDec(Z->Coefs[i]), Want[i]) << D << " real, coefficient " << i;
      EXPECT_EQ(BigIntToDec(ZC->Coefs[i]), Want[i]) << D << " complex, coefficient " << i;
    }
    // The bit size the callers choose precisions from.
    for (const Root& R : Roots) {
      Complex z;
      SetFromText(z->Re, R.Re, P);
      SetFromText(z->Im, R.Im, P);
      ComplexPolyListAddRoot(C.L, z);
    }
    // Filled again with the same roots, the complex product must count exactly the bit size GP
    // reported.
    EXPECT_EQ(ComplexPolyListProductBits(C.L), Bits) << D;
  }
}

TEST_F(RootProductsTest, OmegaCoordinatesOfAPolynomialOverAnOrder) {
  // f = x^d + sum (A_i + B_i w) x^i with random A_i, B_i; its roots from
  // GP, the product rebuilt, and A and B read back in the basis (1, w).
  TestRandom Rng(34);
  for (uint64_t n : {uint64_t(23), uint64_t(20), uint64_t(1019), uint64_t(84)}) {
    const int32_t d = 9;
    std::string Expr = "x^" + std::to_string(d);
    std::vector<long> A(d), B(d);
    // w is sqrt(-n)/2 when n = 0 (mod 4), else (1 + sqrt(-n))/2. Here 20 and 84 take the first
    // form, 23 and 1019 the second.
    const std::string W = n % 4 == 0 ? "(sqrt(-" + std::to_string(n) + ")/2)"
                                     : "((1+sqrt(-" + std::to_string(n) + "))/2)";
    for (int32_t i = 0; i < d; ++i) {
      // The coordinates are uniform in [-10^6, 10^6].
      A[i] = static_cast<long>(Rng.Below(2000001)) - 1000000;
      B[i] = static_cast<long>(Rng.Below(2000001)) - 1000000;
      Expr += "+(" + std::to_string(A[i]) + "+" + std::to_string(B[i]) + "*w)*x^" +
              std::to_string(i);
    }
    const int32_t P = 512;
    BigFloatSetPrecision(P);
    const std::string Script = "w = " + W + "; " + RootScript(Expr, 200);
    // The precision is set before the script's own setting, because w is defined ahead of
    // RootScript's default call and must already be computed at 200 digits.
    const std::vector<Root> Roots = ParseRoots(RunGp("default(realprecision, 200); " + Script));
    ASSERT_EQ(Roots.size(), static_cast<size_t>(d));
    CList C;
    auto Fill = [&] {
      for (const Root& R : Roots) {
        Complex z;
        SetFromText(z->Re, R.Re, P);
        SetFromText(z->Im, R.Im, P);
        ComplexPolyListAddRoot(C.L, z);
      }
    };
    Float s;
    // sqrt(n) is passed with n so that ProductZ2 can split each product coefficient into its A and
    // B coordinates in the basis (1, w).
    BigFloatSetWord(s, n);
    BigFloatSqrt(s);
    Fill();
    ZPolyOwned ZA, ZB;
    ComplexPolyListProductZ2(C.L, ZA, ZB, n, s);
    // ProductZ2 empties the list, which is why Fill runs again before the bit count.
    EXPECT_EQ(C.L.Count, 0);
    ASSERT_EQ(ZA->Degree, d);
    for (int32_t i = 0; i < d; ++i) {
      EXPECT_EQ(CmpSi(ZA->Coefs[i], A[i]), 0) << n << " A" << i;
      EXPECT_EQ(CmpSi(ZB->Coefs[i], B[i]), 0) << n << " B" << i;
    }
    long Max = 0;
    for (int32_t i = 0; i < d; ++i) Max = std::max({Max, std::labs(A[i]), std::labs(B[i])});
    Fill();
    // The expected size is the bit length of the largest |A_i| or |B_i|; for example 999999 gives
    // 20.
    EXPECT_EQ(ComplexPolyListProductZ2Bits(C.L, n, s), 64 - __builtin_clzl(Max)) << n;
  }
}

}  // namespace
}  // namespace kz
