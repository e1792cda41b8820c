// Products and squares of the six- and eight-way sizes, side by side with
// GMP in one run: the method the dispatch takes, its time against Toom-44
// (Toom-4 for squares) on the same operands, and against mpn_mul_n /
// mpn_sqr and mpz_mul (for BigIntMul). Ratios below 1 mean we are faster.
//
//   bench_toom68 [sizes...]
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/limbs_mul.h"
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

// The method the dispatch takes for n limbs, given the first size of each
// algorithm and its name (the last one with "+heap" past LimbScratch).
struct TMethods {
  int32_t From[5];
  const char* Name[6];
  int32_t Extra;
};
constexpr TMethods MulMethods = {
    {MulToom22Threshold, MulToom33Threshold, MulToom44Threshold, MulToom6hThreshold, MulToom8hThreshold},
    {"basecase", "toom22", "toom33", "toom44", "toom6h", "toom8h"},
    MulScratchExtra};
constexpr TMethods SqrMethods = {
    {SqrToom2Threshold, SqrToom3Threshold, SqrToom4Threshold, SqrToom6Threshold, SqrToom8Threshold},
    {"basecase", "toom2", "toom3", "toom4", "toom6", "toom8"},
    SqrScratchExtra};

std::string Method(const TMethods& m, int32_t n) {
  int i = 0;
  while (i < 5 && n >= m.From[i]) i++;
  std::string name = m.Name[i];
  if (i == 5 && 2 * n + m.Extra > LimbScratchSize) name += "+heap";
  return name;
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
  std::printf("%6s  %-12s %10s %10s %10s %8s %8s %10s %8s\n", "limbs", "mul method", "ours us",
              "toom44 us", "mpn us", "/toom44", "/mpn", "BigIntMul", "/mpz");
  for (int32_t n : sizes) {
    std::vector<uint64_t> a = rng.Limbs(n, LimbShape::Random), b = rng.Limbs(n, LimbShape::Random);
    std::vector<uint64_t> d(2 * n);
    std::vector<uint64_t> ws(LimbsMulScratchSize(n) + 2 * n + MulScratchExtra);
    TestBigInt x, y, z;
    rng.BigInt(x, n, LimbShape::Random);
    rng.BigInt(y, n, LimbShape::Random);
    Mpz zx, zy, zz;
    BigIntToMpz(zx, x.get());
    BigIntToMpz(zy, y.get());
    const std::vector<double> t = TimeTogether({
        [&] { LimbsMulN(d.data(), a.data(), b.data(), n); },
        [&] { LimbsMulToom44(d.data(), a.data(), b.data(), ws.data(), n); },
        [&] {
          mpn_mul_n(reinterpret_cast<mp_limb_t*>(d.data()), reinterpret_cast<const mp_limb_t*>(a.data()),
                    reinterpret_cast<const mp_limb_t*>(b.data()), n);
        },
        [&] { BigIntMul(z, x, y); },
        [&] { mpz_mul(zz, zx, zy); },
    });
    const double ours = t[0], t44 = t[1], gmp = t[2], big = t[3], mpz = t[4];
    std::printf("%6d  %-12s %10.1f %10.1f %10.1f %8.2f %8.2f %10.1f %8.2f\n", n, Method(MulMethods, n).c_str(), ours * 1e6,
                t44 * 1e6, gmp * 1e6, ours / t44, ours / gmp, big * 1e6, big / mpz);
  }
  std::printf("\n%6s  %-12s %10s %10s %10s %8s %8s\n", "limbs", "sqr method", "ours us", "toom4 us",
              "mpn us", "/toom4", "/mpn");
  for (int32_t n : sizes) {
    std::vector<uint64_t> a = rng.Limbs(n, LimbShape::Random);
    std::vector<uint64_t> d(2 * n);
    std::vector<uint64_t> ws(LimbsSqrScratchSize(n) + 2 * n + SqrScratchExtra);
    const std::vector<double> t = TimeTogether({
        [&] { LimbsSqr(d.data(), a.data(), n); },
        [&] { LimbsSqrToom4(d.data(), a.data(), ws.data(), n); },
        [&] {
          mpn_sqr(reinterpret_cast<mp_limb_t*>(d.data()), reinterpret_cast<const mp_limb_t*>(a.data()), n);
        },
    });
    const double ours = t[0], t4 = t[1], gmp = t[2];
    std::printf("%6d  %-12s %10.1f %10.1f %10.1f %8.2f %8.2f\n", n, Method(SqrMethods, n).c_str(), ours * 1e6, t4 * 1e6,
                gmp * 1e6, ours / t4, ours / gmp);
  }
  BigIntUnitDone();
  return 0;
}
