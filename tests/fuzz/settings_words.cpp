// The settings words of the shared block on arbitrary values: the settings
// take them, the words are reset, and the choice of the class invariant
// under those settings gives a known invariant for any discriminant.
//
// Input: the six input words, then |D| (below 2^32).
#include <algorithm>

#include "classpoly/class_invariant.h"
#include "curveworker/curve_job.h"
#include "curveworker/shared/shared_block.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kz;

namespace {

// The squarefree kernel of n > 0, by trial division.
int64_t SquarefreeKernel(int64_t n) {
  int64_t k = 1;
  for (int64_t p = 2; p * p <= n; ++p) {
    int e = 0;
    while (n % p == 0) {
      n /= p;
      ++e;
    }
    if (e & 1) k *= p;
  }
  return k * n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::StartUnits();
  static TSharedBlock Block;
  fuzz::TInput In(Data, Size);
  Block.MaxJDegree = In.Get<int64_t>();
  Block.AllowOmegaInvariants = In.Get<int64_t>();
  Block.PrecisionPercent = In.Get<int64_t>();
  Block.UseGaloisFiles = In.Get<int64_t>();
  Block.AuxValue = In.Get<int64_t>();
  Block.AllowDoubleEtaInvariants = In.Get<int64_t>();
  const int64_t Words[6] = {Block.MaxJDegree, Block.AllowOmegaInvariants, Block.PrecisionPercent,
                            Block.UseGaloisFiles, Block.AuxValue, Block.AllowDoubleEtaInvariants};
  const int64_t AbsD = In.Get<uint32_t>();

  SetDefaultSettings();
  SharedBlock = &Block;
  TakeSettingsFromBlock();
  SharedBlock = nullptr;
  KZ_FUZZ_CHECK(Block.MaxJDegree == -1 && Block.AllowOmegaInvariants == 0 &&
                Block.PrecisionPercent == 0 && Block.UseGaloisFiles == 0 && Block.AuxValue == 0 &&
                Block.AllowDoubleEtaInvariants == 0);
  KZ_FUZZ_CHECK(Settings.MaxJDegree == static_cast<int32_t>(Words[0]));
  KZ_FUZZ_CHECK(Settings.AllowOmegaInvariants == (Words[1] != 0));
  KZ_FUZZ_CHECK(Settings.PrecisionPercent ==
                std::clamp(static_cast<int32_t>(Words[2]), MinPrecisionPercent, MaxPrecisionPercent));
  KZ_FUZZ_CHECK(Settings.UseGaloisFiles == (Words[3] != 0));
  KZ_FUZZ_CHECK(Settings.AllowDoubleEtaInvariants == (Words[5] != 0));

  // D = -AbsD must be a discriminant: 3 mod 4, or 4 times 1 or 2 mod 4.
  const bool Disc = AbsD >= 3 && (AbsD % 4 == 3 || (AbsD % 4 == 0 && AbsD % 16 != 0 && (AbsD / 4) % 4 != 3));
  if (!Disc) return 0;
  const int64_t d = SquarefreeKernel(AbsD);
  const ClassInvariantCode Code = ChooseClassInvariant(d, AbsD, Settings.MaxJDegree,
                                                       Settings.AllowOmegaInvariants,
                                                       Settings.AllowDoubleEtaInvariants);
  KZ_FUZZ_CHECK(Code == 0 || Code < 0 || ClassInvariantSizeFactor(Code) > 0);
  return 0;
}
