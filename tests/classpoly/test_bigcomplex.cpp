// Complex arithmetic against MPFR references, the aliasing forms, the exact
// cases and the error triples.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "classpoly/bigcomplex.h"
#include "classpoly/bigfloat_elementary.h"
#include "tests/classpoly/float_oracle.h"

namespace kz {
namespace {

using namespace kz::test;

class BigComplexTest : public FloatUnitTest {};

// A complex reference value at high precision.
struct Ref {
  Mpfr Re, Im;
  explicit Ref(mpfr_prec_t Prec) : Re(Prec), Im(Prec) {}
};

// Each part goes through the scratch t and is then set into R at R's own precision with
// round-to-nearest. Every caller gives R more bits than the working precision, so the P-bit parts
// land without loss.
void ToRef(Ref& R, PBigComplex z) {
  Mpfr t;
  ToMpfr(t, z->Re);
  mpfr_set(R.Re, t, MPFR_RNDN);
  ToMpfr(t, z->Im);
  mpfr_set(R.Im, t, MPFR_RNDN);
}

// z := a random value with parts of magnitude below 4, rounded to P.
void RandomComplex(TestRandom& Rng, PBigComplex z, int32_t P) {
  // Both parts get a P-bit random mantissa and a random sign (Sign 1 is negative). With exponent
  // -P + 2 - k for k in 0..3, a mantissa below 2^P gives a magnitude below 2^(2-k). For example, P
  // = 256 and k = 0 give exponent -254 and a value below 4.
  for (PBigFloat x : {z->Re, z->Im}) {
    PBigInt m = BigFloatMant(x);
    Rng.BigIntBits(m, P);
    m->Sign = static_cast<int32_t>(Rng.Below(2));
    x->Exponent = -P + 2 - static_cast<int32_t>(Rng.Below(4));
  }
}

// Both parts within 2^-(P - Slack) of the reference, relative to
// max(1, |reference|).
::testing::AssertionResult Near(PBigComplex z, Ref& W, int32_t P, int32_t Slack) {
  // The check fails when either part's error exceeds 2^-(P - Slack). At P = 256 with Slack 3, an
  // error of 2^-253 still passes and 2^-252 does not.
  const double er = ErrorBits(z->Re, W.Re), ei = ErrorBits(z->Im, W.Im);
  if (er > -(P - Slack) || ei > -(P - Slack))
    return ::testing::AssertionFailure() << "error bits " << er << ", " << ei << "; got ("
                                         << Describe(z->Re) << ", " << Describe(z->Im) << ")";
  // Beyond accuracy, each nonzero part must carry exactly P mantissa bits, so a result left
  // unrounded or rounded at another precision fails. Zero parts (Count 0) are exempt.
  for (PBigFloat x : {z->Re, z->Im})
    if (x->Count != 0 && BigIntBitLength(BigFloatMant(x)) != P)
      return ::testing::AssertionFailure() << "part not rounded to " << P;
  return ::testing::AssertionSuccess();
}

// The real part a.re*b.re - a.im*b.im is formed as -(a.im*b.im - a.re*b.re), so one fms suffices;
// the imaginary part a.re*b.im + a.im*b.re uses one fma. Results go to the temporary T first, so D
// may be the same record as A or B, as in RefMul(Want, Want, Base).
void RefMul(Ref& D, Ref& A, Ref& B) {
  Ref T(mpfr_get_prec(D.Re));
  mpfr_mul(T.Re, A.Re, B.Re, MPFR_RNDN);
  mpfr_fms(T.Re, A.Im, B.Im, T.Re, MPFR_RNDN);
  mpfr_neg(T.Re, T.Re, MPFR_RNDN);
  mpfr_mul(T.Im, A.Re, B.Im, MPFR_RNDN);
  mpfr_fma(T.Im, A.Im, B.Re, T.Im, MPFR_RNDN);
  mpfr_set(D.Re, T.Re, MPFR_RNDN);
  mpfr_set(D.Im, T.Im, MPFR_RNDN);
}

// 1/(x + iy) = (x - iy)/(x^2 + y^2): the squared norm n is formed with one fma, both parts are
// divided by it, and the imaginary part is negated.
void RefInv(Ref& D, Ref& A) {
  Mpfr n(mpfr_get_prec(D.Re));
  mpfr_sqr(n, A.Re, MPFR_RNDN);
  mpfr_fma(n, A.Im, A.Im, n, MPFR_RNDN);
  mpfr_div(D.Re, A.Re, n, MPFR_RNDN);
  mpfr_div(D.Im, A.Im, n, MPFR_RNDN);
  mpfr_neg(D.Im, D.Im, MPFR_RNDN);
}

TEST_F(BigComplexTest, OperationsMatchMpfr) {
  TestRandom Rng(20261216);
  for (int32_t P : {256, 320, 1024, 4096}) {
    BigFloatSetPrecision(P);
    // The references carry 128 bits beyond P, so their own rounding sits far below the 2^-(P -
    // Slack) tolerance and the error measured is that of the routine under test.
    const mpfr_prec_t W = P + 128;
    for (int rep = 0; rep < 8; ++rep) {
      Complex a, b, d;
      RandomComplex(Rng, a, P);
      RandomComplex(Rng, b, P);
      Ref A(W), B(W), Want(W);
      ToRef(A, a);
      ToRef(B, b);

      BigComplexAdd3(d, a, b);
      mpfr_add(Want.Re, A.Re, B.Re, MPFR_RNDN);
      mpfr_add(Want.Im, A.Im, B.Im, MPFR_RNDN);
      // The slack grows with the rounding steps involved: 3 bits for sums, 6 for products and for
      // the add-then-subtract round trip, 8 for reciprocals and 10 for division.
      EXPECT_TRUE(Near(d, Want, P, 3)) << "add3 " << P;
      BigFloatAssign(d->Re, a->Re);
      BigFloatAssign(d->Im, a->Im);
      // The in-place sum must report that d changed.
      EXPECT_TRUE(BigComplexAdd(d, b));
      EXPECT_TRUE(Near(d, Want, P, 3)) << "add " << P;
      EXPECT_TRUE(BigComplexSub(d, b));
      // Subtracting b again must bring d back to a within two roundings, so it is compared with
      // the reference A itself.
      EXPECT_TRUE(Near(d, A, P, 6)) << "sub " << P;

      RefMul(Want, A, B);
      BigComplexMul(d, a, b);
      EXPECT_TRUE(Near(d, Want, P, 6)) << "mul " << P;
      // The in-place forms start from a copy of a in e and must match the same reference as the
      // three-operand form.
      Complex e;
      BigFloatAssign(e->Re, a->Re);
      BigFloatAssign(e->Im, a->Im);
      BigComplexMulInPlace(e, b);
      EXPECT_TRUE(Near(e, Want, P, 6)) << "mul in place " << P;

      RefMul(Want, A, A);
      BigComplexSqr(d, a);
      EXPECT_TRUE(Near(d, Want, P, 6)) << "sqr " << P;
      BigFloatAssign(e->Re, a->Re);
      BigFloatAssign(e->Im, a->Im);
      BigComplexSqrInPlace(e);
      EXPECT_TRUE(Near(e, Want, P, 6)) << "sqr in place " << P;

      Float n;
      BigComplexNorm(n, a);
      Mpfr N(W);
      mpfr_sqr(N, A.Re, MPFR_RNDN);
      mpfr_fma(N, A.Im, A.Im, N, MPFR_RNDN);
      // The norm x^2 + y^2 is a single float, checked against the fma reference.
      EXPECT_LE(ErrorBits(n, N), -(P - 3)) << "norm " << P;

      RefInv(Want, A);
      BigComplexReciprocal(d, a);
      EXPECT_TRUE(Near(d, Want, P, 8)) << "reciprocal " << P;
      BigFloatAssign(e->Re, a->Re);
      BigFloatAssign(e->Im, a->Im);
      BigComplexInvert(e);
      EXPECT_TRUE(Near(e, Want, P, 8)) << "invert " << P;

      // The division reference is A times the reference inverse of B. The wider 10-bit slack
      // covers that two-step chain and the rounding inside BigComplexDiv.
      Ref Inv(W);
      RefInv(Inv, B);
      RefMul(Want, A, Inv);
      BigFloatAssign(e->Re, a->Re);
      BigFloatAssign(e->Im, a->Im);
      BigComplexDiv(e, b);
      EXPECT_TRUE(Near(e, Want, P, 10)) << "div " << P;
    }
  }
}

// Every aliased form gives what the separate form gives.
TEST_F(BigComplexTest, AliasedArgumentsGiveTheSeparateResults) {
  BigFloatSetPrecision(512);
  TestRandom Rng(7);
  Complex a, b, Want, d;
  RandomComplex(Rng, a, 512);
  RandomComplex(Rng, b, 512);
  auto Copy = [](PBigComplex dst, PBigComplex src) {
    BigFloatAssign(dst->Re, src->Re);
    BigFloatAssign(dst->Im, src->Im);
  };
  auto Same = [](PBigComplex x, PBigComplex y) {
    return BigFloatCompare(x->Re, y->Re) == 0 && BigFloatCompare(x->Im, y->Im) == 0;
  };
  struct Case {
    const char* Name;
    std::function<void(PBigComplex)> Separate;  // into a fresh record
    std::function<void(PBigComplex)> Aliased;   // into a copy of a
  };
  // The raw pointers of a and b are captured by reference, so every case's lambdas read the same
  // two records.
  PBigComplex A = a, B = b;
  const std::vector<Case> Cases = {
      {"mul(z,z,z)", [&](PBigComplex r) { BigComplexSqr(r, A); },
       [&](PBigComplex z) { BigComplexMul(z, z, z); }},
      {"mul(d,d,b)", [&](PBigComplex r) { BigComplexMul(r, A, B); },
       [&](PBigComplex z) { BigComplexMul(z, z, B); }},
      {"mul(d,b,d)", [&](PBigComplex r) { BigComplexMul(r, B, A); },
       [&](PBigComplex z) { BigComplexMul(z, B, z); }},
      {"mulinplace(z,z)", [&](PBigComplex r) { BigComplexSqr(r, A); },
       [&](PBigComplex z) { BigComplexMulInPlace(z, z); }},
      {"sqr(z,z)", [&](PBigComplex r) { BigComplexSqr(r, A); },
       [&](PBigComplex z) { BigComplexSqr(z, z); }},
      {"add3(z,z,z)", [&](PBigComplex r) { BigComplexAdd3(r, A, A); },
       [&](PBigComplex z) { BigComplexAdd3(z, z, z); }},
      {"add(z,z)", [&](PBigComplex r) { BigComplexAdd3(r, A, A); },
       [&](PBigComplex z) { BigComplexAdd(z, z); }},
      {"reciprocal(z,z)", [&](PBigComplex r) { BigComplexReciprocal(r, A); },
       [&](PBigComplex z) { BigComplexReciprocal(z, z); }},
  };
  // Each case first writes the non-aliased result into Want, then runs the aliased call on a fresh
  // copy of a in d. The two may differ only by rounding order, so the 512-bit results are compared
  // through a 600-bit reference that holds Want exactly, with slack 6.
  for (const Case& C : Cases) {
    C.Separate(Want);
    Copy(d, a);
    C.Aliased(d);
    Ref W(600);
    ToRef(W, Want);
    // Equal up to the rounding of different operation orders.
    EXPECT_TRUE(Near(d, W, 512, 6)) << C.Name;
  }
  // a / a is exactly 1; a - a is exactly zero and reports a change.
  Copy(d, a);
  // Dividing a record by itself must give exactly 1, checked bit for bit with Same.
  BigComplexDiv(d, d);
  Complex One;
  BigFloatSetOne(One->Re);
  EXPECT_TRUE(Same(d, One));
  Copy(d, a);
  // The first a - a clears both parts and reports a change; the second runs on zero and must
  // report none.
  EXPECT_TRUE(BigComplexSub(d, d));
  EXPECT_EQ(d->Re->Count + d->Im->Count, 0);
  EXPECT_FALSE(BigComplexSub(d, d));
  // The norm into a part of its own argument.
  Float n;
  BigComplexNorm(n, a);
  Copy(d, a);
  // The norm written into d's own real part, while d is still the argument, must equal the
  // separately computed norm bit for bit; the same holds for the imaginary part below.
  BigComplexNorm(d->Re, d);
  EXPECT_EQ(BigFloatCompare(d->Re, n), 0);
  Copy(d, a);
  BigComplexNorm(d->Im, d);
  EXPECT_EQ(BigFloatCompare(d->Im, n), 0);
}

TEST_F(BigComplexTest, ExactCases) {
  BigFloatSetPrecision(256);
  Complex i, z, One;
  BigFloatSetOne(i->Im);
  BigFloatSetOne(One->Re);
  // i^2 = -1 with an exactly zero imaginary part, i^4 = 1.
  BigComplexSqr(z, i);
  EXPECT_EQ(z->Im->Count, 0);
  EXPECT_EQ(z->Re->Sign, 1);
  // Clearing the sign turns -1 into 1, so it can be compared with One.
  z->Re->Sign = 0;
  EXPECT_EQ(BigFloatCompare(z->Re, One->Re), 0);
  // z is rebuilt as i: the imaginary part is copied from i and the real part is cleared by
  // subtracting it from itself.
  BigFloatAssign(z->Im, i->Im);
  BigFloatSub(z->Re, z->Re);
  BigComplexPowInt(z, 4);
  EXPECT_EQ(BigFloatCompare(z->Re, One->Re), 0);
  EXPECT_EQ(z->Im->Count, 0);

  // Add(a, a) on zero reports no change; on (0, 1) it doubles.
  Complex zero;
  // A zero record added to itself stays zero and reports no change.
  EXPECT_FALSE(BigComplexAdd(zero, zero));
  BigFloatAssign(z->Im, i->Im);
  BigFloatSub(z->Re, z->Re);
  EXPECT_TRUE(BigComplexAdd(z, z));
  EXPECT_EQ(z->Re->Count, 0);
  // Doubling (0, 1) leaves the mantissa as it is and raises the imaginary exponent by one; the
  // zero real part stays at Count 0.
  EXPECT_EQ(z->Im->Exponent, i->Im->Exponent + 1);

  // Powers of two: k = 0 changes nothing, zero parts keep exponent 0.
  BigComplexMulPow2(z, 0);
  EXPECT_EQ(z->Im->Exponent, i->Im->Exponent + 1);
  // Scaling by 2^5 adds 5 to the nonzero exponent (one earlier doubling plus five gives +6), while
  // the zero real part keeps exponent 0.
  BigComplexMulPow2(z, 5);
  EXPECT_EQ(z->Im->Exponent, i->Im->Exponent + 6);
  EXPECT_EQ(z->Re->Exponent, 0);
}

TEST_F(BigComplexTest, IntegerPowers) {
  TestRandom Rng(99);
  for (int32_t P : {256, 1024}) {
    BigFloatSetPrecision(P);
    Complex a;
    RandomComplex(Rng, a, P);
    // Keep |a| near 1 so high powers stay in range.
    BigFloatAssign(a->Re, a->Re);
    // RandomComplex gives parts below 4; lowering both exponents by 2 puts them below 1. Adding 1
    // to the real part then gives a real part in (0, 2), so |a| stays below 3 and a^100 stays in
    // range.
    a->Re->Exponent -= 2;
    a->Im->Exponent -= 2;
    BigFloatInc(a->Re);
    // The 192 extra reference bits absorb up to 100 sequential reference products.
    Ref A(P + 192);
    ToRef(A, a);
    for (int64_t n : {int64_t(1), int64_t(2), int64_t(3), int64_t(7), int64_t(64), int64_t(-1),
                      int64_t(-6), int64_t(100)}) {
      Ref Want(P + 192), Base(P + 192);
      // The reference power multiplies 1 by A (or by its inverse for negative n) |n| times. For n
      // = 100 that is 100 reference roundings at P + 192 bits, still far below the 16-bit slack.
      if (n < 0)
        RefInv(Base, A);
      else {
        mpfr_set(Base.Re, A.Re, MPFR_RNDN);
        mpfr_set(Base.Im, A.Im, MPFR_RNDN);
      }
      mpfr_set_ui(Want.Re, 1, MPFR_RNDN);
      mpfr_set_ui(Want.Im, 0, MPFR_RNDN);
      for (int64_t k = 0; k < (n < 0 ? -n : n); ++k) RefMul(Want, Want, Base);
      Complex z;
      BigFloatAssign(z->Re, a->Re);
      BigFloatAssign(z->Im, a->Im);
      BigComplexPowInt(z, n);
      EXPECT_TRUE(Near(z, Want, P, 16)) << "n = " << n << " at " << P;
    }
    // n = 0 gives 1, also for zero; zero stays zero for negative n.
    Complex z, One;
    BigFloatSetOne(One->Re);
    // z is zero here: a negative power leaves it zero without raising, and the zeroth power turns
    // it into exactly 1.
    BigComplexPowInt(z, -3);
    EXPECT_EQ(z->Re->Count + z->Im->Count, 0);
    BigComplexPowInt(z, 0);
    EXPECT_EQ(BigFloatCompare(z->Re, One->Re), 0);
    EXPECT_EQ(z->Im->Count, 0);
    // The most negative exponent on 1 ends and gives 1.
    BigComplexPowInt(z, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(BigFloatCompare(z->Re, One->Re), 0);
    EXPECT_EQ(z->Im->Count, 0);
  }
}

TEST_F(BigComplexTest, Exponential) {
  for (int32_t P : {256, 1024}) {
    BigFloatSetPrecision(P);
    const std::vector<std::pair<double, double>> Args = {
        {0, 1.25}, {0, -7.5}, {2.5, 0}, {-1.5, 0}, {0.75, 3.5}, {-3, -10.25}, {1e-20, 2}};
    // The arguments cover pure imaginary, pure real, mixed, and a tiny real part beside an
    // imaginary one. The reference is e^x (cos y + i sin y).
    for (auto [x, y] : Args) {
      Complex a;
      FromDouble(a->Re, x);
      FromDouble(a->Im, y);
      Ref A(P + 128), Want(P + 128);
      ToRef(A, a);
      Mpfr E(P + 128);
      mpfr_exp(E, A.Re, MPFR_RNDN);
      // mpfr_sin_cos writes the sine first, so the imaginary reference receives sin y and the real
      // reference receives cos y.
      mpfr_sin_cos(Want.Im, Want.Re, A.Im, MPFR_RNDN);
      mpfr_mul(Want.Re, Want.Re, E, MPFR_RNDN);
      mpfr_mul(Want.Im, Want.Im, E, MPFR_RNDN);
      BigComplexExp(a);
      EXPECT_TRUE(Near(a, Want, P, 8)) << x << " " << y << " at " << P;
      // A real argument must give an exactly zero imaginary part, not a rounding residue.
      if (y == 0) {
        EXPECT_EQ(a->Im->Count, 0);
      }
    }
    // exp(i x) is (cos x, sin x) rounded to P.
    Complex a;
    Float x, s, c;
    FromDouble(x, 4.5);
    BigFloatAssign(a->Im, x);
    BigComplexExp(a);
    BigFloatSinCos(s, c, x);
    EXPECT_EQ(BigFloatCompare(a->Re, c), 0);
    EXPECT_EQ(BigFloatCompare(a->Im, s), 0);
  }
}

TEST_F(BigComplexTest, ErrorsRaiseBeforeAnythingChanges) {
  BigFloatSetPrecision(256);
  Complex a, zero;
  FromDouble(a->Re, 3);
  FromDouble(a->Im, -2);
  const int32_t Exp = a->Re->Exponent;
  ExpectRaises([&] { BigComplexDiv(a, zero); }, 11, 100, 1);
  ExpectRaises([&] { BigComplexInvert(zero); }, 11, 101, 1);
  ExpectRaises([&] { BigComplexReciprocal(a, zero); }, 11, 102, 1);
  ExpectRaises([&] { BigComplexReciprocal(zero, zero); }, 11, 102, 1);
  ExpectRaises([&] { BigComplexMulPow2(a, -1); }, 11, 103, 1);
  // Each failing call must raise with its listed codes, and a must still hold 3 with the same
  // exponent afterwards, so every check comes before any part is written.
  EXPECT_EQ(a->Re->Exponent, Exp);
  Float Three;
  FromDouble(Three, 3);
  EXPECT_EQ(BigFloatCompare(a->Re, Three), 0);
}

}  // namespace
}  // namespace kz
