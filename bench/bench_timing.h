// Timing helpers of the benchmarks: calibrated rounds, the best of several
// rounds with the two contenders interleaved, and a plain repeat timer.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>

namespace kz::bench {

using Clock = std::chrono::steady_clock;

// Calls per round so that one round lasts about 20 ms.
inline int64_t Calibrate(const std::function<void()>& f) {
  int64_t reps = 1;
  for (;;) {
    auto t0 = Clock::now();
    for (int64_t i = 0; i < reps; i++) f();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s > 0.005) return std::max<int64_t>(1, (int64_t)(reps * 0.02 / s));
    reps *= 4;
  }
}

// Nanoseconds per call over reps calls.
inline double TimeRound(const std::function<void()>& f, int64_t reps) {
  auto t0 = Clock::now();
  for (int64_t i = 0; i < reps; i++) f();
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / (double)reps;
}

// Best nanoseconds per call of ours and of the reference over rounds
// rounds, the rounds of the two interleaved.
struct TCompare {
  double ours, gmp;
};
inline TCompare Compare(const std::function<void()>& ours, const std::function<void()>& gmp, int rounds) {
  int64_t ro = Calibrate(ours), rg = Calibrate(gmp);
  TCompare r{1e300, 1e300};
  for (int i = 0; i < rounds; i++) {
    r.ours = std::min(r.ours, TimeRound(ours, ro));
    r.gmp = std::min(r.gmp, TimeRound(gmp, rg));
  }
  return r;
}

// Seconds from t0 to now.
inline double SecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Seconds for reps calls of f.
template <class F>
double Seconds(F f, int reps) {
  auto t0 = Clock::now();
  for (int i = 0; i < reps; ++i) f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CPU seconds of the process for reps calls of f: steadier than the wall
// clock for a single-threaded run on a loaded machine.
template <class F>
double CpuSeconds(F f, int reps) {
  const std::clock_t t0 = std::clock();
  for (int i = 0; i < reps; ++i) f();
  return static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
}

}  // namespace kz::bench
