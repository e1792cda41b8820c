// The reader of the Galois-tower data files on arbitrary file contents: an
// entry comes back with its fields in range and a shape that fits h, or the
// key is absent (or its entry passed over), or the read ends with
// (19, 111, step).
//
// Input: the kernel d and the class number h (int32 each, any value), then
// the contents of the file that holds h (of file 1 when h names none).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "classpoly/galois_files.h"
#include "tests/fuzz/fuzz_support.h"

using namespace kz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::StartUnits();
  // The files live in a folder of their own in TMPDIR, standing in for
  // ExeDir; it goes when the process exits.
  static const std::string Dir = [] {
    const char* Tmp = std::getenv("TMPDIR");
    static std::string Made = std::string(Tmp != nullptr && *Tmp != '\0' ? Tmp : "/tmp") + "/kz-fuzz-galois-XXXXXX";
    KZ_FUZZ_CHECK(mkdtemp(Made.data()) != nullptr);
    std::atexit([] {
      std::error_code Ec;
      std::filesystem::remove_all(Made, Ec);
    });
    return Made + "/";
  }();
  ExeDir = Dir;
  fuzz::TInput In(Data, Size);
  const int64_t d = In.Get<int32_t>();
  const int32_t h = In.Get<int32_t>();
  const int32_t k = GaloisFileNumber(h);
  const std::string Path = Dir + GaloisFileName(k >= 1 && k <= GaloisFileCount ? k : 1);
  FILE* F = std::fopen(Path.c_str(), "wb");
  KZ_FUZZ_CHECK(F != nullptr);
  KZ_FUZZ_CHECK(std::fwrite(In.Rest(), 1, In.RestSize(), F) == In.RestSize());
  KZ_FUZZ_CHECK(std::fclose(F) == 0);

  TGaloisEntry Entry{};
  ErrModule = ErrCode = ErrCheck = 0;
  try {
    if (ReadGaloisEntry(Entry, d, h)) {
      KZ_FUZZ_CHECK(Entry.LevelCount >= 2 && Entry.LevelCount <= GaloisMaxLevels);
      KZ_FUZZ_CHECK(GaloisShapeOk(Entry, h));
      KZ_FUZZ_CHECK(Entry.PrecisionWords >= 2);
    }
  } catch (const EKZ&) {
    KZ_FUZZ_CHECK(fuzz::TripleIs(ModClassPoly, 111));
    KZ_FUZZ_CHECK(ErrCheck >= 1 && ErrCheck <= 10);
  }
  std::remove(Path.c_str());
  return 0;
}
