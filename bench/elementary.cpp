// Pi (from an empty cache), exp, sin and cos together, and one complex
// product, side by side with MPFR in one run at 256 to 16,384 bits. For each
// precision it prints the time per call of both and the ratio ours/MPFR;
// each figure is the best of several rounds, the rounds of the two
// interleaved.
//
//   build/bench/bench_elementary [rounds]
#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench/bench_timing.h"
#include "classpoly/bigcomplex.h"
#include "classpoly/bigfloat_elementary.h"
#include "classpoly/kz64_bigfloats.h"

using namespace kz;

namespace {

void Compare(const char* Name, int32_t P, const std::function<void()>& ours,
             const std::function<void()>& mpfr, int rounds) {
  const kz::bench::TCompare r = kz::bench::Compare(ours, mpfr, rounds);
  const double o = r.ours / 1000, m = r.gmp / 1000;  // microseconds
  std::printf("%-10s %6d  %12.2f  %12.2f  %7.2f\n", Name, P, o, m, o / m);
}

void SetValue(PBigFloat x, double v) {
  BigFloatSetInt(x, static_cast<int64_t>(v * 1024));
  x->Exponent -= 10;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  BigFloatUnitInit();
  std::printf("%-10s %6s  %12s  %12s  %7s\n", "op", "bits", "ours us", "mpfr us", "ratio");
  for (int32_t P : {256, 1024, 4096, 16384}) {
    BigFloatSetPrecision(P);
    PBigFloat x, s, c;
    BigFloatNew(x);
    BigFloatNew(s);
    BigFloatNew(c);
    mpfr_t mx, ms, mc;
    mpfr_inits2(P, mx, ms, mc, (mpfr_ptr)0);

    Compare("pi", P,
            [&] {
              PiCache->Count = 0;
              BigFloatPi(x, 0);
            },
            [&] {
              mpfr_free_cache();
              mpfr_const_pi(mx, MPFR_RNDN);
            },
            rounds);

    SetValue(x, 2.375);
    mpfr_set_d(mx, 2.375, MPFR_RNDN);
    Compare("exp", P,
            [&] {
              BigFloatAssign(s, x);
              BigFloatExp(s);
            },
            [&] { mpfr_exp(ms, mx, MPFR_RNDN); }, rounds);
    Compare("sincos", P, [&] { BigFloatSinCos(s, c, x); },
            [&] { mpfr_sin_cos(ms, mc, mx, MPFR_RNDN); }, rounds);

    PBigComplex a, b, d;
    BigComplexNew(a);
    BigComplexNew(b);
    BigComplexNew(d);
    BigFloatSinCos(a->Re, a->Im, x);
    BigFloatExp(x);
    BigFloatSinCos(b->Re, b->Im, x);
    mpfr_t ar, ai, br, bi, dr, di, t;
    mpfr_inits2(P, ar, ai, br, bi, dr, di, t, (mpfr_ptr)0);
    mpfr_set_d(ar, 0.3, MPFR_RNDN);
    mpfr_set_d(ai, 0.7, MPFR_RNDN);
    mpfr_set_d(br, -0.4, MPFR_RNDN);
    mpfr_set_d(bi, 0.9, MPFR_RNDN);
    Compare("cmul", P, [&] { BigComplexMul(d, a, b); },
            [&] {
              mpfr_mul(dr, ar, br, MPFR_RNDN);
              mpfr_mul(t, ai, bi, MPFR_RNDN);
              mpfr_sub(dr, dr, t, MPFR_RNDN);
              mpfr_mul(di, ar, bi, MPFR_RNDN);
              mpfr_mul(t, ai, br, MPFR_RNDN);
              mpfr_add(di, di, t, MPFR_RNDN);
            },
            rounds);
    mpfr_clears(ar, ai, br, bi, dr, di, t, mx, ms, mc, (mpfr_ptr)0);
    BigComplexFree(a);
    BigComplexFree(b);
    BigComplexFree(d);
    BigFloatFree(x);
    BigFloatFree(s);
    BigFloatFree(c);
  }
  BigFloatUnitDone();
  return 0;
}
