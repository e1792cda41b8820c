// The general job's class-polynomial stage (ClassPolyRoot: invariant, class
// polynomial or Galois tower, root modulo N, j candidates) on the same D and
// N with UseGaloisFiles on and off, for keys of the shipped table with h from
// 100 up and N of 300 and 1,000 digits (made by PARI/GP). Prints the seconds
// of each and the ratio off/on (above 1: the tower is faster).
//
//   build/bench/bench_galois [keys per size [|D| ...]]
//
// Given discriminants, the keys are those (each must have a table line).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "bench/bench_timing.h"
#include "classpoly/class_number.h"
#include "classpoly/class_poly_root.h"
#include "classpoly/kz64_bigfloats.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"
#include "tools/galois/galois_table.h"

using namespace kz;

int main(int argc, char** argv) {
  const int32_t PerSize = argc > 1 ? std::atoi(argv[1]) : 6;
  BigIntUnitInit();
  GlobalsUnitInit();
  BigFloatUnitInit();
  SetDefaultSettings();
  ExeDir = std::string(KZ_BIN_DIR) + "/";
  std::vector<TGaloisTableLine> Lines;
  std::string Error;
  if (!ReadGaloisTable(std::string(KZ_SOURCE_DIR) + "/tools/galois/galois-table.txt", Lines, Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  // Keys spread over the class numbers from 100 up.
  std::vector<TGaloisTableLine> Big;
  for (const TGaloisTableLine& L : Lines)
    if (L.h >= 100) Big.push_back(L);
  std::sort(Big.begin(), Big.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  std::vector<TGaloisTableLine> Keys;
  for (int32_t a = 2; a < argc; ++a) {
    const uint64_t AbsD = std::strtoull(argv[a], nullptr, 10);
    const auto It = std::find_if(Lines.begin(), Lines.end(), [&](const TGaloisTableLine& L) {
      return DiscFromSquarefree(static_cast<uint64_t>(L.d)) == AbsD;
    });
    if (It == Lines.end()) {
      std::fprintf(stderr, "|D| = %s has no table line\n", argv[a]);
      return 1;
    }
    Keys.push_back(*It);
  }
  if (Keys.empty()) {
    for (int32_t i = 0; i < PerSize && !Big.empty(); ++i)
      Keys.push_back(Big[Big.size() * static_cast<size_t>(i) / static_cast<size_t>(PerSize)]);
    Keys.push_back(Big.back());
  }

  std::printf("%8s %4s %2s %6s %-16s %6s %10s %10s %8s\n", "|D|", "h", "f", "digits", "code degrees", "w", "on s",
              "off s", "off/on");
  for (const int32_t Digits : {300, 1000}) {
    for (const TGaloisTableLine& K : Keys) {
      const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(K.d)));
      const int64_t v = AbsD % 8 == 7 ? 2 : 1;
      const std::string NText = test::RunGp(
          "setrand(" + std::to_string(AbsD) + "); D = " + std::to_string(AbsD) + "; v = " + std::to_string(v) +
          "; b = 10^" + std::to_string(Digits / 2) + "; until(N % 1 == 0 && ispseudoprime(N), t = b + random(b);"
          " if((t - D * v) % 2, t++); N = (t^2 + D * v^2) / 4); print(N)");
      test::TestBigInt N, SqrtAux;
      test::BigIntFromDec(N, NText);
      auto Once = [&](bool UseFiles) {
        Settings.UseGaloisFiles = UseFiles;
        TBigIntTempGuard Guard;
        TRootList Roots;
        BigIntTempGetN(Roots.Items, RootListSize);
        TPrimeDiscRoots JobRec{};
        BigIntSetInt(SqrtAux, 0);
        ClassPolyRoot(Roots, N, SqrtAux, AbsD, 0, 0, JobRec);
      };
      const double On = bench::Seconds([&] { Once(true); }, 1);
      const double Off = bench::Seconds([&] { Once(false); }, 1);
      std::string Shape = std::to_string(K.Entry.InvariantCode) + " ";
      for (int32_t k = 0; k < K.Entry.LevelCount; ++k) Shape += (k ? "," : "") + std::to_string(K.Entry.LevelDegrees[k]);
      std::printf("%8lld %4d %2d %6d %-16s %6d %10.3f %10.3f %8.2f\n", static_cast<long long>(AbsD), K.h,
                  GenusCount(static_cast<uint64_t>(AbsD)), Digits,
                  Shape.c_str(), K.Entry.PrecisionWords - 2, On, Off, Off / On);
      std::fflush(stdout);
    }
  }
  return 0;
}
