// Error codes of the class-polynomial unit (module ModClassPoly, 19), the
// triple being (19, code, check).
#pragma once
#include <cstdint>

namespace kz {

enum : int32_t {
  ErrNotWeberCode = 1,        // (19, 1, 1): WeberParams of a code that names no Weber function
  ErrWeberVariant = 2,        // (19, 2, 1): WeberValue with a variant other than 3 or 6
  ErrEtaQuotientCode = 3,     // (19, 3, 1): a code outside the eta-quotient groups;
                              // (19, 3, 2): a form the code's moves cannot bring into shape
  ErrClassCountMismatch = 4,  // (19, 4, 1): the form list counts another class number
  ErrNoRootFound = 5,         // (19, 5, 1): the root finder gave up on the polynomial;
                              // (19, 5, 2): the polynomial has no root modulo N
};

// Checks of ErrNoRootFound.
enum : int32_t {
  CheckRootGaveUp = 1,
  CheckNoRootModN = 2,
};

}  // namespace kz
