#include "arith/prime_table.h"

namespace kz {

namespace {

constexpr int32_t SieveLimit = 65536;

// Sieve of Eratosthenes below 2^16 over the odd numbers only, evaluated by
// the compiler: entry k stands for 2k + 1, and each odd prime p < 256 strikes
// its odd multiples from p^2 on. Half the work of the full sieve keeps it
// within every compiler's limit on constant-evaluation steps.
constexpr std::array<int32_t, PrimeTableCount + 1> BuildPrimeTable() {
  std::array<bool, SieveLimit / 2> composite{};
  std::array<int32_t, PrimeTableCount + 1> t{};
  int32_t n = 1;
  t[1] = 2;
  for (int32_t k = 1; k < SieveLimit / 2; ++k) {
    if (composite[k]) continue;
    const int32_t p = 2 * k + 1;
    if (n == PrimeTableCount) throw "more primes than the table holds";
    t[++n] = p;
    if (p < 256)
      for (int32_t j = (p * p) / 2; j < SieveLimit / 2; j += p) composite[j] = true;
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
