// Text table of the Galois data files: parsing, formatting, conversion and
// the structural checks.
#include "tools/galois/galois_table.h"

#include <cmath>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "classpoly/class_invariant.h"
#include "classpoly/class_number.h"
#include "classpoly/galois_tower.h"
#include "classpoly/kz64_quadforms.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Parses a comma-separated list of integers. The field "-" is the empty list and succeeds; any
// other field must give at least one item. Every item must be read to its end by stoll, so "3x"
// fails (Used 1 against size 2), and an empty item between commas, as in "1,,2", fails too.
bool ParseList(const std::string& Field, std::vector<int64_t>& Out) {
  Out.clear();
  if (Field == "-") return true;
  std::stringstream S(Field);
  std::string Item;
  while (std::getline(S, Item, ',')) {
    if (Item.empty()) return false;
    size_t Used = 0;
    try {
      Out.push_back(std::stoll(Item, &Used));
    } catch (...) {
      return false;
    }
    if (Used != Item.size()) return false;
  }
  return !Out.empty();
}

// Writes what ParseList reads back. A count of zero or less gives "-", so a one-level entry, with
// LevelCount - 1 = 0 coefficient indexes, round-trips as an empty list.
std::string FormatList(const int32_t* Items, int32_t Count) {
  if (Count <= 0) return "-";
  std::string S;
  for (int32_t i = 0; i < Count; ++i) {
    if (i > 0) S += ',';
    S += std::to_string(Items[i]);
  }
  return S;
}

bool InInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

// The invariant code the table uses for d. Both generation and GaloisLineStructureOk require an
// entry's code to equal it.
ClassInvariantCode GaloisTableCode(int64_t d) {
  const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
  return ChooseClassInvariant(d, AbsD, 3, false, true);
}

// Reads eight whitespace-separated fields: d, h, code, orders, generators, level degrees,
// coefficient indexes and precision. Error is set with the first reason found.
bool ParseGaloisLine(const std::string& Text, TGaloisTableLine& Line, std::string& Error) {
  std::stringstream S(Text);
  std::string F[8], Extra;
  for (std::string& f : F)
    if (!(S >> f)) {
      Error = "fewer than 8 fields";
      return false;
    }
  if (S >> Extra) {
    Error = "more than 8 fields";
    return false;
  }
  std::vector<int64_t> d, h, Code, Orders, Gens, Degrees, Coefs, w;
  // d, h, code and precision must each be one value. The orders, generators and degrees may be "-"
  // here, but the length check below refuses them when empty.
  if (!ParseList(F[0], d) || d.size() != 1 || !ParseList(F[1], h) || h.size() != 1 ||
      !ParseList(F[2], Code) || Code.size() != 1 || !ParseList(F[3], Orders) ||
      !ParseList(F[4], Gens) || !ParseList(F[5], Degrees) || !ParseList(F[6], Coefs) ||
      !ParseList(F[7], w) || w.size() != 1) {
    Error = "malformed field";
    return false;
  }
  // There is one coefficient index fewer than levels. Degrees 2,11,11 need two indexes, and a
  // single degree needs "-".
  if (Orders.size() != Gens.size() || Orders.empty() || Orders.size() > GaloisMaxGenerators ||
      Degrees.empty() || Degrees.size() > GaloisMaxLevels || Coefs.size() + 1 != Degrees.size()) {
    Error = "list lengths do not match";
    return false;
  }
  // Ranges are checked before the narrowing casts below, so no value is truncated.
  if (d[0] < 1 || !InInt32(d[0]) || !InInt32(h[0]) || !InInt32(Code[0]) || w[0] < 0 ||
      w[0] > 0xFFFF) {
    Error = "value out of range";
    return false;
  }
  // Zeroing the whole line clears the basis and level slots past their counts. Comparisons that
  // memcmp a whole basis, such as the hint match in GenerateGaloisEntry, depend on that.
  std::memset(&Line, 0, sizeof Line);
  Line.d = d[0];
  Line.h = static_cast<int32_t>(h[0]);
  TGaloisEntry& E = Line.Entry;
  E.Key = d[0];
  E.InvariantCode = static_cast<int32_t>(Code[0]);
  E.Basis.Count = static_cast<int32_t>(Orders.size());
  for (size_t i = 0; i < Orders.size(); ++i) {
    if (!InInt32(Orders[i]) || !InInt32(Gens[i])) {
      Error = "value out of range";
      return false;
    }
    E.Basis.Orders[i] = static_cast<int32_t>(Orders[i]);
    E.Basis.Generators[i] = static_cast<int32_t>(Gens[i]);
  }
  E.LevelCount = static_cast<int32_t>(Degrees.size());
  for (size_t i = 0; i < Degrees.size(); ++i) {
    if (!InInt32(Degrees[i])) {
      Error = "value out of range";
      return false;
    }
    E.LevelDegrees[i] = static_cast<int32_t>(Degrees[i]);
  }
  for (size_t i = 0; i < Coefs.size(); ++i) {
    if (!InInt32(Coefs[i])) {
      Error = "value out of range";
      return false;
    }
    E.CoefIndexes[i] = static_cast<int32_t>(Coefs[i]);
  }
  // The text holds the precision less two words: 40 in the file gives PrecisionWords 42, and
  // FormatGaloisLine subtracts the 2 again.
  E.PrecisionWords = static_cast<int32_t>(w[0]) + 2;
  return true;
}

std::string FormatGaloisLine(const TGaloisTableLine& Line) {
  const TGaloisEntry& E = Line.Entry;
  return std::to_string(Line.d) + ' ' + std::to_string(Line.h) + ' ' +
         std::to_string(E.InvariantCode) + ' ' + FormatList(E.Basis.Orders, E.Basis.Count) + ' ' +
         FormatList(E.Basis.Generators, E.Basis.Count) + ' ' +
         FormatList(E.LevelDegrees, E.LevelCount) + ' ' +
         FormatList(E.CoefIndexes, E.LevelCount - 1) + ' ' +
         std::to_string(E.PrecisionWords - 2);
}

// Appends to Lines without clearing it. Blank lines and lines whose first non-blank character is
// '#' are skipped. The first malformed line stops the read with "path:number: reason", and the
// lines read before it stay in Lines.
bool ReadGaloisTable(const std::string& Path, std::vector<TGaloisTableLine>& Lines,
                     std::string& Error) {
  std::ifstream In(Path);
  if (!In) {
    Error = "cannot open " + Path;
    return false;
  }
  std::string Text;
  int64_t Number = 0;
  while (std::getline(In, Text)) {
    ++Number;
    const size_t First = Text.find_first_not_of(" \t\r");
    if (First == std::string::npos || Text[First] == '#') continue;
    TGaloisTableLine Line;
    std::string Why;
    if (!ParseGaloisLine(Text, Line, Why)) {
      Error = Path + ":" + std::to_string(Number) + ": " + Why;
      return false;
    }
    Lines.push_back(Line);
  }
  return true;
}

// Groups the entries by the file number of their h and writes one image per file. Slot 0 of Files
// is unused. The map keyed by d finds duplicates and hands the items over in increasing key order.
bool WriteGaloisFiles(const std::vector<TGaloisTableLine>& Lines, const std::string& Dir,
                      std::string& Error) {
  std::vector<std::map<int64_t, std::vector<uint8_t>>> Files(GaloisFileCount + 1);
  for (const TGaloisTableLine& Line : Lines) {
    const int32_t k = GaloisFileNumber(Line.h);
    if (Line.h < 1 || k > GaloisFileCount) {
      Error = "d = " + std::to_string(Line.d) + ": h = " + std::to_string(Line.h) +
              " has no file";
      return false;
    }
    // What the reader would pass over is refused here, by the reader's check.
    if (!GaloisShapeOk(Line.Entry, Line.h)) {
      Error = "d = " + std::to_string(Line.d) + ": level degrees or coefficient indexes do not fit h = " +
              std::to_string(Line.h) + " and the basis";
      return false;
    }
    if (Files[static_cast<size_t>(k)].count(Line.d) != 0) {
      Error = "d = " + std::to_string(Line.d) + " given twice";
      return false;
    }
    try {
      Files[static_cast<size_t>(k)][Line.d] = GaloisEntryBytes(Line.Entry);
    } catch (const EKZ&) {
      Error = "d = " + std::to_string(Line.d) + ": a field outside the file format";
      return false;
    }
  }
  // Every file from 1 to GaloisFileCount is written, including those with no entries. Dir is
  // joined to the name as is, so it needs its own trailing separator.
  for (int32_t k = 1; k <= GaloisFileCount; ++k) {
    std::vector<TGaloisFileItem> Items;
    for (auto& [Key, Bytes] : Files[static_cast<size_t>(k)])
      Items.push_back(TGaloisFileItem{static_cast<int32_t>(Key), Bytes});
    std::vector<uint8_t> Image;
    try {
      Image = GaloisFileImage(Items);
    } catch (const EKZ&) {
      Error = "file " + GaloisFileName(k) + ": keys outside 1..2^31 - 2";
      return false;
    }
    const std::string Path = Dir + GaloisFileName(k);
    if (!WriteFileBytes(Path, Image)) {
      Error = "cannot write " + Path;
      return false;
    }
  }
  return true;
}

// Keys with at most GaloisMaxSmallGenera genera take the small-genera bound; all others take the
// genera-8 bound.
int32_t GaloisWideLowerProduct(int32_t f) {
  return f <= GaloisMaxSmallGenera ? GaloisSmallGeneraWideLowerProduct : GaloisGenera8WideLowerProduct;
}

int32_t GaloisMaxPrecisionWords(int32_t f) {
  return f <= GaloisMaxSmallGenera ? GaloisSmallGeneraMaxPrecisionWords : GaloisGenera8MaxPrecisionWords;
}

// A shape pays when its top degree is below h/f, the genus route's degree, and the summed root
// costs of all levels are at most GaloisRootCostShare times the cost at the general route's
// degree. For h = 242 and f = 2, h/f = 121, so 2,11,11 passes the first test with a top of 11.
bool GaloisShapePays(const int32_t* Degrees, int32_t L, int32_t h, int32_t f) {
  if (L < 1 || f < 1) return false;
  const int32_t Top = Degrees[L - 1];
  if (Top < 1 || Top >= h / f) return false;
  const int32_t General = GaloisGeneralDegree(h, f);
  double Tower = 0;
  for (int32_t k = 0; k < L; ++k) Tower += GaloisRootCost(Degrees[k]);
  return Tower <= GaloisRootCostShare * GaloisRootCost(General);
}

// Checks cheap properties first and builds the group order last. No tower is built, and the
// precision band is not checked here.
bool GaloisLineStructureOk(const TGaloisTableLine& Line, std::string& Reason) {
  const int64_t d = Line.d;
  const TGaloisEntry& E = Line.Entry;
  const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
  const int32_t f = GenusCount(static_cast<uint64_t>(AbsD));
  if (f == 0) {
    Reason = "not a fundamental discriminant";
    return false;
  }
  // h must be the class number of |D|, not just one that fits the file.
  if (ClassNumber(AbsD) != Line.h) {
    Reason = "h is not the class number";
    return false;
  }
  if (!GaloisApplies(Line.h, f)) {
    Reason = "h and f outside the method's ranges";
    return false;
  }
  // The code must both equal the table's choice and suit d.
  if (E.InvariantCode != GaloisTableCode(d) || !GaloisCodeSuits(E.InvariantCode, d)) {
    Reason = "code not allowed";
    return false;
  }
  if (!GaloisShapeOk(E, Line.h)) {
    Reason = "level degrees or coefficient indexes do not fit";
    return false;
  }
  if (!GaloisShapePays(E.LevelDegrees, E.LevelCount, Line.h, f)) {
    Reason = "a shape that does not pay: top level no smaller than the genus route's degree h/f, "
             "a wide lower product with f = 8, or root findings dearer than the general route's";
    return false;
  }
  if (E.PrecisionWords > GaloisMaxPrecisionWords(f)) {
    Reason = "a working precision above GaloisMaxPrecisionWords does not pay";
    return false;
  }
  // The positions are discarded. Only whether QuadFormsGroupOrder raises for this basis matters,
  // and its error triple becomes the reason.
  try {
    ArrayOfInt32 Positions;
    QuadFormsGroupOrder(Positions, d, Line.h, E.InvariantCode, E.Basis);
  } catch (const EKZ&) {
    Reason = "not a basis (" + std::to_string(ErrModule) + ", " + std::to_string(ErrCode) + ", " +
             std::to_string(ErrCheck) + ")";
    return false;
  }
  return true;
}

}  // namespace kz
