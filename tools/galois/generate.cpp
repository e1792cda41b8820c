// galois-generate LO HI [DONE]: the verified entries of the Galois data files for
// the fundamental discriminants with LO <= |D| <= HI, one table line each on
// standard output, in increasing |D|; a key left out is reported on standard
// error with the reason. Ranges can be run separately and the outputs
// merged (README.md, Galois data files). Keys that have a line in the table file
// DONE already are skipped (for resuming).
//
// galois-generate --filter TABLE: the lines of TABLE that the current rule of
// which shapes pay keeps (GaloisLineFollowsRule), without building towers.
//
// galois-generate --refine LO HI TABLE [DONE]: the lines of TABLE with
// LO <= |D| <= HI made again by the current generator, each older line serving
// as the hint that skips the precision search up to where it ended.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "classpoly/class_number.h"
#include "classpoly/kz64_bigfloats.h"
#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tools/galois/galois_generate.h"

namespace {

bool ReadTable(const char* Path, std::vector<kz::TGaloisTableLine>& Lines) {
  std::string Error;
  if (kz::ReadGaloisTable(Path, Lines, Error)) return true;
  std::fprintf(stderr, "galois-generate: %s\n", Error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--filter") {
    std::vector<kz::TGaloisTableLine> Lines;
    if (!ReadTable(argv[2], Lines)) return 1;
    kz::BigIntUnitInit();
    kz::GlobalsUnitInit();
    kz::BigFloatUnitInit();
    kz::SetDefaultSettings();
    for (const kz::TGaloisTableLine& L : Lines) {
      std::string Why;
      if (kz::GaloisLineFollowsRule(L, Why))
        std::printf("%s\n", kz::FormatGaloisLine(L).c_str());
      else
        std::fprintf(stderr, "d = %lld: %s\n", static_cast<long long>(L.d), Why.c_str());
    }
    return 0;
  }
  const bool Refine = argc > 1 && std::string(argv[1]) == "--refine";
  if (Refine ? (argc != 5 && argc != 6) : (argc != 3 && argc != 4)) {
    std::fprintf(stderr, "usage: galois-generate LO HI [DONE]\n"
                         "       galois-generate --refine LO HI TABLE [DONE]\n"
                         "       galois-generate --filter TABLE\n");
    return 2;
  }
  char** Args = argv + (Refine ? 1 : 0);
  const int argn = argc - (Refine ? 1 : 0);
  const int64_t Lo = std::atoll(Args[1]), Hi = std::atoll(Args[2]);
  std::map<int64_t, kz::TGaloisTableLine> Hints;
  if (Refine) {
    std::vector<kz::TGaloisTableLine> Lines;
    if (!ReadTable(Args[3], Lines)) return 1;
    for (const kz::TGaloisTableLine& L : Lines) Hints[L.d] = L;
  }
  std::set<int64_t> Done;
  if (argn == (Refine ? 5 : 4)) {
    std::vector<kz::TGaloisTableLine> Lines;
    if (!ReadTable(Args[argn - 1], Lines)) return 1;
    for (const kz::TGaloisTableLine& L : Lines) Done.insert(L.d);
  }
  kz::BigIntUnitInit();
  kz::GlobalsUnitInit();
  kz::BigFloatUnitInit();
  kz::SetDefaultSettings();
  for (int64_t AbsD = Lo < 3 ? 3 : Lo; AbsD <= Hi; ++AbsD) {
    if (kz::GenusCount(static_cast<uint64_t>(AbsD)) == 0) continue;
    const int64_t d = AbsD % 4 == 0 ? AbsD / 4 : AbsD;
    if (Done.count(d) != 0) continue;
    const auto Hint = Hints.find(d);
    if (Refine && Hint == Hints.end()) continue;
    kz::TGaloisTableLine Line;
    std::string Why, Tower;
    if (!kz::GenerateGaloisEntry(d, Line, Why, Refine ? &Hint->second : nullptr, &Tower)) {
      if (Why != "outside the ranges")
        std::fprintf(stderr, "|D| = %lld: %s\n", static_cast<long long>(AbsD), Why.c_str());
      continue;
    }
    if (!kz::VerifyGaloisEntry(Line, static_cast<uint64_t>(d), Why, nullptr, nullptr, &Tower)) {
      std::fprintf(stderr, "|D| = %lld: left out, verification failed: %s\n",
                   static_cast<long long>(AbsD), Why.c_str());
      continue;
    }
    std::printf("%s\n", kz::FormatGaloisLine(Line).c_str());
    std::fflush(stdout);
  }
  return 0;
}
