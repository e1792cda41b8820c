// Limb primitives against GMP's mpn layer, in one run, as time ratios
// (ours / GMP; below 1 is faster).
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_timing.h"
#include "arith/kz64_hw.h"
#include "arith/limbs.h"

using namespace kz;

namespace {

using kz::bench::Seconds;

// Each timed call stores its result here; the write is volatile, so the compiler cannot drop the
// call as unused.
volatile uint64_t Sink;

}  // namespace

int main() {
  CPUInfoInit();
  std::printf("16-byte loops: %s\n", CPUFastSSE2 ? "on" : "off");
  // A fixed seed gives the same operands on every run, so results compare across builds.
  std::mt19937_64 rng(1);
  std::printf("%-14s %6s %10s %10s %7s\n", "routine", "limbs", "ours ns", "gmp ns", "ratio");
  for (int n : {8, 40, 200, 1000}) {
    std::vector<uint64_t> a(n), b(n), d(n + 2);
    for (auto& x : a) x = rng();
    for (auto& x : b) x = rng();
    // Each size does about 2·10^7 limb operations in total: 2,500,000 calls at 8 limbs and 20,000
    // calls at 1000 limbs.
    const int reps = 20000000 / n;
    // Views the same vectors as GMP limbs, so both libraries read identical operands and write
    // into the same d.
    auto mp = [](std::vector<uint64_t>& v) { return reinterpret_cast<mp_limb_t*>(v.data()); };
    // Each row holds a routine's total seconds for ours and for GMP.
    struct Row {
      const char* name;
      double ours, gmp;
    } rows[] = {
        {"AddN3", Seconds([&] { Sink = LimbsAddN3(d.data(), a.data(), b.data(), n); }, reps),
         Seconds([&] { Sink = mpn_add_n(mp(d), mp(a), mp(b), n); }, reps)},
        {"SubN3", Seconds([&] { Sink = LimbsSubN3(d.data(), a.data(), b.data(), n); }, reps),
         Seconds([&] { Sink = mpn_sub_n(mp(d), mp(a), mp(b), n); }, reps)},
        {"Mul1", Seconds([&] { Sink = LimbsMul1(d.data(), a.data(), n, b[0]); }, reps),
         Seconds([&] { Sink = mpn_mul_1(mp(d), mp(a), n, b[0]); }, reps)},
        {"AddMul1", Seconds([&] { Sink = LimbsAddMul1(d.data(), a.data(), n, b[0]); }, reps),
         Seconds([&] { Sink = mpn_addmul_1(mp(d), mp(a), n, b[0]); }, reps)},
        {"SubMul1", Seconds([&] { Sink = LimbsSubMul1(d.data(), a.data(), n, b[0]); }, reps),
         Seconds([&] { Sink = mpn_submul_1(mp(d), mp(a), n, b[0]); }, reps)},
        {"Shl", Seconds([&] { Sink = LimbsShl(d.data(), a.data(), n, 13); }, reps),
         Seconds([&] { Sink = mpn_lshift(mp(d), mp(a), n, 13); }, reps)},
        {"Shr", Seconds([&] { Sink = LimbsShr(d.data(), a.data(), n, 13); }, reps),
         Seconds([&] { Sink = mpn_rshift(mp(d), mp(a), n, 13); }, reps)},
        {"DivRem1", Seconds([&] { d.assign(a.begin(), a.end()); Sink = LimbsDivRem1(d.data(), n, b[1] >> 3); }, reps / 4),
         Seconds([&] { d.assign(a.begin(), a.end()); Sink = mpn_divrem_1(mp(d), 0, mp(d), n, b[1] >> 3); }, reps / 4)},
    };
    for (auto& r : rows) {
      // Turns the total seconds into nanoseconds per call. For example, at 8 limbs, reps is
      // 2,500,000, so per is 400.
      double per = 1e9 / reps;
      // The ratio divides the raw totals, so the per-call scale does not affect it.
      std::printf("%-14s %6d %10.1f %10.1f %7.2f\n", r.name, n, r.ours * per, r.gmp * per, r.ours / r.gmp);
    }
  }
  return 0;
}
