#include "arith/prime_table.h"

namespace kz {

namespace {

constexpr int32_t SieveLimit = 65536;

// Sieve of Eratosthenes below 2^16, evaluated by the compiler.
constexpr std::array<int32_t, PrimeTableCount + 1> BuildPrimeTable() {
  std::array<bool, SieveLimit> composite{};
  std::array<int32_t, PrimeTableCount + 1> t{};
  int32_t n = 0;
  for (int32_t i = 2; i < SieveLimit; ++i) {
    if (composite[i]) continue;
    if (n == PrimeTableCount) throw "more primes than the table holds";
    t[++n] = i;
    if (i < 256)
      for (int32_t j = i * i; j < SieveLimit; j += i) composite[j] = true;
  }
  if (n != PrimeTableCount) throw "fewer primes than the table holds";
  return t;
}

}  // namespace

constexpr std::array<int32_t, PrimeTableCount + 1> PrimeTable = BuildPrimeTable();

static_assert(PrimeTable[1] == 2);
static_assert(PrimeTable[200] == 1223);
static_assert(PrimeTable[PrimeTableCount] == 65521);

}  // namespace kz
