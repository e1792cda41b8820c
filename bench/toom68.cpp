// The six- and eight-way splits side by side with Toom-44 (Toom-4 for
// squares) on the same operands and with GMP's mpn_mul_n / mpn_sqr, in one
// run; the split is the one the dispatch takes at that size (six-way below
// 466 / 546 limbs). Ratios below 1 mean the split is faster.
//
//   bench_toom68 [sizes...]
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "arith/bigint_storage.h"
#include "arith/limbs_mul.h"
#include "arith/limbs_toom68.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// Seconds per call of each routine: the repetitions are set so that one
// run lasts about 5 ms, and the routines take turns over 25 rounds keeping
// each one's best run, so that load from other processes affects all alike.
std::vector<double> TimeTogether(const std::vector<std::function<void()>>& fs) {
  using Clock = std::chrono::steady_clock;
  std::vector<int> reps(fs.size(), 1);
  for (size_t j = 0; j < fs.size(); j++) {
    for (;;) {
      auto t0 = Clock::now();
      for (int i = 0; i < reps[j]; i++) fs[j]();
      if (std::chrono::duration<double>(Clock::now() - t0).count() > 0.005) break;
      reps[j] *= 2;
    }
  }
  std::vector<double> best(fs.size(), 1e30);
  for (int round = 0; round < 25; round++) {
    for (size_t j = 0; j < fs.size(); j++) {
      auto t0 = Clock::now();
      for (int i = 0; i < reps[j]; i++) fs[j]();
      double s = std::chrono::duration<double>(Clock::now() - t0).count() / reps[j];
      if (s < best[j]) best[j] = s;
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> sizes = {418, 466, 546, 1024, 2048, 2595, 4000};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; i++) sizes.push_back(std::atoi(argv[i]));
  }
  BigIntUnitInit();
  TestRandom rng(1);
  std::printf("%6s  %-7s %10s %10s %10s %8s %8s\n", "limbs", "split", "split us", "toom44 us", "mpn us",
              "/toom44", "/mpn");
  for (int32_t n : sizes) {
    std::vector<uint64_t> a = rng.Limbs(n, LimbShape::Random), b = rng.Limbs(n, LimbShape::Random);
    std::vector<uint64_t> d(2 * n);
    std::vector<uint64_t> ws(LimbsMulScratchSize(n) + 2 * n + MulScratchExtra + 4096);
    const bool eight = n >= MulToom8hThreshold;
    const std::vector<double> t = TimeTogether({
        [&] {
          if (eight)
            LimbsMulToom8h(d.data(), a.data(), b.data(), ws.data(), n);
          else
            LimbsMulToom6h(d.data(), a.data(), b.data(), ws.data(), n);
        },
        [&] { LimbsMulToom44(d.data(), a.data(), b.data(), ws.data(), n); },
        [&] {
          mpn_mul_n(reinterpret_cast<mp_limb_t*>(d.data()), reinterpret_cast<const mp_limb_t*>(a.data()),
                    reinterpret_cast<const mp_limb_t*>(b.data()), n);
        },
    });
    const double ours = t[0], t44 = t[1], gmp = t[2];
    std::printf("%6d  %-7s %10.1f %10.1f %10.1f %8.2f %8.2f\n", n, eight ? "toom8h" : "toom6h", ours * 1e6,
                t44 * 1e6, gmp * 1e6, ours / t44, ours / gmp);
  }
  std::printf("\n%6s  %-7s %10s %10s %10s %8s %8s\n", "limbs", "split", "split us", "toom4 us", "mpn us",
              "/toom4", "/mpn");
  for (int32_t n : sizes) {
    std::vector<uint64_t> a = rng.Limbs(n, LimbShape::Random);
    std::vector<uint64_t> d(2 * n);
    std::vector<uint64_t> ws(LimbsSqrScratchSize(n) + 2 * n + SqrScratchExtra + 4096);
    const bool eight = n >= SqrToom8Threshold;
    const std::vector<double> t = TimeTogether({
        [&] {
          if (eight)
            LimbsSqrToom8(d.data(), a.data(), ws.data(), n);
          else
            LimbsSqrToom6(d.data(), a.data(), ws.data(), n);
        },
        [&] { LimbsSqrToom4(d.data(), a.data(), ws.data(), n); },
        [&] {
          mpn_sqr(reinterpret_cast<mp_limb_t*>(d.data()), reinterpret_cast<const mp_limb_t*>(a.data()), n);
        },
    });
    const double ours = t[0], t4 = t[1], gmp = t[2];
    std::printf("%6d  %-7s %10.1f %10.1f %10.1f %8.2f %8.2f\n", n, eight ? "toom8" : "toom6", ours * 1e6,
                t4 * 1e6, gmp * 1e6, ours / t4, ours / gmp);
  }
  BigIntUnitDone();
  return 0;
}
