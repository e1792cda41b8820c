// Division benchmark: BigIntDivMod and BigIntMod against mpz_tdiv_qr for a
// 2n-by-n division, side by side in one run; prints ours/GMP time ratios.
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "arith/bigint_div.h"
#include "arith/bigint_storage.h"
#include "arith/kz64_hw.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using Clock = std::chrono::steady_clock;

namespace {

// One round of `reps` calls, in nanoseconds per call; keeps the best of
// the rounds in `best`.
template <class F>
void TimeRound(double& best, int reps, F&& f) {
  auto t0 = Clock::now();
  for (int i = 0; i < reps; i++) f();
  double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / reps;
  if (ns < best) best = ns;
}

}  // namespace

int main(int argc, char** argv) {
  CPUInfoInit();
  BigIntUnitInit();
  const double scale = argc > 1 ? atof(argv[1]) : 1.0;
  kz::test::TestRandom rnd(2026);
  const int32_t sizes[] = {16, 64, 128, 512, 1300, 2595};
  printf("%6s %12s %12s %12s %8s %8s\n", "n", "DivMod ns", "Mod ns", "GMP ns", "DivMod", "Mod");
  bool within = true;
  for (int32_t n : sizes) {
    kz::test::TestBigInt a, d, q, r, t;
    rnd.BigInt(a, 2 * n, kz::test::LimbShape::Random);
    rnd.BigInt(d, n, kz::test::LimbShape::Random);
    kz::test::Mpz za = kz::test::ToMpz(a), zd = kz::test::ToMpz(d), zq, zr;
    int reps = (int)(scale * 1e7 / ((double)n * n + 200.0 * n));
    if (reps < 3) reps = 3;
    // The three are timed in alternating rounds so that load from other
    // processes hits them alike; the best round of each counts.
    double tg = 1e300, td = 1e300, tm = 1e300;
    for (int round = 0; round < 7; round++) {
      TimeRound(tg, reps, [&] { mpz_tdiv_qr(zq.z, zr.z, za.z, zd.z); });
      TimeRound(td, reps, [&] { BigIntDivMod(q, r, a, d); });
      TimeRound(tm, reps, [&] {
        BigIntAssign(t, a);
        BigIntMod(t, d);
      });
    }
    if (!kz::test::BigIntEqualsMpz(q, zq.z) || !kz::test::BigIntEqualsMpz(r, zr.z) ||
        !kz::test::BigIntEqualsMpz(t, zr.z)) {
      printf("n=%d: results differ from GMP\n", n);
      return 1;
    }
    printf("%6d %12.0f %12.0f %12.0f %8.2f %8.2f\n", n, td, tm, tg, td / tg, tm / tg);
    if (td / tg > 2.0 || tm / tg > 2.0) within = false;
  }
  printf("%s\n", within ? "all ratios within 2x" : "some ratios above 2x");
  return 0;
}
