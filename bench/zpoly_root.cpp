// One root modulo N of a polynomial that splits into distinct linear
// factors (ZPolyFindRoot), by degree and size of N, beside the estimate the
// curve worker's choice of route uses (GaloisModRootCost, galois_pays.h)
// and PARI/GP's polrootsmod on the same polynomial (which finds every
// root). The polynomial is the product of X - r_i for k seeded random
// residues r_i; N is a prime with 4N = t^2 + 7 v^2. Ours is the mean over the
// runs (each with other roots: the splitting draws its shifts at random, so
// the time of one run varies), PARI's one run under a time limit.
//
//   build/bench/bench_zpoly_root [digits,...] [degrees,...] [runs] [pari-limit-seconds]
//
// Defaults: 100,300,1000 digits; degrees 5,8,12,16,24,32,48,64,96,128,192,256
// (those whose estimate is above 120 s are skipped); 3 runs; 60 s.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "bench/bench_timing.h"
#include "classpoly/galois_pays.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/classpoly/route_support.h"
#include "tests/classpoly/zpoly_support.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

using bench::Clock;
using bench::SecondsSince;

std::vector<int> ParseList(const char* Text) {
  std::vector<int> v;
  std::stringstream s(Text);
  std::string Item;
  while (std::getline(s, Item, ',')) v.push_back(std::atoi(Item.c_str()));
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> Sizes = ParseList(argc > 1 ? argv[1] : "100,300,1000");
  const std::vector<int> Degrees = ParseList(argc > 2 ? argv[2] : "5,8,12,16,24,32,48,64,96,128,192,256");
  const int Runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const int Limit = argc > 4 ? std::atoi(argv[4]) : 60;
  constexpr double MaxEstimateSeconds = 120.0;
  BigIntUnitInit();
  SetDefaultSettings();

  std::printf("one root of a split polynomial modulo N; seconds (ours: mean of %d runs)\n", Runs);
  std::printf("%6s %5s %10s %10s %8s %10s %8s\n", "digits", "deg", "ours", "estimate", "ours/est", "PARI all", "ours/PARI");
  for (const int Digits : Sizes) {
    const int Bits = (Digits * 3322 + 999) / 1000;
    const Mpz Nz = CmPrime(7, Bits, static_cast<uint64_t>(Digits));
    TestBigInt N, Aux;
    BigIntFromMpz(N, Nz.z);
    TestRandom Rng(static_cast<uint64_t>(Digits));
    for (const int k : Degrees) {
      const double Estimate = GaloisModRootCost(k, Bits) / 1e6;
      if (Estimate > MaxEstimateSeconds) continue;
      double Sum = 0;
      std::string Gp;
      for (int r = 0; r < Runs; ++r) {
        ZPolyOwned P;
        SetPoly(P, FromRoots(RandomRoots(Rng, k, Nz.z), Nz.z));
        if (r == 0) Gp = GpPol(GetPoly(P));
        const auto t0 = Clock::now();
        ZPolyFindRoot(P, N, Aux);
        Sum += SecondsSince(t0);
      }
      const double Ours = Sum / Runs;
      const std::string Script = "N=" + Nz.Dec() + ";P=" + Gp + ";t=getabstime();ok=iferr(alarm(" +
                                 std::to_string(Limit) + ",polrootsmod(P,N));1,E,0);print(if(ok,getabstime()-t,-1))";
      const double Ms = std::atof(RunGp(Script).c_str());
      char PariText[32], RatioText[32];
      if (Ms < 0) {
        std::snprintf(PariText, sizeof PariText, ">%d", Limit);
        std::snprintf(RatioText, sizeof RatioText, "<%.3f", Ours / Limit);
      } else {
        std::snprintf(PariText, sizeof PariText, "%.4f", Ms / 1000.0);
        std::snprintf(RatioText, sizeof RatioText, "%.3f", Ms > 0 ? Ours / (Ms / 1000.0) : 0.0);
      }
      std::printf("%6d %5d %10.4f %10.4f %8.2f %10s %8s\n", Digits, k, Ours, Estimate, Ours / Estimate, PariText,
                  RatioText);
      std::fflush(stdout);
    }
  }
  return 0;
}
