// TBigInt storage: reserve, grow, normalise, clear; plain assignments; the
// process-wide pool of temporaries; the file form of a number.
#pragma once
#include <cstddef>

#include "arith/kz64_types.h"

namespace kz {

// The one allocator of the buffers of numbers, pools and polynomials:
// realloc through MemReallocFunc (std::realloc; tests install one that
// fails on purpose), raising std::bad_alloc when no memory is left.
// bytes = 0 frees p and gives nullptr.
extern void* (*MemReallocFunc)(void* p, size_t bytes);
void* MemRealloc(void* p, size_t bytes);

// Largest number the system moves (one shared-block slot): 2,595 limbs.
constexpr int32_t MaxNumberLimbs = 2595;

// Storage. Capacities are multiples of 4 and only grow.
void BigIntReserve(PBigInt a, int32_t n);   // room for >= n limbs; n <= 0 nothing
void BigIntGrow(PBigInt a);                 // Capacity += 4, contents kept
void BigIntNormalize(PBigInt a);            // drop zero top limbs; zero gets Sign 0
void BigIntClear(PBigInt a);                // free the buffer; all fields 0 but Reserved

// Assignments; src may equal dest.
void BigIntAssign(PBigInt dest, PBigInt src);
void BigIntAssignReserve(PBigInt dest, PBigInt src, int32_t extra);
void BigIntSetOne(PBigInt a);
void BigIntSetMinusOne(PBigInt a);
void BigIntSetInt(PBigInt a, int64_t v);
void BigIntSetWord(PBigInt a, uint64_t v);
void BigIntSetWord2(PBigInt a, uint64_t lo, uint64_t hi, int32_t s);
// Signed loaders from limbs, least significant first: a := the value with
// Sign := s and 1, normalised (zero top limbs dropped; 0 gets Sign 0). Each
// reserves room for all of its limbs first.
void BigIntSetWord1(PBigInt a, uint64_t w, int32_t s);
void BigIntSetWord3(PBigInt a, uint64_t w0, uint64_t w1, uint64_t w2, int32_t s);
void BigIntSetWord4(PBigInt a, uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3, int32_t s);
void BigIntSetWord5(PBigInt a, uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3, uint64_t w4,
                    int32_t s);
void BigIntHighLimbs(PBigInt dest, PBigInt a, int32_t n);
void BigIntSwap(PBigInt a, PBigInt b);      // Reserved of both stays

// Pool of temporaries. Every take returns the mark (Top before the take);
// records come back set to 0 with their buffers kept.
struct TBigIntTempPool {
  PBigInt* Items;
  int32_t Allocated;
  int32_t Top;
};
extern TBigIntTempPool BigIntTempPool;

int32_t BigIntTempGet(PBigInt& x);
int32_t BigIntTempGet2(PBigInt& x, PBigInt& y);
int32_t BigIntTempGet3(PBigInt& x, PBigInt& y, PBigInt& z);
// Vars[i] for i = High..0 := record Top+i; High = -1 takes nothing.
int32_t BigIntTempGetVars(PBigInt* const* Vars, int32_t High);
// Arr[i] for i = n-1..0 := record Top+i.
int32_t BigIntTempGetN(PBigInt* Arr, int32_t n);
int32_t BigIntTempMark();
void BigIntTempRelease(int32_t mark);       // Top := mark when mark < Top
void BigIntTempGrow(int32_t n);             // Allocated >= n; (10, 39, 1) past 0x7FFFFFF
void BigIntTempDone();

// Releases a pool of temporaries to the mark taken at construction, on
// every path; the one guard of the integer, float and complex pools.
template <int32_t (*MarkOf)(), void (*Release)(int32_t)>
class TTempMarkGuard {
 public:
  TTempMarkGuard() : Mark(MarkOf()) {}
  ~TTempMarkGuard() { Release(Mark); }
  TTempMarkGuard(const TTempMarkGuard&) = delete;
  TTempMarkGuard& operator=(const TTempMarkGuard&) = delete;
  int32_t Mark;
};
using TBigIntTempGuard = TTempMarkGuard<BigIntTempMark, BigIntTempRelease>;

// The two records of the Barrett cache (modulus and reciprocal); created by
// BigIntUnitInit, used by modular powering and reduction.
extern PBigInt BarrettModulus;
extern PBigInt BarrettMu;

// Unit start and end.
void BigIntUnitInit();
void BigIntUnitDone();

// File form (TNumberRecord): int32 Count, int32 Sign, Count limbs, on an
// open POSIX file descriptor at its current position. A short read or write
// raises EAbort; a failed load leaves a cleared. A record that is not a
// normalised number of at most MaxNumberLimbs limbs is rejected the same way.
void BigIntLoad(int fd, PBigInt a);
void BigIntSave(int fd, PBigInt a);

}  // namespace kz
