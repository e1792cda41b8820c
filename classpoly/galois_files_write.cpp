// Writing entries and whole Galois data files (used by the build's
// converter, the generator and the tests; the workers never write).
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "classpoly/galois_files.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Raised with ModClassPoly: subcode 1 for an entry field out of the format's ranges, subcode 2 for
// a bad key order or a file too large for 32-bit offsets.
constexpr int32_t ErrGaloisWrite = 114;
// Key of the closing sentinel slot, so item keys must stay below it.
constexpr int32_t LastSentinelKey = 0x7FFFFFFF;

// Out must already be sized to hold bytes At..At+3; the callers pre-size the header before filling
// it.
void PutInt32(std::vector<uint8_t>& Out, size_t At, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  std::memcpy(Out.data() + At, &u, 4);
}

}  // namespace

std::vector<uint8_t> GaloisEntryBytes(const TGaloisEntry& E, bool Wide) {
  // w is stored rather than the precision itself, e.g. PrecisionWords 10 gives w 8; PrecisionWords
  // below 2 makes w negative and is refused.
  const int32_t k = E.Basis.Count, L = E.LevelCount, w = E.PrecisionWords - 2;
  auto Bad = []() { RaiseError(ModClassPoly, ErrGaloisWrite, 1); };
  if (k < 1 || k > GaloisMaxGenerators || L < 1 || L > GaloisMaxLevels || w < 0 || w > 0xFFFF ||
      E.InvariantCode < -128 || E.InvariantCode > 127)
    Bad();
  for (int32_t i = 0; i < k; ++i) {
    // A single order or generator above 255 (say 300) switches every order and generator of the
    // entry to two bytes.
    for (const int32_t v : {E.Basis.Orders[i], E.Basis.Generators[i]}) {
      if (v < 0 || v > 0xFFFF) Bad();
      if (v > 0xFF) Wide = true;
    }
  }
  for (int32_t i = 0; i < L; ++i)
    if (E.LevelDegrees[i] < 0 || E.LevelDegrees[i] > 0xFF) Bad();
  for (int32_t i = 0; i + 1 < L; ++i)
    if (E.CoefIndexes[i] < 0 || E.CoefIndexes[i] > 0xFF) Bad();

  std::vector<uint8_t> Out;
  // The code goes in as its low byte in two's complement, e.g. -12 becomes 0xF4, which the range
  // check above keeps lossless.
  Out.push_back(static_cast<uint8_t>(E.InvariantCode & 0xFF));
  Out.push_back(static_cast<uint8_t>((Wide ? 0x80 : 0) | k));
  // Wide items go high byte first, so 300 becomes 0x01 0x2C.
  auto Item = [&](int32_t v) {
    if (Wide) Out.push_back(static_cast<uint8_t>(v >> 8));
    Out.push_back(static_cast<uint8_t>(v & 0xFF));
  };
  for (int32_t i = 0; i < k; ++i) Item(E.Basis.Orders[i]);
  for (int32_t i = 0; i < k; ++i) Item(E.Basis.Generators[i]);
  Out.push_back(static_cast<uint8_t>(L));
  for (int32_t i = 0; i < L; ++i) Out.push_back(static_cast<uint8_t>(E.LevelDegrees[i]));
  for (int32_t i = 0; i + 1 < L; ++i) Out.push_back(static_cast<uint8_t>(E.CoefIndexes[i]));
  // w is written big-endian, unlike the file header's integers.
  Out.push_back(static_cast<uint8_t>(w >> 8));
  Out.push_back(static_cast<uint8_t>(w & 0xFF));
  return Out;
}

std::vector<uint8_t> GaloisFileImage(const std::vector<TGaloisFileItem>& Items) {
  // The items plus the two sentinel slots.
  const size_t n = Items.size() + 2;
  // A 12-byte header plus 4n bytes of keys and 4n bytes of offsets; 3 items give n = 5 and 52
  // bytes before the first entry.
  size_t Size = 12 + 8 * n;
  for (size_t i = 0; i < Items.size(); ++i) {
    const int32_t Key = Items[i].Key;
    if (Key < 1 || Key >= LastSentinelKey || (i > 0 && Key <= Items[i - 1].Key))
      RaiseError(ModClassPoly, ErrGaloisWrite, 2);
    Size += Items[i].Bytes.size();
  }
  // Offsets are stored as int32, so the whole image must stay below 2^31 bytes.
  if (Size > 0x7FFFFFFF) RaiseError(ModClassPoly, ErrGaloisWrite, 2);
  std::vector<uint8_t> Out(12 + 8 * n);
  std::memcpy(Out.data(), &DataFileMagic, 8);
  PutInt32(Out, 8, static_cast<int32_t>(n));
  const size_t Keys = 12, Offsets = 12 + 4 * n;
  // Slot 0: key 0 with an empty entry; slot n - 1 closes the last entry.
  PutInt32(Out, Keys, 0);
  // Slot 1 gets the same offset, so the sentinel's entry is empty.
  PutInt32(Out, Offsets, static_cast<int32_t>(Out.size()));
  for (size_t i = 0; i < Items.size(); ++i) {
    PutInt32(Out, Keys + 4 * (i + 1), Items[i].Key);
    // Each entry starts where the image ends before its bytes are appended.
    PutInt32(Out, Offsets + 4 * (i + 1), static_cast<int32_t>(Out.size()));
    Out.insert(Out.end(), Items[i].Bytes.begin(), Items[i].Bytes.end());
  }
  PutInt32(Out, Keys + 4 * (n - 1), LastSentinelKey);
  // The sentinel's offset is the image end, which gives the last item its length.
  PutInt32(Out, Offsets + 4 * (n - 1), static_cast<int32_t>(Out.size()));
  return Out;
}

bool WriteFileBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) return false;
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t r = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    // A failed or zero-byte write stops the loop, and Done then falls short of the size, so false
    // is returned.
    if (r <= 0) break;
    Done += static_cast<size_t>(r);
  }
  return ::close(Fd) == 0 && Done == Bytes.size();
}

}  // namespace kz
