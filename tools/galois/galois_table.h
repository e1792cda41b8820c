// The committed text table of the Galois data files and its conversion into
// the 21 binary files.
//
// One line per key, fields separated by blanks, lists by commas ("-" for an
// empty list), '#' starts a comment line:
//   d h code orders generators degrees coefs w
// d the squarefree kernel, h its class number, code the ClassInvariantCode,
// orders n1..nk and generator indexes g1..gk of the class-group basis, the
// level degrees d1..dL, the coefficient indexes e2..eL, and w, the working
// precision minus two in 64-bit words. Example: "199 9 2 9 1 3,3 0 4".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "classpoly/galois_files.h"

namespace kz {

struct TGaloisTableLine {
  int64_t d;
  int32_t h;
  TGaloisEntry Entry;  // Key = d, PrecisionWords = w + 2
};

// False with a reason for a malformed line.
bool ParseGaloisLine(const std::string& Text, TGaloisTableLine& Line, std::string& Error);
std::string FormatGaloisLine(const TGaloisTableLine& Line);

// Every entry line of a table file (comments and blank lines skipped).
bool ReadGaloisTable(const std::string& Path, std::vector<TGaloisTableLine>& Lines,
                     std::string& Error);

// Writes Dir + "kezlo.x01" .. "kezlo.x21" from the lines: each key in the
// file of its h, ascending; a key given twice, an h outside 1..504 or a
// field outside the format is an error.
bool WriteGaloisFiles(const std::vector<TGaloisTableLine>& Lines, const std::string& Dir,
                      std::string& Error);

// The checks every shipped entry must pass: h the class number of d and in
// the file's range, the genus count and h inside the method's ranges, the
// code the generator's choice and suitable for d, the level shape, and a
// basis that numbers the class group (QuadFormsGroupOrder).
bool GaloisLineStructureOk(const TGaloisTableLine& Line, std::string& Reason);

// The invariant the generator takes for d: level bound 3, no split-prime
// invariants, double eta quotients allowed.
ClassInvariantCode GaloisTableCode(int64_t d);

// True when a tower whose top level has degree TopDegree can be faster than
// the general route for class number h and genus count f. The general route
// splits the class polynomial by genera and solves one of degree h/f; a top
// level of that degree or more leaves the tower the same root finding plus
// its lower levels and a higher working precision. Measured with
// bench_galois (time off/on) at 300 and 1,000 digits: 0.56 to 1.55 on such
// keys (0.58 to 0.79 for f = 8 at 300 digits), against 1.02 to 28 on keys
// with a smaller top level. Such keys get no entry.
bool GaloisTopLevelPays(int32_t TopDegree, int32_t h, int32_t f);

}  // namespace kz
