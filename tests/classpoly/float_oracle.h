// Shared helpers of the elementary-function, complex and root-product tests:
// floats and complex numbers owned by a test, exact conversion to MPFR and
// error measurement against an MPFR reference.
#pragma once
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <string>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "classpoly/kz64_bigfloats.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

namespace kz::test {

struct Mpfr {
  mpfr_t f;
  explicit Mpfr(mpfr_prec_t Prec = 64) { mpfr_init2(f, Prec); }
  ~Mpfr() { mpfr_clear(f); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  operator mpfr_ptr() { return f; }
};

struct Float {
  PBigFloat p = nullptr;
  Float() { BigFloatNew(p); }
  ~Float() { BigFloatFree(p); }
  Float(const Float&) = delete;
  Float& operator=(const Float&) = delete;
  operator PBigFloat() const { return p; }
  PBigFloat operator->() const { return p; }
};

struct Complex {
  PBigComplex p = nullptr;
  Complex() { BigComplexNew(p); }
  ~Complex() { BigComplexFree(p); }
  Complex(const Complex&) = delete;
  Complex& operator=(const Complex&) = delete;
  operator PBigComplex() const { return p; }
  PBigComplex operator->() const { return p; }
};

// The exact value of x (R's precision is set to fit).
inline void ToMpfr(mpfr_ptr R, PBigFloat x) {
  Mpz z;
  BigIntToMpz(z, BigFloatMant(x));
  const size_t Bits = mpz_sizeinbase(z, 2);
  mpfr_set_prec(R, Bits < 64 ? 64 : static_cast<mpfr_prec_t>(Bits));
  mpfr_set_z_2exp(R, z, x->Exponent, MPFR_RNDN);
}

// x := R exactly (R's mantissa taken whole), then rounded to the working
// precision.
inline void FromMpfr(PBigFloat x, mpfr_srcptr R) {
  if (mpfr_zero_p(R)) {
    x->Count = 0;
    x->Sign = 0;
    x->Exponent = 0;
    return;
  }
  Mpz z;
  const mpfr_exp_t e = mpfr_get_z_2exp(z, R);
  BigIntFromMpz(BigFloatMant(x), z);
  x->Exponent = static_cast<int32_t>(e);
  BigFloatRound(x);
}

inline void FromDouble(PBigFloat x, double v) {
  Mpfr R(64);
  mpfr_set_d(R, v, MPFR_RNDN);
  FromMpfr(x, R);
}

// log2 of |x - Want| / max(1, |Want|) (-100000 for an exact match): the
// number of correct bits relative to the size of the value, or absolute for
// values below 1.
inline double ErrorBits(PBigFloat x, mpfr_srcptr Want) {
  Mpfr Got, D(mpfr_get_prec(Want) + 64);
  ToMpfr(Got, x);
  mpfr_sub(D, Got, Want, MPFR_RNDN);
  if (mpfr_zero_p(D)) return -100000;
  mpfr_abs(D, D, MPFR_RNDN);
  Mpfr Scale(64);
  mpfr_abs(Scale, Want, MPFR_RNDN);
  if (mpfr_cmp_ui(Scale, 1) > 0) mpfr_div(D, D, Scale, MPFR_RNDN);
  long e;
  const double m = mpfr_get_d_2exp(&e, D, MPFR_RNDN);
  return static_cast<double>(e) + std::log2(m);
}

inline std::string Describe(PBigFloat x) {
  Mpfr R;
  ToMpfr(R, x);
  char* s = nullptr;
  mpfr_asprintf(&s, "%.30Rg", R.f);
  std::string out(s);
  mpfr_free_str(s);
  return out;
}

// Starts the float unit once per test program, and checks that every test
// gives back its temporaries and its precision.
class FloatUnitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (PiCache == nullptr) BigFloatUnitInit();
  }
  void SetUp() override {
    Saved = BigFloatPrecision;
    FloatMark = BigFloatTempMark();
    ComplexMark = BigComplexTempMark();
    IntMark = BigIntTempMark();
  }
  void TearDown() override {
    EXPECT_EQ(BigFloatTempMark(), FloatMark) << "float temporaries not given back";
    EXPECT_EQ(BigComplexTempMark(), ComplexMark) << "complex temporaries not given back";
    EXPECT_EQ(BigIntTempMark(), IntMark) << "integer temporaries not given back";
    BigFloatPrecision = Saved;
  }
  int32_t Saved = 256, FloatMark = 0, ComplexMark = 0, IntMark = 0;
};

}  // namespace kz::test
