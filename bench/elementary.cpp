// Pi (from an empty cache), exp, sin and cos, one complex product, the eta
// series (EtaSeries) of one form and the transcendental part of one
// invariant value (q = e^(2 pi i tau) and its eta series), side by side with MPFR
// in one run at 256 to 65,536 bits. Both sides get the same full-precision
// operands (ours copied exactly into MPFR): the exponent -pi sqrt|D| / a and
// the angle -pi b / a of the form (a, b) = (577, 311) of |D| = 1,000,003,
// whose q = e^(2 pi i tau) has |q| = e^-5.4. For each precision it prints
// the time per call of both and the ratio ours/MPFR; each figure is the best
// of several rounds, the rounds of the two interleaved.
//
//   build/bench/bench_elementary [rounds]
#include <gmp.h>
#include <mpfr.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench/bench_timing.h"
#include "classpoly/bigcomplex.h"
#include "classpoly/bigfloat_elementary.h"
#include "classpoly/invariant_values.h"
#include "classpoly/kz64_bigfloats.h"
#include "tests/support/gmp_support.h"

using namespace kz;

namespace {

constexpr uint64_t FormD = 1000003;
constexpr uint64_t FormA = 577;
constexpr uint64_t FormB = 311;

void Compare(const char* Name, int32_t P, const std::function<void()>& ours,
             const std::function<void()>& mpfr, int rounds) {
  const kz::bench::TCompare r = kz::bench::Compare(ours, mpfr, rounds);
  const double o = r.ours / 1000, m = r.gmp / 1000;  // microseconds
  std::printf("%-10s %6d  %12.2f  %12.2f  %7.2f\n", Name, P, o, m, o / m);
  std::fflush(stdout);
}

// R := x exactly.
void ToMpfr(mpfr_ptr R, PBigFloat x) {
  mpz_t z;
  mpz_init(z);
  kz::test::BigIntToMpz(z, BigFloatMant(x));
  mpfr_set_z_2exp(R, z, x->Exponent, MPFR_RNDN);
  mpz_clear(z);
}

struct MpfrComplex {
  mpfr_t re, im;
  explicit MpfrComplex(mpfr_prec_t P) { mpfr_inits2(P, re, im, (mpfr_ptr)0); }
  ~MpfrComplex() { mpfr_clears(re, im, (mpfr_ptr)0); }
};

// d := a * b with three real products, the order of BigComplexMul; t1, t2
// scratch. d may be a.
void MpfrComplexMul(MpfrComplex& d, MpfrComplex& a, MpfrComplex& b, mpfr_ptr t1, mpfr_ptr t2) {
  mpfr_mul(t1, a.im, b.im, MPFR_RNDN);
  mpfr_add(t2, b.re, b.im, MPFR_RNDN);
  mpfr_add(d.im, a.re, a.im, MPFR_RNDN);
  mpfr_mul(d.im, d.im, t2, MPFR_RNDN);
  mpfr_mul(d.re, a.re, b.re, MPFR_RNDN);
  mpfr_sub(d.im, d.im, d.re, MPFR_RNDN);
  mpfr_sub(d.im, d.im, t1, MPFR_RNDN);
  mpfr_sub(d.re, d.re, t1, MPFR_RNDN);
}

// True when adding t to the part s leaves s unchanged by the rule of the
// float sums: t is zero or lies more than P bits below the top of s.
bool Negligible(mpfr_ptr s, mpfr_ptr t, mpfr_prec_t P) {
  if (mpfr_zero_p(t)) return true;
  return !mpfr_zero_p(s) && mpfr_get_exp(s) - mpfr_get_exp(t) > P;
}

// EtaSeries in MPFR: Sum := P(u) = 1 + sum (-1)^n (u^(n(3n-1)/2) +
// u^(n(3n+1)/2)), terms by products only, ending at the first term that
// changes neither part of the sum.
void MpfrEtaSeries(MpfrComplex& Sum, MpfrComplex& u, mpfr_prec_t P) {
  MpfrComplex T(P), t1(P), t2(P), u2(P);
  mpfr_t a, b;
  mpfr_inits2(P, a, b, (mpfr_ptr)0);
  mpfr_set_ui(T.re, 1, MPFR_RNDN);
  mpfr_set_ui(T.im, 0, MPFR_RNDN);
  mpfr_neg(t1.re, u.re, MPFR_RNDN);
  mpfr_neg(t1.im, u.im, MPFR_RNDN);
  mpfr_set(t2.re, u.re, MPFR_RNDN);
  mpfr_set(t2.im, u.im, MPFR_RNDN);
  MpfrComplexMul(u2, u, u, a, b);
  mpfr_set_ui(Sum.re, 0, MPFR_RNDN);
  mpfr_set_ui(Sum.im, 0, MPFR_RNDN);
  const auto Add = [&] {
    if (Negligible(Sum.re, T.re, P) && Negligible(Sum.im, T.im, P)) return false;
    mpfr_add(Sum.re, Sum.re, T.re, MPFR_RNDN);
    mpfr_add(Sum.im, Sum.im, T.im, MPFR_RNDN);
    return true;
  };
  for (;;) {
    MpfrComplexMul(T, T, t1, a, b);
    if (!Add()) break;
    MpfrComplexMul(T, T, t2, a, b);
    if (!Add()) break;
    MpfrComplexMul(t1, t1, u2, a, b);
    MpfrComplexMul(t2, t2, u, a, b);
  }
  mpfr_add_ui(Sum.re, Sum.re, 1, MPFR_RNDN);
  mpfr_clears(a, b, (mpfr_ptr)0);
}

// u := P(u) with pooled scratch.
void OurEtaSeries(PBigComplex u) {
  TBigComplexTempGuard Keep;
  PBigComplex t[5];
  BigComplexTempGetN(t, 5);
  EtaSeries(u, t[0], t[1], t[2], t[3], t[4]);
}

void BenchAt(int32_t P, int rounds) {
  BigFloatSetPrecision(P);
  PBigFloat X, Theta, s, c;
  BigFloatNew(X);
  BigFloatNew(Theta);
  BigFloatNew(s);
  BigFloatNew(c);
  mpfr_t mX, mTheta, ms, mc, m1;
  mpfr_inits2(P, mX, mTheta, ms, mc, m1, (mpfr_ptr)0);

  Compare("pi", P,
          [&] {
            PiCache->Count = 0;
            BigFloatPi(s, 0);
          },
          [&] {
            mpfr_free_cache();
            mpfr_const_pi(ms, MPFR_RNDN);
          },
          rounds);

  // X := -pi sqrt(D) / a, Theta := -pi b / a.
  BigFloatSetWord(X, FormD);
  BigFloatSqrt(X);
  BigFloatPi(s, 0);
  BigFloatMulInPlace(X, s);
  BigFloatDivWord(X, FormA);
  BigFloatNegate(X);
  BigFloatSetWord(Theta, FormB);
  BigFloatMulInPlace(Theta, s);
  BigFloatDivWord(Theta, FormA);
  BigFloatNegate(Theta);
  ToMpfr(mX, X);
  ToMpfr(mTheta, Theta);

  Compare("exp", P,
          [&] {
            BigFloatAssign(s, X);
            BigFloatExp(s);
          },
          [&] { mpfr_exp(ms, mX, MPFR_RNDN); }, rounds);
  Compare("sincos", P, [&] { BigFloatSinCos(s, c, Theta); },
          [&] { mpfr_sin_cos(ms, mc, mTheta, MPFR_RNDN); }, rounds);

  // q = e^(X + i Theta) and a second full-precision value for the product.
  PBigComplex q, b, d, Sum;
  BigComplexNew(q);
  BigComplexNew(b);
  BigComplexNew(d);
  BigComplexNew(Sum);
  BigFloatAssign(q->Re, X);
  BigFloatAssign(q->Im, Theta);
  BigComplexExp(q);
  BigFloatSinCos(b->Re, b->Im, X);
  MpfrComplex mq(P), mb(P), md(P), mSum(P);
  ToMpfr(mq.re, q->Re);
  ToMpfr(mq.im, q->Im);
  ToMpfr(mb.re, b->Re);
  ToMpfr(mb.im, b->Im);
  Compare("cmul", P, [&] { BigComplexMul(d, q, b); },
          [&] { MpfrComplexMul(md, mq, mb, ms, mc); }, rounds);

  if (P >= 4096) {
    Compare("eta", P,
            [&] {
              BigFloatAssign(Sum->Re, q->Re);
              BigFloatAssign(Sum->Im, q->Im);
              OurEtaSeries(Sum);
            },
            [&] { MpfrEtaSeries(mSum, mq, P); }, rounds);
  }
  // One invariant value's transcendental part: q = e^X (cos Theta + i sin
  // Theta), then the eta series of q.
  Compare("invariant", P,
          [&] {
            BigFloatAssign(d->Re, X);
            BigFloatAssign(d->Im, Theta);
            BigComplexExp(d);
            OurEtaSeries(d);
          },
          [&] {
            mpfr_exp(m1, mX, MPFR_RNDN);
            mpfr_sin_cos(md.im, md.re, mTheta, MPFR_RNDN);
            mpfr_mul(md.re, md.re, m1, MPFR_RNDN);
            mpfr_mul(md.im, md.im, m1, MPFR_RNDN);
            MpfrEtaSeries(mSum, md, P);
          },
          rounds);

  mpfr_clears(mX, mTheta, ms, mc, m1, (mpfr_ptr)0);
  BigComplexFree(q);
  BigComplexFree(b);
  BigComplexFree(d);
  BigComplexFree(Sum);
  BigFloatFree(X);
  BigFloatFree(Theta);
  BigFloatFree(s);
  BigFloatFree(c);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  BigFloatUnitInit();
  std::printf("%-10s %6s  %12s  %12s  %7s\n", "op", "bits", "ours us", "mpfr us", "ratio");
  for (int32_t P : {256, 1024, 4096, 16384, 65536}) BenchAt(P, rounds);
  BigFloatUnitDone();
  return 0;
}
