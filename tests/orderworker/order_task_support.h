// Fixtures of the order-worker tests: a prime table with the residues of
// N+1 for a given N, and a task whose records the fixture owns.
#pragma once
#include <gmp.h>

#include <cstdint>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "orderworker/candidate_orders.h"
#include "tests/support/gmp_support.h"

namespace kz::test {

// The first Count primes (2, 3, 5, ...) by a sieve.
inline std::vector<uint32_t> FirstPrimes(int32_t Count) {
  std::vector<uint32_t> P;
  uint32_t Limit = 64;
  while (static_cast<int32_t>(P.size()) < Count) {
    Limit *= 2;
    std::vector<bool> Composite(Limit + 1, false);
    P.clear();
    for (uint32_t i = 2; i <= Limit && static_cast<int32_t>(P.size()) < Count; ++i) {
      if (Composite[i]) continue;
      P.push_back(i);
      for (uint64_t j = uint64_t(i) * i; j <= Limit; j += i) Composite[j] = true;
    }
  }
  return P;
}

// Entry 0 with the last index L, then the k-th prime with (N+1) mod it.
inline std::vector<TPrimeResidue> MakePrimeTable(mpz_srcptr N, int32_t L) {
  std::vector<TPrimeResidue> T(static_cast<size_t>(L) + 1);
  T[0] = TPrimeResidue{0, static_cast<uint32_t>(L)};
  Mpz NPlus1;
  mpz_add_ui(NPlus1, N, 1);
  const std::vector<uint32_t> P = FirstPrimes(L);
  for (int32_t k = 1; k <= L; ++k)
    T[k] = TPrimeResidue{P[k - 1], static_cast<uint32_t>(mpz_fdiv_ui(NPlus1, P[k - 1]))};
  return T;
}

// A task over N with its own records and table.
struct TTaskFixture {
  TestBigInt N, NPlus1, X, Y, F1, F2, OutT, OutV, CofactorBound, CornacchiaBound;
  std::vector<TPrimeResidue> Table;
  TOrderTask Task{};

  TTaskFixture(mpz_srcptr n, int32_t L, int64_t AbsD) : Table(MakePrimeTable(n, L)) {
    BigIntFromMpz(N, n);
    BigIntAssign(NPlus1, N);
    BigIntInc(NPlus1);
    Task.Table = Table.data();
    Task.LastIndex = L;
    Task.AbsD = AbsD;
    Task.N = N;
    Task.NPlus1 = NPlus1;
    Task.X = X;
    Task.Y = Y;
    Task.F1 = F1;
    Task.F2 = F2;
    Task.OutT = OutT;
    Task.OutV = OutV;
    Task.CofactorBound = CofactorBound;
    Task.CornacchiaBound = CornacchiaBound;
    Task.NBits = BigIntBitLength(N);
    Task.MinGain = 1;
    Task.MaxGain = 1 << 30;
  }
};

}  // namespace kz::test
