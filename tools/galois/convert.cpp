// galois-convert TABLE DIR: the 21 Galois data files DIR/kezlo.x01 ..
// DIR/kezlo.x21 from the text table. Run by the build.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/galois/galois_table.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: galois-convert TABLE DIR\n");
    return 2;
  }
  std::vector<kz::TGaloisTableLine> Lines;
  std::string Error, Dir = argv[2];
  if (!Dir.empty() && Dir.back() != '/') Dir += '/';
  if (!kz::ReadGaloisTable(argv[1], Lines, Error) || !kz::WriteGaloisFiles(Lines, Dir, Error)) {
    std::fprintf(stderr, "galois-convert: %s\n", Error.c_str());
    return 1;
  }
  return 0;
}
