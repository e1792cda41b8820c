// The data files of the Galois-tower method: per discriminant kernel d, the
// class invariant, a basis of the class group, the degrees of the tower's
// levels, the coefficient that generates each level and the working
// precision. The workers only read them (ReadGaloisEntry); the writer below
// serves the build's converter, the generator and the tests.
//
// File k = 1..21 holds the class numbers h = 24k - 23 .. 24k and is named
// ExeDir + "kezlo.xNN" (NN = k in two digits). Layout, little-endian:
//   0        uint64   DataFileMagic
//   8        int32    n, the number of key slots (at least 2)
//   12       n int32  keys, ascending; slot 0 and slot n-1 are sentinels
//   12 + 4n  n int32  offsets: entry i occupies [offset i, offset i+1)
//   ...               entries of 1..128 bytes
// Entry bytes: code (signed); wide flag (bit 7) | k (1..4); k orders and k
// generator indexes (one byte each, two bytes high first when wide); L
// (1..6); L level degrees; L - 1 coefficient indexes; w, big-endian 16-bit,
// the working precision minus two in 64-bit words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "classpoly/kz64_quadforms.h"

namespace kz {

constexpr uint64_t DataFileMagic = 0x2106195604000001ULL;
constexpr int32_t GaloisFileCount = 21;
constexpr int32_t GaloisClassesPerFile = 24;
constexpr int32_t GaloisMaxEntryBytes = 128;
constexpr int32_t GaloisMaxLevels = 6;
constexpr int32_t GaloisMaxGenerators = 4;

// A decoded entry; unused trailing slots are 0.
struct TGaloisEntry {
  int32_t LevelDegrees[GaloisMaxLevels];   // d1 .. d6
  int32_t CoefIndexes[GaloisMaxLevels - 1];  // e2 .. e6
  TClassGroupBasis Basis;
  int64_t Key;
  int32_t LevelCount;
  int32_t PrecisionWords;  // w + 2, scaled by PrecisionPercent above 100
  int32_t InvariantCode;
};

// File number of class number h: (h + 23) div 24, at most 22 (beyond the
// last file).
int32_t GaloisFileNumber(int32_t h);
// "kezlo.x01" .. "kezlo.x21" for k = 1..21.
std::string GaloisFileName(int32_t k);

// Whether the level degrees and coefficient indexes fit h and the basis:
// 2 <= L <= 6, every dk >= 2, 0 <= ek < dk, d1...dL = h (in 64 bits), and
// the degrees, taken from the top level down, refine the orders n1, n2, ...
// from the first one (so that each level's class set is a subgroup in the
// basis numbering). The one shape check of an entry: the reader passes over
// an entry that fails it, and the converter of the text table refuses it.
// The basis itself is checked by QuadFormsGroupOrder when the tower is built.
bool GaloisShapeOk(const TGaloisEntry& E, int32_t h);

// True with Entry filled when the file of h has an entry for d with an
// acceptable code; false when the key is absent, the code is a two-prime
// code while AllowDoubleEtaInvariants is off, or the entry fails
// GaloisShapeOk for h (it builds no tower; the general route runs as for an
// absent key). Raises (19, 111, s):
//   1 h beyond the last file; 2 the file cannot be opened or is no regular
//   file (a FIFO or a device is never waited on);
//   3 short header or wrong signature;
//   4 a slot count below 2 or one whose key and offset arrays do not fit in
//     the file, or no room for the keys;
//   5, 6 short read of the keys, of the offsets; 7 the seek to the entry;
//   8 an entry length outside 1..128;
//   9 short read of the entry;
//   10 a generator count outside 1..4, a level count outside 1..6, or an
//      entry shorter than the fields it declares.
// The file is closed on every path.
bool ReadGaloisEntry(TGaloisEntry& Entry, int64_t d, int32_t h);

// ---- Writing (build converter, generator, tests) ----------------------

// The bytes of one entry, w = PrecisionWords - 2 (0..65535). Wide encoding
// when Wide is set or an order or index exceeds 255. Fields out of the
// format's ranges raise (19, 114, 1).
std::vector<uint8_t> GaloisEntryBytes(const TGaloisEntry& Entry, bool Wide = false);

// One key with its encoded entry.
struct TGaloisFileItem {
  int32_t Key;
  std::vector<uint8_t> Bytes;
};

// The image of one file: the items in ascending key order (keys strictly
// increasing and between 1 and 2^31 - 2, else (19, 114, 2)) between the two
// sentinel slots, key 0 with an empty entry first and key 2^31 - 1 last.
std::vector<uint8_t> GaloisFileImage(const std::vector<TGaloisFileItem>& Items);

// Writes Bytes to Path; false when it could not.
bool WriteFileBytes(const std::string& Path, const std::vector<uint8_t>& Bytes);

}  // namespace kz
