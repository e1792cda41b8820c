// galois-generate LO HI [DONE]: the verified entries of the Galois data files for
// the fundamental discriminants with LO <= |D| <= HI, one table line each on
// standard output, in increasing |D|; a key left out is reported on standard
// error with the reason. Ranges can be run separately and the outputs
// merged (README.md, Galois data files). Keys that have a line in the table file
// DONE already are skipped (for resuming).
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "classpoly/class_number.h"
#include "classpoly/kz64_bigfloats.h"
#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tools/galois/galois_generate.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: galois-generate LO HI [DONE]\n");
    return 2;
  }
  const int64_t Lo = std::atoll(argv[1]), Hi = std::atoll(argv[2]);
  std::set<int64_t> Done;
  if (argc == 4) {
    std::vector<kz::TGaloisTableLine> Lines;
    std::string Error;
    if (!kz::ReadGaloisTable(argv[3], Lines, Error)) {
      std::fprintf(stderr, "galois-generate: %s\n", Error.c_str());
      return 1;
    }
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
    kz::TGaloisTableLine Line;
    std::string Why;
    if (!kz::GenerateGaloisEntry(d, Line, Why)) {
      if (Why != "outside the ranges")
        std::fprintf(stderr, "|D| = %lld: %s\n", static_cast<long long>(AbsD), Why.c_str());
      continue;
    }
    if (!kz::VerifyGaloisEntry(Line, static_cast<uint64_t>(d), Why)) {
      std::fprintf(stderr, "|D| = %lld: left out, verification failed: %s\n",
                   static_cast<long long>(AbsD), Why.c_str());
      continue;
    }
    std::printf("%s\n", kz::FormatGaloisLine(Line).c_str());
    std::fflush(stdout);
  }
  return 0;
}
