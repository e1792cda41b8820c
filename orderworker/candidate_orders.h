// The search core of the order worker: the prime table segment, the working
// records of a task, the removal of table primes from the candidate orders,
// the acceptance test of a cofactor, and Cornacchia's step from the roots of
// the prime discriminants to a trace and its companion.
#pragma once
#include <cstdint>

#include "arith/kz64_types.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

// One entry of the read-only prime table. Entry 0 holds the index of the
// last entry in its Residue half; entry k >= 1 the k-th prime and
// (N+1) mod that prime.
struct TPrimeResidue {
  uint32_t Prime;
  uint32_t Residue;
};
static_assert(sizeof(TPrimeResidue) == 8);

// Highest index a table may name: every prime lies below 2^32.
constexpr int64_t MaxPrimeTableIndex = 203280221;

// What the sieve can divide by: an odd prime candidate of at least 3.
inline bool UsableTablePrime(uint32_t p) { return (p >= 3) & ((p & 1) != 0); }

// Error code (module 0) of the order worker's refusals, with its checks.
enum : int32_t {
  ErrOrderTask = 13,
  CheckTaskAbsD = 1,      // a CM task with |D| above MaxJobAbsD (classpoly/class_number.h)
  CheckTablePrime = 2,    // a table entry not UsableTablePrime met at use:
                          // the table changed after its check
  CheckTaskNoDisc = 3,    // a CM task whose -|D| is no discriminant (|D| = 1
                          // or 2 mod 4)
  CheckTaskDiscProduct = 4,  // a CM task whose prime discriminants (Count > 0)
                             // do not multiply to -|D|
  CheckTaskPrimeDiscs = 5,   // a CM task whose entries multiply to -|D| but
                             // are not its prime discriminants, each once
};

// Null when the table of SegmentSize bytes is usable: its last
// index lies in 0..MaxPrimeTableIndex and inside the segment, and every entry
// from 2 on holds a UsableTablePrime with a residue below it. Otherwise what
// is wrong with it. The last index is read once; when LastIndex is given it
// receives the index checked, the one the task must use (the segment may
// change after the check). The sieve checks each prime again when it uses
// it and raises (0, 13, 2) on one that changed since.
const char* PrimeTableProblem(const TPrimeResidue* Table, uint64_t SegmentSize, int32_t* LastIndex = nullptr);

// The records of one task. Every PBigInt is a pool record of the caller.
struct TOrderTask {
  const TPrimeResidue* Table;  // entries 0..LastIndex
  int32_t LastIndex;
  int64_t AbsD;                // |D|; below 3 in the classical task
  PBigInt N;
  PBigInt NPlus1;
  PBigInt X, Y;                // the two candidate orders (N-1 and N+1 classically)
  PBigInt F1, F2;              // their factored parts
  PBigInt OutT;                // trace of the accepted order; Sign 1 for N+1+t
  PBigInt OutV;                // its companion
  PBigInt CofactorBound;
  PBigInt CornacchiaBound;
  int32_t NBits;               // bit length of N
  int32_t MinGain, MaxGain;    // window of the CM task
};

// While p divides X: X := X/p, Part := Part*p. True when p divided X at
// least once. A zero X is left alone (false). p odd.
bool DivideOutPrime(PBigInt X, PBigInt Part, uint64_t p);

// The acceptance test of a cofactor c: gain = NBits - bits(c) in
// [MinGain, MaxGain) (CM task) or above 0 (Classical), c > CofactorBound,
// c odd, and IsProbablePrime(c) = 0. Only a positive c is accepted.
bool AcceptCofactor(TOrderTask& Task, PBigInt c, bool Classical);

// Classical task, X = N-1 and Y = N+1 on entry, F1 = F2 = 1: removes the
// twos and the table primes, tries the sides, and leaves the accepted side
// in X, F1. 0 none, 1 the N-1 side, 2 the N+1 side.
int32_t FactorNeighbours(TOrderTask& Task);

// One sieve stage over table indices first..last with groups of up to c
// primes, for the candidate trace t (its magnitude is reduced); returns the
// next index. SieveBatch skips the primes p with (-d/p) = -1.
int32_t SieveBatchSmall(TOrderTask& Task, PBigInt t, int32_t First, int32_t Last, int32_t c);
int32_t SieveBatch(TOrderTask& Task, PBigInt t, uint64_t d, int32_t First, int32_t Last, int32_t c);

// Tries the candidate orders N+1-|t| and N+1+|t| with companion v: sets X, Y,
// F1, F2, OutT := |t| and OutV := |v|, removes the twos and the table primes
// (TryOrder also the common factor of t^2 - 4 and v and, by one symbol,
// skips the primes that cannot divide a CM order) and runs the acceptance
// test on the side with the larger factored part first. True when a side was
// accepted; it is left in X, F1, with OutT's Sign 1 when it was N+1+|t|.
// TryOrderSmall serves N below 16 limbs, TryOrder the larger ones.
bool TryOrderSmall(TOrderTask& Task, PBigInt t, PBigInt v);
bool TryOrder(TOrderTask& Task, PBigInt t, PBigInt v);

// T, V >= 0 with 4N = T^2 + |D|*V^2 from the square roots of the prime
// discriminants in Rec; false when the step finds no such pair.
bool CornacchiaRoots(TOrderTask& Task, const TPrimeDiscRoots& Rec, PBigInt T, PBigInt V);

}  // namespace kz
