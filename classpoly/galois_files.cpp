// Reading one entry of the Galois data files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "classpoly/class_invariant.h"
#include "classpoly/galois_files.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

constexpr int32_t ErrGaloisFile = 111;

// Closes the descriptor on every path.
struct TFileGuard {
  int Fd = -1;
  ~TFileGuard() {
    if (Fd >= 0) ::close(Fd);
  }
};

// The whole of Count bytes, or false.
bool ReadFull(int Fd, void* Buffer, size_t Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    const ssize_t r = ::read(Fd, p, Count);
    if (r <= 0) return false;
    p += r;
    Count -= static_cast<size_t>(r);
  }
  return true;
}

int32_t LoadInt32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

// Decodes an entry of Length bytes; false on a count out of range or a field
// beyond the entry's end.
bool DecodeEntry(TGaloisEntry& E, const uint8_t* Bytes, int32_t Length) {
  int32_t Pos = 2;
  auto Byte = [&](int32_t& Out) {
    if (Pos >= Length) return false;
    Out = Bytes[Pos++];
    return true;
  };
  const bool Wide = (Bytes[1] & 0x80) != 0;
  const int32_t k = Bytes[1] & 0x7F;
  if (k < 1 || k > GaloisMaxGenerators) return false;
  auto Item = [&](int32_t& Out) {
    int32_t Hi = 0, Lo = 0;
    if (!Wide) return Byte(Out);
    if (!Byte(Hi) || !Byte(Lo)) return false;
    Out = (Hi << 8) | Lo;
    return true;
  };
  for (int32_t i = 0; i < k; ++i)
    if (!Item(E.Basis.Orders[i])) return false;
  for (int32_t i = 0; i < k; ++i)
    if (!Item(E.Basis.Generators[i])) return false;
  E.Basis.Count = k;
  int32_t L = 0;
  if (!Byte(L) || L < 1 || L > GaloisMaxLevels) return false;
  E.LevelCount = L;
  for (int32_t i = 0; i < L; ++i)
    if (!Byte(E.LevelDegrees[i])) return false;
  for (int32_t i = 0; i + 1 < L; ++i)
    if (!Byte(E.CoefIndexes[i])) return false;
  int32_t WHi = 0, WLo = 0;
  if (!Byte(WHi) || !Byte(WLo)) return false;
  E.PrecisionWords = ((WHi << 8) | WLo) + 2;
  return true;
}

}  // namespace

bool GaloisShapeOk(const TGaloisEntry& E, int32_t h) {
  const int32_t L = E.LevelCount;
  if (L < 2 || L > GaloisMaxLevels || h < 1) return false;
  int64_t Product = 1;
  for (int32_t k = 0; k < L; ++k) {
    const int32_t dk = E.LevelDegrees[k];
    if (dk < 2) return false;
    Product *= dk;
    if (Product > h) return false;
    if (k >= 1 && (E.CoefIndexes[k - 1] < 0 || E.CoefIndexes[k - 1] >= dk)) return false;
  }
  if (Product != h) return false;
  const int32_t Count = E.Basis.Count;
  if (Count < 1 || Count > GaloisMaxGenerators) return false;
  // Consume the orders from the most significant one with the degrees from
  // the top level down: a degree divides the current order, or is a multiple
  // of it and continues on the next order.
  int32_t i = 0;
  int64_t r = E.Basis.Orders[0];
  for (int32_t k = L - 1; k >= 0; --k) {
    int64_t dk = E.LevelDegrees[k];
    while (dk > 1) {
      if (i >= Count || r < 1) return false;
      if (r % dk == 0) {
        r /= dk;
        dk = 1;
      } else if (dk % r == 0) {
        dk /= r;
        r = 1;
      } else {
        return false;
      }
      if (r == 1 && ++i < Count) r = E.Basis.Orders[i];
    }
  }
  return i == Count;
}

// In 64 bits: no h wraps around into a file's range.
int32_t GaloisFileNumber(int32_t h) {
  const int64_t k = (static_cast<int64_t>(h) + GaloisClassesPerFile - 1) / GaloisClassesPerFile;
  return static_cast<int32_t>(std::min<int64_t>(k, GaloisFileCount + 1));
}

std::string GaloisFileName(int32_t k) {
  const char Ext[] = {'.', 'x', static_cast<char>('0' + k / 10 % 10), static_cast<char>('0' + k % 10),
                      0};
  return std::string("kezlo") + Ext;
}

bool ReadGaloisEntry(TGaloisEntry& Entry, int64_t d, int32_t h) {
  const int32_t k = GaloisFileNumber(h);
  if (k > GaloisFileCount) RaiseError(ModClassPoly, ErrGaloisFile, 1);
  std::memset(&Entry, 0, sizeof Entry);
  TFileGuard File;
  // A file number below 1 names no file and fails to open like a missing
  // one; so does a FIFO or a device in place of the file.
  if (k >= 1) File.Fd = OpenRegularFile(ExeDir + GaloisFileName(k), O_RDONLY | O_CLOEXEC);
  if (File.Fd < 0) RaiseError(ModClassPoly, ErrGaloisFile, 2);

  int32_t Step = 3;
  auto Fail = [&]() { RaiseError(ModClassPoly, ErrGaloisFile, Step); };
  try {
    uint64_t Magic = 0;
    if (!ReadFull(File.Fd, &Magic, 8) || Magic != DataFileMagic) Fail();

    Step = 4;
    uint8_t CountBytes[4];
    if (!ReadFull(File.Fd, CountBytes, 4)) Fail();
    const int64_t n = LoadInt32(CountBytes);
    struct stat St;
    if (::fstat(File.Fd, &St) != 0) Fail();
    // Both arrays must lie inside the file: this bounds every read below and
    // the buffer by the file's size.
    if (n < 2 || 12 + 8 * n > static_cast<int64_t>(St.st_size)) Fail();
    std::vector<uint8_t> Table(static_cast<size_t>(4 * n));

    Step = 5;
    if (!ReadFull(File.Fd, Table.data(), Table.size())) Fail();
    auto Slot = [&](int64_t i) { return LoadInt32(Table.data() + 4 * i); };
    int64_t Lo = 1, Hi = n - 2, PrevMid = -1, Found = -1;
    while (Lo <= Hi) {
      const int64_t Mid = (Lo + Hi) >> 1;
      if (Mid == PrevMid) break;
      PrevMid = Mid;
      const int64_t Key = Slot(Mid);
      if (d < Key) {
        Hi = Mid - 1;
      } else if (d > Key) {
        Lo = Mid + 1;
      } else {
        Found = Mid;
        break;
      }
    }
    if (Found < 0) return false;

    Step = 6;
    if (!ReadFull(File.Fd, Table.data(), Table.size())) Fail();

    Step = 7;
    const int64_t Offset = Slot(Found);
    if (Offset < 0 || ::lseek(File.Fd, static_cast<off_t>(Offset), SEEK_SET) != Offset) Fail();

    Step = 8;
    const int64_t Length = static_cast<int64_t>(Slot(Found + 1)) - Offset;
    if (Length < 1 || Length > GaloisMaxEntryBytes) Fail();

    Step = 9;
    uint8_t Bytes[GaloisMaxEntryBytes] = {};
    if (!ReadFull(File.Fd, Bytes, static_cast<size_t>(Length))) Fail();

    Step = 10;
    Entry.Key = d;
    Entry.InvariantCode = static_cast<int8_t>(Bytes[0]);
    if (!Settings.AllowDoubleEtaInvariants && IsTwoPrimeInvariant(Entry.InvariantCode))
      return false;
    if (Length < 2 || !DecodeEntry(Entry, Bytes, static_cast<int32_t>(Length))) Fail();
    // An entry that does not fit h and its basis builds no tower: the key
    // is passed over like an absent one.
    if (!GaloisShapeOk(Entry, h)) return false;
    if (Settings.PrecisionPercent > 100) {
      const long double Scaled =
          static_cast<long double>(Settings.PrecisionPercent) * 0.01L * (Entry.PrecisionWords);
      Entry.PrecisionWords = static_cast<int32_t>(Scaled);
    }
    return true;
  } catch (const EKZ&) {
    throw;
  } catch (const std::bad_alloc&) {
    Fail();
  }
  return false;
}

}  // namespace kz
