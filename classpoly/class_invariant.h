// The class invariants the system knows, named by a signed code, with their
// parameter table, and the choice of the invariant for a discriminant.
#pragma once
#include <cstdint>

namespace kz {

// A signed 32-bit name of a class invariant: -1, -2, -3, -4, -6, -12 the
// Weber functions; 0 none (class number one); 1 j; 2 gamma2/32; 3..123 the
// simple eta quotients of the table; 35, 39, 42, 45, 52, 54 the double eta
// quotients.
using ClassInvariantCode = int32_t;

// Level of the modular function, exponent of the quotient, its prime or
// primes (Prime2 only for the two-prime codes). All zero for the Weber
// functions and unknown codes.
struct TClassInvariantParams {
  int32_t Level;
  int32_t Power;
  int32_t Prime1;
  int32_t Prime2;
};

// Membership of the squarefree kernels of class number one (1, 2, 3, 7, 11,
// 19, 43, 67, 163) and of the two-prime codes. A value outside the sets'
// ranges (0..255 and 0..55) is not a member.
bool InClassNumberOneSet(int64_t d);
bool InTwoPrimeInvariantSet(int64_t Code);

// The invariant for the squarefree kernel d of D = -AbsD, with L the largest
// degree in j of a relation that may be chosen, A whether invariants at
// split primes may be taken and B whether double eta quotients may.
ClassInvariantCode ChooseClassInvariant(int64_t d, int64_t AbsD, int32_t L, bool A, bool B);

TClassInvariantParams ClassInvariantParams(ClassInvariantCode Code);
// Size of the invariant's class polynomial against the Hilbert polynomial's
// 10000; 0 for unknown codes.
int32_t ClassInvariantSizeFactor(ClassInvariantCode Code);
// Whether the invariant's prime is coprime to d as the table requires; false
// for unknown codes.
bool InvariantPrimeCoprime(ClassInvariantCode Code, int64_t d);
bool IsTwoPrimeInvariant(ClassInvariantCode Code);

}  // namespace kz
