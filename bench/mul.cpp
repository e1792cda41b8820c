// Products and squares of TBigInt side by side with GMP's mpz_mul, in one
// run: balanced operands from 8 to 4000 limbs and a few unbalanced shapes.
// For each shape it prints the limb algorithm the dispatch takes (for the
// pieces of the shorter operand), the time per call of both and the ratio
// ours/GMP. Each figure is the best of several rounds, the rounds of the two
// libraries interleaved so that machine load hits both alike.
//
//   build/bench/bench_mul [rounds]
#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/limbs_mul.h"
#include "bench/bench_timing.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

using Result = kz::bench::TCompare;
using kz::bench::Compare;

// The limb algorithm of an n-limb product or square, "+heap" when its work
// area does not fit LimbScratch.
std::string Method(int32_t n, bool square) {
  static const char* const mulName[] = {"basecase", "toom22", "toom33", "toom44", "toom6h", "toom8h"};
  static const char* const sqrName[] = {"basecase", "toom2", "toom3", "toom4", "toom6", "toom8"};
  const int32_t mulFrom[] = {MulToom22Threshold, MulToom33Threshold, MulToom44Threshold,
                             MulToom6hThreshold, MulToom8hThreshold};
  const int32_t sqrFrom[] = {SqrToom2Threshold, SqrToom3Threshold, SqrToom4Threshold,
                             SqrToom6Threshold, SqrToom8Threshold};
  const int32_t* from = square ? sqrFrom : mulFrom;
  int i = 0;
  while (i < 5 && n >= from[i]) i++;
  std::string name = (square ? sqrName : mulName)[i];
  int32_t need = square ? LimbsSqrScratchSize(n) : LimbsMulScratchSize(n);
  if (need > LimbScratchSize) name += "+heap";
  return name;
}

void Print(const char* kind, int32_t na, int32_t nb, const Result& r) {
  std::string method = Method(std::min(na, nb), kind[0] == 's');
  std::printf("%-6s %5d x %-5d %-12s %12.0f %12.0f %8.3f\n", kind, na, nb, method.c_str(), r.ours, r.gmp,
              r.ours / r.gmp);
}

void BenchProduct(TestRandom& rng, int32_t na, int32_t nb, int rounds) {
  TestBigInt a, b, d;
  rng.BigInt(a, na, LimbShape::Random);
  rng.BigInt(b, nb, LimbShape::Random);
  Mpz x = ToMpz(a), y = ToMpz(b), z;
  mpz_realloc2(z, 64 * (na + nb + 1));
  BigIntReserve(d, na + nb + 4);
  Result r = Compare([&] { BigIntMul(d, a, b); }, [&] { mpz_mul(z, x, y); }, rounds);
  Print("mul", na, nb, r);
}

void BenchSquare(TestRandom& rng, int32_t n, int rounds) {
  TestBigInt a, d;
  rng.BigInt(a, n, LimbShape::Random);
  Mpz x = ToMpz(a), z;
  mpz_realloc2(z, 64 * (2 * n + 1));
  BigIntReserve(d, 2 * n + 4);
  Result r = Compare([&] { BigIntSqr(d, a); }, [&] { mpz_mul(z, x, x); }, rounds);
  Print("sqr", n, n, r);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  BigIntUnitInit();
  TestRandom rng(2026);
  const int32_t sizes[] = {8, 16, 32, 64, 128, 256, 418, 466, 512, 546, 1024, 2048, 2595, 4000};
  std::printf("%-6s %13s %-12s %12s %12s %8s\n", "kind", "limbs", "method", "ours ns", "gmp ns", "ratio");
  for (int32_t n : sizes) BenchProduct(rng, n, n, rounds);
  for (int32_t n : sizes) BenchSquare(rng, n, rounds);
  BenchProduct(rng, 100, 1000, rounds);
  BenchProduct(rng, 28, 2000, rounds);
  BenchProduct(rng, 330, 1000, rounds);
  BenchProduct(rng, 2595, 1300, rounds);
  BigIntUnitDone();
  return 0;
}
