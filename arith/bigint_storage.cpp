// TBigInt storage, assignments, the pool of temporaries and the file form of
// a number.
#include "arith/bigint_storage.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "arith/limbs.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

void* (*MemReallocFunc)(void*, size_t) = std::realloc;

// A request for zero bytes frees p directly instead of calling MemReallocFunc. A nullptr result
// then always means a failed allocation, because realloc with size 0 may legitimately return
// nullptr.
void* MemRealloc(void* p, size_t bytes) {
  if (bytes == 0) {
    std::free(p);
    return nullptr;
  }
  void* q = MemReallocFunc(p, bytes);
  if (q == nullptr) throw std::bad_alloc();
  return q;
}

namespace {

// Reallocates a limb buffer to n limbs keeping its contents; n = 0 frees it.
PQWord ReallocLimbs(PQWord p, int64_t n) {
  // A count of zero or below becomes a zero-byte request, which frees the buffer and yields
  // nullptr. The size_t cast is only applied to positive counts.
  return static_cast<PQWord>(MemRealloc(p, n <= 0 ? 0 : (size_t)n * sizeof(uint64_t)));
}

constexpr int64_t MaxCapacity = 0x7FFFFFFC;  // largest multiple of 4 in int32

}  // namespace

void BigIntReserve(PBigInt a, int32_t n) {
  if (n <= 0) return;
  // Rounds up to a multiple of 4 in 64 bits: n = 5 gives 8, n = 8 stays 8. n = 0x7FFFFFFF gives
  // 0x80000000, which passes MaxCapacity and throws instead of overflowing int32.
  int64_t r = ((int64_t)n + 3) & ~(int64_t)3;
  // Capacity never shrinks here, so a request at or below it keeps the buffer.
  if (r <= a->Capacity) return;
  if (r > MaxCapacity) throw std::bad_alloc();
  // On failure MemRealloc throws before a->Limbs is assigned, and std::realloc leaves the old
  // block intact, so a keeps its buffer and Capacity.
  a->Limbs = ReallocLimbs(a->Limbs, r);
  a->Capacity = (int32_t)r;
}

void BigIntGrow(PBigInt a) {
  // From Capacity 0 this yields 4 limbs, which is enough for the one- and two-limb setters below.
  int64_t r = (int64_t)a->Capacity + 4;
  if (r > MaxCapacity) throw std::bad_alloc();
  a->Limbs = ReallocLimbs(a->Limbs, r);
  a->Capacity = (int32_t)r;
}

void BigIntNormalize(PBigInt a) {
  int32_t n = a->Count;
  while (n > 0 && a->Limbs[n - 1] == 0) --n;
  // Only the count is trimmed; the sign is reset just when nothing is left, so a negative value
  // stays negative.
  a->Count = n;
  if (n == 0) a->Sign = 0;
}

void BigIntClear(PBigInt a) {
  a->Limbs = ReallocLimbs(a->Limbs, 0);
  a->Capacity = 0;
  a->Count = 0;
  a->Sign = 0;
}

void BigIntAssign(PBigInt dest, PBigInt src) {
  // Self-assignment returns at once rather than copying a buffer onto itself.
  if (dest == src) return;
  int32_t n = src->Count;
  // Zero needs no limbs, so dest keeps its buffer and no reservation is made.
  if (n == 0) {
    dest->Count = 0;
    dest->Sign = 0;
    return;
  }
  BigIntReserve(dest, n);
  LimbsCopy(dest->Limbs, src->Limbs, n);
  dest->Count = n;
  dest->Sign = src->Sign;
}

void BigIntAssignReserve(PBigInt dest, PBigInt src, int32_t extra) {
  int32_t n = src->Count;
  int64_t want = (int64_t)n + extra;
  // n + extra is formed in 64 bits and checked before the int32 cast.
  if (want > MaxCapacity) throw std::bad_alloc();
  BigIntReserve(dest, (int32_t)want);
  // The reservation comes before the identity test, so a self call still gains the extra room.
  if (dest == src) return;
  if (n == 0) {
    dest->Count = 0;
    dest->Sign = 0;
    return;
  }
  LimbsCopy(dest->Limbs, src->Limbs, n);
  dest->Count = n;
  dest->Sign = src->Sign;
}

void BigIntSetOne(PBigInt a) {
  if (a->Capacity == 0) BigIntGrow(a);
  a->Limbs[0] = 1;
  a->Count = 1;
  a->Sign = 0;
}

void BigIntSetMinusOne(PBigInt a) {
  if (a->Capacity == 0) BigIntGrow(a);
  a->Limbs[0] = 1;
  a->Count = 1;
  a->Sign = 1;
}

void BigIntSetInt(PBigInt a, int64_t v) {
  if (v == 0) {
    a->Count = 0;
    a->Sign = 0;
    return;
  }
  if (a->Capacity == 0) BigIntGrow(a);
  // Negating in unsigned arithmetic also covers INT64_MIN: (uint64_t)-2^63 is 2^63, and 0 - 2^63
  // wraps to 2^63, the correct magnitude.
  a->Limbs[0] = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
  a->Count = 1;
  a->Sign = v < 0 ? 1 : 0;
}

void BigIntSetWord(PBigInt a, uint64_t v) {
  if (v == 0) {
    a->Count = 0;
    a->Sign = 0;
    return;
  }
  if (a->Capacity == 0) BigIntGrow(a);
  a->Limbs[0] = v;
  a->Count = 1;
  a->Sign = 0;
}

void BigIntSetWord2(PBigInt a, uint64_t lo, uint64_t hi, int32_t s) {
  // Capacities are multiples of 4, so below 2 means 0, and one grow gives 4 limbs.
  if (a->Capacity < 2) BigIntGrow(a);
  a->Limbs[0] = lo;
  a->Limbs[1] = hi;
  a->Count = 2;
  a->Sign = s & 1;
  // Normalising drops a zero hi: lo = 5, hi = 0 gives Count 1, and lo = hi = 0 gives zero with
  // Sign 0.
  BigIntNormalize(a);
}

namespace {

// a := the n limbs w, least significant first, with Sign s and 1.
void SetLimbsSigned(PBigInt a, const uint64_t* w, int32_t n, int32_t s) {
  BigIntReserve(a, n);
  for (int32_t i = 0; i < n; ++i) a->Limbs[i] = w[i];
  a->Count = n;
  a->Sign = s & 1;
  BigIntNormalize(a);
}

}  // namespace

void BigIntSetWord1(PBigInt a, uint64_t w, int32_t s) { SetLimbsSigned(a, &w, 1, s); }

void BigIntSetWord3(PBigInt a, uint64_t w0, uint64_t w1, uint64_t w2, int32_t s) {
  const uint64_t w[] = {w0, w1, w2};
  SetLimbsSigned(a, w, 3, s);
}

void BigIntSetWord4(PBigInt a, uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3, int32_t s) {
  const uint64_t w[] = {w0, w1, w2, w3};
  SetLimbsSigned(a, w, 4, s);
}

void BigIntSetWord5(PBigInt a, uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3, uint64_t w4,
                    int32_t s) {
  const uint64_t w[] = {w0, w1, w2, w3, w4};
  SetLimbsSigned(a, w, 5, s);
}

void BigIntHighLimbs(PBigInt dest, PBigInt a, int32_t n) {
  // k = min(n, Count); a zero a or n <= 0 gives zero.
  int32_t k = n < a->Count ? n : a->Count;
  if (k <= 0) {
    dest->Count = 0;
    dest->Sign = 0;
    return;
  }
  BigIntReserve(dest, k);
  // Copies the k most significant limbs. With Count 5 and n 2, limbs 3 and 4 become dest's limbs 0
  // and 1, which is a divided by B^3 with the sign kept.
  LimbsCopy(dest->Limbs, a->Limbs + (a->Count - k), k);
  dest->Count = k;
  dest->Sign = a->Sign;
}

void BigIntSwap(PBigInt a, PBigInt b) {
  TBigInt t = *a;
  a->Limbs = b->Limbs;
  a->Capacity = b->Capacity;
  a->Count = b->Count;
  a->Sign = b->Sign;
  b->Limbs = t.Limbs;
  b->Capacity = t.Capacity;
  b->Count = t.Count;
  b->Sign = t.Sign;
}

// ---- Pool of temporaries ----

TBigIntTempPool BigIntTempPool = {nullptr, 0, 0};

namespace {

// This cap keeps the rounding to 16 in BigIntTempGrow and the byte count of Items inside int32 and
// size_t range.
constexpr int64_t MaxPoolRecords = 0x7FFFFFF;

inline void EnsurePool(int64_t n) {
  // The request is computed in 64 bits, so Top plus the take cannot wrap before the check.
  if (n > BigIntTempPool.Allocated) {
    if (n > MaxPoolRecords) RaiseError(ModBigInt, 39, 1);
    BigIntTempGrow((int32_t)n);
  }
}

inline PBigInt TakeAt(int32_t i) {
  // Only Count and Sign are reset; the limb buffer stays, so a reused record seldom reallocates.
  PBigInt x = BigIntTempPool.Items[i];
  x->Count = 0;
  x->Sign = 0;
  return x;
}

}  // namespace

void BigIntTempGrow(int32_t n) {
  TBigIntTempPool& pool = BigIntTempPool;
  if (pool.Allocated >= n) return;
  // The unsigned compare also rejects a negative n.
  if ((uint32_t)n > (uint32_t)MaxPoolRecords) RaiseError(ModBigInt, 39, 1);
  // Rounds the slot count up to 16: n = 17 gives 32.
  int32_t want = (n + 15) & ~15;
  void* items = MemRealloc(pool.Items, (size_t)want * sizeof(PBigInt));
  pool.Items = static_cast<PBigInt*>(items);
  // The new slots are nulled before records are created. If a new throws partway, Allocated counts
  // only the real records, and BigIntTempDone skips the null slots.
  for (int32_t i = pool.Allocated; i < want; ++i) pool.Items[i] = nullptr;
  while (pool.Allocated < want) {
    pool.Items[pool.Allocated] = new TBigInt{nullptr, 0, 0, 0, 0};
    ++pool.Allocated;
  }
}

int32_t BigIntTempGet(PBigInt& x) {
  int32_t mark = BigIntTempPool.Top;
  EnsurePool((int64_t)mark + 1);
  x = TakeAt(mark);
  // Top moves only after the records are handed out, so a raise in EnsurePool leaves the pool as
  // it was.
  BigIntTempPool.Top = mark + 1;
  return mark;
}

int32_t BigIntTempGet2(PBigInt& x, PBigInt& y) {
  int32_t mark = BigIntTempPool.Top;
  EnsurePool((int64_t)mark + 2);
  x = TakeAt(mark);
  y = TakeAt(mark + 1);
  BigIntTempPool.Top = mark + 2;
  return mark;
}

int32_t BigIntTempGet3(PBigInt& x, PBigInt& y, PBigInt& z) {
  int32_t mark = BigIntTempPool.Top;
  EnsurePool((int64_t)mark + 3);
  x = TakeAt(mark);
  y = TakeAt(mark + 1);
  z = TakeAt(mark + 2);
  BigIntTempPool.Top = mark + 3;
  return mark;
}

int32_t BigIntTempGetVars(PBigInt* const* Vars, int32_t High) {
  int32_t mark = BigIntTempPool.Top;
  // High = -1 takes nothing and returns Top as the mark.
  if (High < 0) return mark;
  EnsurePool((int64_t)mark + High + 1);
  for (int32_t i = High; i >= 0; --i) *Vars[i] = TakeAt(mark + i);
  BigIntTempPool.Top = mark + High + 1;
  return mark;
}

int32_t BigIntTempGetN(PBigInt* Arr, int32_t n) {
  int32_t mark = BigIntTempPool.Top;
  if (n <= 0) return mark;
  EnsurePool((int64_t)mark + n);
  for (int32_t i = n - 1; i >= 0; --i) Arr[i] = TakeAt(mark + i);
  BigIntTempPool.Top = mark + n;
  return mark;
}

int32_t BigIntTempMark() { return BigIntTempPool.Top; }

void BigIntTempRelease(int32_t mark) {
  // Release only lowers Top: with nested guards the inner one releases first, and a mark at or
  // above Top changes nothing.
  if (mark < BigIntTempPool.Top) BigIntTempPool.Top = mark;
}

void BigIntTempDone() {
  TBigIntTempPool& pool = BigIntTempPool;
  if (pool.Items != nullptr) {
    // Each record's buffer is freed before the record itself is deleted.
    for (int32_t i = pool.Allocated - 1; i >= 0; --i) {
      PBigInt x = pool.Items[i];
      if (x == nullptr) continue;
      BigIntClear(x);
      delete x;
      pool.Items[i] = nullptr;
    }
    std::free(pool.Items);
    pool.Items = nullptr;
  }
  // With Allocated 0, the next take rebuilds the pool from nothing.
  pool.Allocated = 0;
  pool.Top = 0;
}

// ---- Barrett cache records and unit start and end ----

namespace {
// The records exist from load time, so the cache reads as empty even when
// the unit start has not run (as in the unit tests).
TBigInt BarrettModulusRecord = {nullptr, 0, 0, 0, 0};
TBigInt BarrettMuRecord = {nullptr, 0, 0, 0, 0};
}  // namespace

PBigInt BarrettModulus = &BarrettModulusRecord;
PBigInt BarrettMu = &BarrettMuRecord;

void BigIntUnitInit() {
  // A restart discards any earlier pool before the cache records are reset to their static records
  // and emptied.
  BigIntTempDone();
  BarrettModulus = &BarrettModulusRecord;
  BarrettMu = &BarrettMuRecord;
  BigIntClear(BarrettModulus);
  BigIntClear(BarrettMu);
}

void BigIntUnitDone() {
  // The cache buffers are freed before the pool.
  BigIntClear(BarrettModulus);
  BigIntClear(BarrettMu);
  BigIntTempDone();
}

// ---- File form ----

namespace {

// Reads exactly n bytes; false on end of file or error.
bool ReadFully(int fd, void* buf, size_t n) {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::read(fd, p, n);
    // A read interrupted by a signal is retried; a return of 0 (end of file) counts as failure.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= (size_t)r;
  }
  return true;
}

bool WriteFully(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure so the loop cannot spin forever.
    if (w <= 0) return false;
    p += w;
    n -= (size_t)w;
  }
  return true;
}

}  // namespace

void BigIntLoad(int fd, PBigInt a) {
  try {
    int32_t count;
    int32_t sign;
    // Count and Sign are read as raw int32 values in host byte order, matching BigIntSave.
    if (!ReadFully(fd, &count, 4)) throw EAbort();
    if (!ReadFully(fd, &sign, 4)) throw EAbort();
    // The header comes from outside: only a normalised number the system
    // can hold is accepted, so that nothing below reads or writes beyond
    // the buffer or works on a malformed value.
    if (count < 0 || count > MaxNumberLimbs) throw EAbort();
    if (sign != 0 && sign != 1) throw EAbort();
    if (count == 0 && sign != 0) throw EAbort();
    // a reads as zero while its limbs are overwritten.
    a->Count = 0;
    a->Sign = 0;
    if (count > a->Capacity) BigIntReserve(a, count);
    if (count > 0 && !ReadFully(fd, a->Limbs, (size_t)count * 8)) throw EAbort();
    // A zero top limb means the record is not normalised, so it is rejected.
    if (count > 0 && a->Limbs[count - 1] == 0) throw EAbort();
    a->Count = count;
    a->Sign = sign;
  } catch (...) {
    // Any failure, including bad_alloc from the reservation, frees a's buffer and passes the
    // exception on.
    BigIntClear(a);
    throw;
  }
}

void BigIntSave(int fd, PBigInt a) {
  int32_t count = a->Count;
  int32_t sign = a->Sign;
  // Count and Sign are written as they stand, followed by Count limbs of 8 bytes, in the layout
  // BigIntLoad reads.
  if (!WriteFully(fd, &count, 4)) throw EAbort();
  if (!WriteFully(fd, &sign, 4)) throw EAbort();
  if (count > 0 && !WriteFully(fd, a->Limbs, (size_t)count * 8)) throw EAbort();
}

}  // namespace kz
