// Jacobi symbol, integer square root and square root modulo a prime against
// GMP in one run, as time ratios (ours / GMP; below 1 is faster). GMP has no
// modular square root: its column is one mpz_powm by (p+1)/4, the cost of
// the p = 3 mod 4 branch.
#include <gmp.h>

#include <chrono>
#include <cstdio>

#include "bench/bench_timing.h"
#include "arith/bigint_storage.h"
#include "arith/isqrt.h"
#include "arith/jacobi_lucas.h"
#include "arith/sqrtmod.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

using kz::bench::Seconds;

volatile int64_t Sink;

void Row(const char* name, int n, double ours, double gmp, int reps) {
  std::printf("%-12s %6d %12.1f %12.1f %7.2f\n", name, n, ours * 1e6 / reps, gmp * 1e6 / reps, ours / gmp);
}

}  // namespace

int main() {
  BigIntUnitInit();
  TestRandom rng(1);
  std::printf("%-12s %6s %12s %12s %7s\n", "routine", "limbs", "ours us", "gmp us", "ratio");
  for (int n : {4, 16, 64, 130}) {
    TestBigInt a, p, s, r, t;
    Mpz za, zp, zs, zr, ze;
    rng.BigInt(a, n, LimbShape::Random);
    rng.BigInt(p, n, LimbShape::Random);
    p->Limbs[0] |= 1;
    BigIntToMpz(za, a);
    BigIntToMpz(zp, p);
    int reps = 20000 / n + 1;
    Row("Jacobi", n, Seconds([&] { Sink = BigIntJacobi(a, p); }, reps),
        Seconds([&] { Sink = mpz_jacobi(za, zp); }, reps), reps);
    mpz_mul(zs, za, za);
    BigIntFromMpz(t, zs);
    Row("SqrtRem", 2 * n, Seconds([&] { BigIntSqrtRem(s, r, t); }, reps),
        Seconds([&] { mpz_sqrtrem(zs, zr, zs); mpz_mul(zs, za, za); }, reps), reps);

    // a prime p = 3 mod 4 and a square modulo it
    mpz_nextprime(zp, zp);
    while (mpz_fdiv_ui(zp, 4) != 3) mpz_nextprime(zp, zp);
    BigIntFromMpz(p, zp);
    mpz_mul(zs, za, za);
    mpz_mod(zs, zs, zp);
    mpz_add_ui(ze, zp, 1);
    mpz_tdiv_q_2exp(ze, ze, 2);
    reps = 2000 / n + 1;
    Row("SqrtModP", n, Seconds([&] { BigIntFromMpz(t, zs); BigIntSqrtModP(t, p, nullptr); }, reps),
        Seconds([&] { mpz_powm(zr, zs, ze, zp); }, reps), reps);
  }
  return 0;
}
