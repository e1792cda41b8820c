// Lookup and loading of the built-in modular relations.
#include "relations/relation_table.h"

#include "arith/bigint_storage.h"

namespace kz {

namespace {

// a := the coefficient whose header is at Words[0]; returns the words read.
int32_t LoadCoef(PBigInt a, const uint64_t* Words) {
  // The header holds the count of value words modulo JRelationNegative, and a header at or above
  // it marks a negative value. Any count of 5 or more loads five words.
  const int32_t n = static_cast<int32_t>(Words[0] % JRelationNegative);
  const int32_t s = Words[0] >= JRelationNegative ? 1 : 0;
  const uint64_t* w = Words + 1;
  switch (n) {
    case 0: BigIntSetWord1(a, 0, 0); break;
    case 1: BigIntSetWord1(a, w[0], s); break;
    case 2: BigIntSetWord2(a, w[0], w[1], s); break;
    case 3: BigIntSetWord3(a, w[0], w[1], w[2], s); break;
    case 4: BigIntSetWord4(a, w[0], w[1], w[2], w[3], s); break;
    default: BigIntSetWord5(a, w[0], w[1], w[2], w[3], w[4], s); break;
  }
  // The caller advances by the header plus the n value words.
  return 1 + n;
}

}  // namespace

// Simple relations fill entries [0, JRelationSimpleCount) and double ones the rest. A code that is
// not found gives nullptr.
const TJRelation* JRelationSimple(int32_t p) {
  for (int32_t i = 0; i < JRelationSimpleCount; ++i)
    if (JRelationTable[i].Code == p) return &JRelationTable[i];
  return nullptr;
}

const TJRelation* JRelationDouble(int32_t Code) {
  for (int32_t i = JRelationSimpleCount; i < JRelationCount; ++i)
    if (JRelationTable[i].Code == Code) return &JRelationTable[i];
  return nullptr;
}

void JRelationLoadPoly(PZPoly P, const TJRelation& R, int32_t Which) {
  const int32_t d = R.Degrees[Which];
  // The degree is set to d, then each coefficient from 0 to d is overwritten from the word stream,
  // in rising order, starting at R.Start[Which].
  ZPolySetXPow(P, d);
  const uint64_t* w = JRelationWords + R.Start[Which];
  for (int32_t i = 0; i <= d; ++i) w += LoadCoef(P->Coefs[i], w);
}

}  // namespace kz
