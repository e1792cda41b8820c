// A temporary directory that stands in for the executable's directory, with
// Galois data files written by the project's writer.
#pragma once
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "classpoly/galois_files.h"
#include "classpoly/galois_tower.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

namespace kz::test {

class TGaloisDir {
 public:
  TGaloisDir() : SavedExeDir(ExeDir), SavedSettings(Settings) {
    char Template[] = "/tmp/kz-galois-XXXXXX";
    Path = mkdtemp(Template);
    Path += '/';
    ExeDir = Path;
  }
  ~TGaloisDir() {
    ExeDir = SavedExeDir;
    Settings = SavedSettings;
    std::filesystem::remove_all(Path);
  }
  TGaloisDir(const TGaloisDir&) = delete;
  TGaloisDir& operator=(const TGaloisDir&) = delete;

  // File k := Bytes.
  void Write(int32_t k, const std::vector<uint8_t>& Bytes) const {
    WriteFileBytes(Path + GaloisFileName(k), Bytes);
  }
  void Remove(int32_t k) const { std::filesystem::remove(Path + GaloisFileName(k)); }

  std::string Path;

 private:
  std::string SavedExeDir;
  TSettings SavedSettings;
};

// Open descriptors of the process, to show that no file stays open.
inline int32_t OpenFileCount() {
  int32_t n = 0;
  for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// An entry from its fields (PrecisionWords = w + 2).
inline TGaloisEntry MakeEntry(int32_t Code, std::vector<int32_t> Orders,
                              std::vector<int32_t> Generators, std::vector<int32_t> Degrees,
                              std::vector<int32_t> Coefs, int32_t w) {
  TGaloisEntry E{};
  E.InvariantCode = Code;
  E.Basis.Count = static_cast<int32_t>(Orders.size());
  for (size_t i = 0; i < Orders.size(); ++i) {
    E.Basis.Orders[i] = Orders[i];
    E.Basis.Generators[i] = Generators[i];
  }
  E.LevelCount = static_cast<int32_t>(Degrees.size());
  for (size_t i = 0; i < Degrees.size(); ++i) E.LevelDegrees[i] = Degrees[i];
  for (size_t i = 0; i < Coefs.size(); ++i) E.CoefIndexes[i] = Coefs[i];
  E.PrecisionWords = w + 2;
  return E;
}

// A tower's integers as GP prints them in the tests: the base polynomial,
// then per level and coefficient the denominator and the polynomial, each
// polynomial as [c0,c1,...].
inline std::string PolyText(PZPoly P) {
  std::string S = "[";
  for (int32_t k = 0; k <= P->Degree; ++k) S += (k ? "," : "") + BigIntToDec(P->Coefs[k]);
  return S + "]";
}
inline std::string TowerText(TGaloisRec& Rec) {
  std::string S = PolyText(Rec.BasePoly) + "\n";
  for (int32_t k = 2; k <= Rec.LevelCount; ++k)
    for (size_t l = 0; l < Rec.LevelPolys[k - 2].size(); ++l)
      S += BigIntToDec(Rec.LevelDenoms[k - 2][l]) + " " + PolyText(Rec.LevelPolys[k - 2][l]) + "\n";
  S.pop_back();
  return S;
}

}  // namespace kz::test
