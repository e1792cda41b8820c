// The general job's class-polynomial stage (ClassPolyRoot: invariant, class
// polynomial or Galois tower, root modulo N, j candidates) on the same D and
// N with UseGaloisFiles off and on (the tower where the curve worker's cost
// rule takes it, GaloisTowerPaysFor), and the tower's build and descent
// whatever the rule says, over a seeded random sample of the shipped table
// spread over the class numbers and |D| (every level count included), at N
// of 100, 300 and 1,000 digits (made by PARI/GP). Prints the seconds of
// each (the best of three interleaved rounds at 100 digits, of two at 300,
// one run at 1,000; the root finder's random draws seeded alike for the
// three runs of a round), the tower's float stage alone, the rule's choice and
// the ratios off/tower and off/on (above 1: faster than the general route),
// then per size the worst and the median of each.
//
//   build/bench/bench_galois [--digits=100,300,1000] [--rounds=R] [--pair] [--cpu] [keys [seed [|D| ...]]]
//
// Given discriminants, the keys are those (each must have a table line).
// --rounds=R takes the best of R rounds at every size; --pair times only
// the tower and the files off (the rule's choice is printed, its run left
// out: it repeats one of the two, so off/on is reported as off/tower where
// the rule takes the tower and 1 where it declines), for the break-even of
// costly keys; --cpu times in CPU seconds of the process in place of wall
// seconds (steadier on a loaded machine).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "bench/bench_timing.h"
#include "classpoly/class_number.h"
#include "classpoly/class_poly_root.h"
#include "arith/bigint_addsub.h"
#include "classpoly/galois_band.h"
#include "classpoly/galois_pays.h"
#include "classpoly/galois_tower.h"
#include "classpoly/galois_values.h"
#include "classpoly/kz64_bigfloats.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"
#include "tools/galois/galois_table.h"

using namespace kz;

namespace {

// Count keys: the table sorted by h cut into Count strata of equal size, one
// key drawn from each; every level count above two gets at least two keys
// (in place of draws from the largest strata of two-level keys).
std::vector<TGaloisTableLine> SampleKeys(std::vector<TGaloisTableLine> Lines, int32_t Count, uint64_t Seed) {
  std::mt19937_64 Rng(Seed);
  std::map<int32_t, std::vector<TGaloisTableLine>> Deep;
  for (const TGaloisTableLine& L : Lines)
    if (L.Entry.LevelCount > 2) Deep[L.Entry.LevelCount].push_back(L);
  std::vector<TGaloisTableLine> Keys;
  for (auto& [Levels, List] : Deep)
    for (int32_t i = 0; i < 2 && !List.empty(); ++i) Keys.push_back(List[Rng() % List.size()]);
  std::stable_sort(Lines.begin(), Lines.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  const int32_t Rest = Count - static_cast<int32_t>(Keys.size());
  for (int32_t i = 0; i < Rest && !Lines.empty(); ++i) {
    const size_t Lo = Lines.size() * static_cast<size_t>(i) / static_cast<size_t>(Rest);
    const size_t Hi = Lines.size() * static_cast<size_t>(i + 1) / static_cast<size_t>(Rest);
    Keys.push_back(Lines[Lo + Rng() % std::max<size_t>(Hi - Lo, 1)]);
  }
  std::sort(Keys.begin(), Keys.end(), [](const auto& a, const auto& b) { return a.h < b.h; });
  return Keys;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> Sizes = {100, 300, 1000};
  int32_t Rounds = 0;  // 0: 3, 2 and 1 by size
  bool Pair = false, Cpu = false;
  for (; argc > 1 && std::string(argv[1]).rfind("--", 0) == 0; --argc, ++argv) {
    const std::string Option = argv[1];
    if (Option.rfind("--digits=", 0) == 0) {
      Sizes.clear();
      for (const char* p = argv[1] + 9; *p != 0;) {
        char* End = nullptr;
        Sizes.push_back(static_cast<int32_t>(std::strtol(p, &End, 10)));
        p = *End == ',' ? End + 1 : End;
        if (End == p && *p != 0) break;
      }
    } else if (Option.rfind("--rounds=", 0) == 0) {
      Rounds = std::max(1, std::atoi(argv[1] + 9));
    } else if (Option == "--pair") {
      Pair = true;
    } else if (Option == "--cpu") {
      Cpu = true;
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[1]);
      return 2;
    }
  }
  const int32_t Count = argc > 1 ? std::atoi(argv[1]) : 50;
  const uint64_t Seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261216;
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
  std::vector<TGaloisTableLine> Keys;
  for (int32_t a = 3; a < argc; ++a) {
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
  if (Keys.empty()) Keys = SampleKeys(Lines, Count, Seed);

  auto Time = [&](const auto& Run) { return Cpu ? bench::CpuSeconds(Run, 1) : bench::Seconds(Run, 1); };
  // The tower's float stage (values and levels at the entry's precision)
  // does not depend on N: it is timed once per key.
  auto Build = [](TGaloisRec& Rec, const TGaloisTableLine& K) {
    Rec.InvariantCode = K.Entry.InvariantCode;
    Rec.Basis = K.Entry.Basis;
    GaloisTowerBuild(Rec, K.d, K.Entry, K.Entry.PrecisionWords, [&](PBigComplex* V, int32_t n) {
      GaloisValues(V, K.d, n, K.Entry.InvariantCode, K.Entry.Basis);
    });
  };
  std::map<int64_t, double> TowerSeconds;
  for (const TGaloisTableLine& K : Keys) {
    TGaloisRec Rec{};
    TGaloisRecGuard Guard(Rec);
    TowerSeconds[K.d] = Time([&] { Build(Rec, K); });
  }
  std::printf("%8s %4s %2s %6s %-22s %4s %6s %7s %8s %8s %8s %8s %7s %7s\n", "|D|", "h", "f", "digits",
              "code degrees", "w", "height", "float s", "tower s", "off s", "on s", "uses", "off/tw", "off/on");
  for (const int32_t Digits : Sizes) {
    std::vector<double> Ratios, TowerRatios;
    for (const TGaloisTableLine& K : Keys) {
      const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(K.d)));
      const int32_t f = GenusCount(static_cast<uint64_t>(AbsD));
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
        bool TowerTaken = false;
        ClassPolyRoot(Roots, N, SqrtAux, AbsD, 0, 0, JobRec, TowerTaken);
      };
      // The tower whatever the rule says: its build and descent.
      auto Tower = [&] {
        TGaloisRec Rec{};
        TGaloisRecGuard Guard(Rec);
        Build(Rec, K);
        TZPolyHolder P;
        BigIntSetInt(SqrtAux, 0);
        GaloisTowerDescend(Rec, P, K.d, N, SqrtAux);
      };
      const int32_t Height = GaloisHeightBits(K.d, K.h, K.Entry.InvariantCode);
      const bool Uses = GaloisTowerPaysFor(K.Entry, K.h, f, Height, BigIntBitLength(N));
      // The best of a few interleaved rounds (one at 1,000 digits and
      // more): the machine may be loaded. The job with the files on runs
      // the tower or the general route, as the rule says. The root finder
      // draws its shifts at random; within a round the three runs start
      // from one seed, so that a declined tower repeats the general route's
      // work draw for draw and only the rounds differ in their luck.
      double On = 1e300, Off = 1e300, Forced = 1e300;
      const int32_t RoundCount = Rounds > 0 ? Rounds : Digits <= 100 ? 3 : Digits <= 300 ? 2 : 1;
      for (int32_t r = 0; r < RoundCount; ++r) {
        const uint64_t RoundSeed = Seed + static_cast<uint64_t>(r);
        auto Seeded = [&](const auto& Run) {
          RandomSeed(RoundSeed);
          return Time(Run);
        };
        Forced = std::min(Forced, Seeded(Tower));
        Off = std::min(Off, Seeded([&] { Once(false); }));
        if (!Pair) On = std::min(On, Seeded([&] { Once(true); }));
      }
      std::string Shape = std::to_string(K.Entry.InvariantCode) + " ";
      for (int32_t k = 0; k < K.Entry.LevelCount; ++k) Shape += (k ? "," : "") + std::to_string(K.Entry.LevelDegrees[k]);
      std::printf("%8lld %4d %2d %6d %-22s %4d %6d %7.3f %8.3f %8.3f %8.3f %8s %7.2f %7.2f\n",
                  static_cast<long long>(AbsD), K.h, f, Digits, Shape.c_str(), K.Entry.PrecisionWords - 2, Height,
                  TowerSeconds[K.d], Forced, Off, Pair ? 0.0 : On, Uses ? "tower" : "general", Off / Forced,
                  Pair ? 0.0 : Off / On);
      std::fflush(stdout);
      Ratios.push_back(Pair ? (Uses ? Off / Forced : 1.0) : Off / On);
      TowerRatios.push_back(Off / Forced);
    }
    std::printf("%d digits: %zu keys; the tower always: worst off/tower %.2f, median %.2f; as the rule "
                "chooses: worst off/on %.2f, median %.2f\n",
                Digits, Ratios.size(), *std::min_element(TowerRatios.begin(), TowerRatios.end()),
                Median(TowerRatios), *std::min_element(Ratios.begin(), Ratios.end()), Median(Ratios));
    std::fflush(stdout);
  }
  return 0;
}
