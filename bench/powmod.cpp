// Modular powering, gcd and inverse side by side with GMP in one run:
// BigIntPowMod against mpz_powm for odd and even moduli with full-size
// exponents, BigIntGcd against mpz_gcd and BigIntModInverse against
// mpz_invert. Prints microseconds per call and the ratio ours / GMP.
//
// Usage: bench_powmod [seconds per measurement, default 0.3]
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "arith/bigint_gcd.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

double Budget = 0.3;

// Microseconds per call of f, repeated until the budget is spent.
double Time(const std::function<void()>& f) {
  using Clock = std::chrono::steady_clock;
  f();  // warm up caches and pools
  long reps = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    f();
    ++reps;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < Budget);
  return elapsed * 1e6 / static_cast<double>(reps);
}

void Row(const char* what, int bits, const char* kind, double ours, double gmp) {
  std::printf("%-10s %6d %-5s %12.2f %12.2f %7.2f\n", what, bits, kind, ours, gmp, ours / gmp);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) Budget = std::atof(argv[1]);
  gmp_randstate_t rs;
  gmp_randinit_mt(rs);
  gmp_randseed_ui(rs, 20261216);
  Mpz m, b, e, r, g;

  std::printf("%-10s %6s %-5s %12s %12s %7s\n", "operation", "bits", "mod", "ours us", "gmp us", "ratio");
  for (int bits : {256, 512, 1024, 2048, 4096, 8192, 16384}) {
    for (bool odd : {true, false}) {
      mpz_urandomb(m, rs, bits);
      mpz_setbit(m, bits - 1);
      if (odd)
        mpz_setbit(m, 0);
      else
        mpz_clrbit(m, 0);
      mpz_urandomm(b, rs, m);
      mpz_urandomb(e, rs, bits);
      mpz_setbit(e, bits - 1);
      TestBigInt tb, te, tm, x;
      BigIntFromMpz(tb, b);
      BigIntFromMpz(te, e);
      BigIntFromMpz(tm, m);
      const double ours = Time([&] {
        BigIntAssign(x, tb);
        BigIntPowMod(x, te, tm, PowModChoose);
      });
      const double gmp = Time([&] { mpz_powm(r, b, e, m); });
      if (!BigIntEqualsMpz(x, r)) std::printf("MISMATCH powmod %d\n", bits);
      Row("powmod", bits, odd ? "odd" : "even", ours, gmp);
      std::fflush(stdout);
    }
  }

  for (int bits : {1024, 8192}) {
    mpz_urandomb(m, rs, bits);
    mpz_setbit(m, bits - 1);
    mpz_setbit(m, 0);
    mpz_urandomb(b, rs, bits);
    mpz_setbit(b, bits - 1);
    TestBigInt tb, tm, x;
    BigIntFromMpz(tb, b);
    BigIntFromMpz(tm, m);
    double ours = Time([&] {
      BigIntAssign(x, tb);
      BigIntGcd(x, tm);
    });
    double gmp = Time([&] { mpz_gcd(g, b, m); });
    if (!BigIntEqualsMpz(x, g)) std::printf("MISMATCH gcd %d\n", bits);
    Row("gcd", bits, "", ours, gmp);
    // An odd modulus coprime to b, so the inverse exists.
    mpz_gcd(g, b, m);
    while (mpz_cmp_ui(g.z, 1) != 0) {
      mpz_add_ui(m, m, 2);
      mpz_gcd(g, b, m);
    }
    BigIntFromMpz(tm, m);
    ours = Time([&] {
      BigIntAssign(x, tb);
      BigIntModInverse(x, tm);
    });
    gmp = Time([&] { mpz_invert(g, b, m); });
    if (!BigIntEqualsMpz(x, g)) std::printf("MISMATCH invert %d\n", bits);
    Row("invert", bits, "", ours, gmp);
  }
  gmp_randclear(rs);
  return 0;
}
