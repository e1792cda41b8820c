// Shared pieces of the fuzz targets: the units every worker starts, a check
// that ends the run loudly, and a reader of the fuzz input.
//
// Each target defines LLVMFuzzerTestOneInput. The fuzz tree links it with
// libFuzzer; the normal test trees link it with replay_main.cpp, which runs
// it over the seed corpus and over every input that ever failed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arith/bigint_storage.h"
#include "arith/kz64_hw.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz::fuzz {

// The units a worker starts before its job, once per process.
inline void StartUnits() {
  static bool Started = false;
  if (Started) return;
  Started = true;
  GlobalsUnitInit();
  CPUInfoInit();
  BigIntUnitInit();
}

// A broken promise of the code under test: report it and abort, which the
// fuzzer and the replay both count as a failure.
#define KZ_FUZZ_CHECK(cond)                                                     \
  do {                                                                          \
    if (!(cond)) {                                                              \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

// The error triple is the one expected for a rejected input.
inline bool TripleIs(int32_t Module, int32_t Code) {
  return ErrModule == Module && ErrCode == Code;
}

// Takes bytes from the front of the input; past its end, zeros.
class TInput {
 public:
  TInput(const uint8_t* Data, size_t Size) : P(Data), Left(Size) {}
  void Take(void* Out, size_t n) {
    const size_t k = n < Left ? n : Left;
    if (k > 0) std::memcpy(Out, P, k);
    if (k < n) std::memset(static_cast<char*>(Out) + k, 0, n - k);
    P += k;
    Left -= k;
  }
  template <class T>
  T Get() {
    T v;
    Take(&v, sizeof v);
    return v;
  }
  const uint8_t* Rest() const { return P; }
  size_t RestSize() const { return Left; }

 private:
  const uint8_t* P;
  size_t Left;
};

// A valid TBigInt: normalised, Sign 0 for zero, within its capacity.
inline bool IsValidNumber(const TBigInt* a) {
  if (a->Count < 0 || a->Count > a->Capacity) return false;
  if (a->Sign != 0 && a->Sign != 1) return false;
  if (a->Count == 0) return a->Sign == 0;
  return a->Limbs[a->Count - 1] != 0;
}

}  // namespace kz::fuzz
