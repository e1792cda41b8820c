// Float and complex records, the two pools of temporaries, the working
// precision, the rounding rule and the conversions between floats and
// integers.
#include <cstdlib>
#include <new>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "classpoly/kz64_bigfloats.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

int32_t BigFloatPrecision = BigFloatMinPrecision;
PBigFloat PiCache = nullptr;
PBigFloat Sqrt2Cache = nullptr;
TBigFloatTempPool BigFloatTempPool = {nullptr, 0, 0};
TBigComplexTempPool BigComplexTempPool = {nullptr, 0, 0};

// ---- Working precision ----

int32_t BigFloatGetPrecision() { return BigFloatPrecision; }

// Values above BigFloatMaxPrecision raise (13, 1); values at or below BigFloatMinPrecision give
// the minimum; others round up to a multiple of 64, so 100 gives 128 and 129 gives 192.
void BigFloatSetPrecision(int32_t bits) {
  if (bits > BigFloatMaxPrecision) RaiseError(ModBigFloats, 13, 1);
  if (bits <= BigFloatMinPrecision)
    BigFloatPrecision = BigFloatMinPrecision;
  else
    BigFloatPrecision = static_cast<int32_t>((static_cast<int64_t>(bits) + 63) & ~int64_t(63));
}

// ---- Records ----

void BigFloatNew(PBigFloat& x) {
  x = new TBigFloat;
  x->Mantissa = TBigInt{nullptr, 0, 0, 0, 0};
}

// A null record is a no-op. Setting x to nullptr afterwards makes a second free of the same
// variable harmless.
void BigFloatFree(PBigFloat& x) {
  if (x == nullptr) return;
  BigIntClear(BigFloatMant(x));
  delete x;
  x = nullptr;
}

void BigFloatFree2(PBigFloat& x, PBigFloat& y) {
  BigFloatFree(x);
  BigFloatFree(y);
}

// Frees from the last element down to the first; null entries are skipped by BigFloatFree.
void BigFloatFreeArray(PBigFloat* Arr, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) BigFloatFree(Arr[i]);
}

void BigComplexNew(PBigComplex& z) {
  z = new TBigComplex{nullptr, nullptr};
  BigFloatNew(z->Re);
  BigFloatNew(z->Im);
}

void BigComplexFree(PBigComplex& z) {
  if (z == nullptr) return;
  BigFloatFree(z->Re);
  BigFloatFree(z->Im);
  delete z;
  z = nullptr;
}

void BigComplexFreeArray(PBigComplex* Arr, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) BigComplexFree(Arr[i]);
}

// Exchanges the Mantissa structs by value, so each record takes over the other's limb pointer
// without copying any limbs.
void BigFloatSwap(PBigFloat a, PBigFloat b) {
  const TBigInt t = a->Mantissa;
  a->Mantissa = b->Mantissa;
  b->Mantissa = t;
}

// Exchanges the Re and Im pointers of the two records; no float is copied.
void BigComplexSwap(PBigComplex a, PBigComplex b) {
  const TBigComplex t = *a;
  *a = *b;
  *b = t;
}

// ---- Rounding and values ----

namespace {

// |m| := |m| + 1 for a non-zero m, its sign kept.
void MagnitudeInc(PBigInt m) {
  // Clearing the sign first makes BigIntInc grow the magnitude, so -5 becomes -6 rather than -4.
  const int32_t s = m->Sign;
  m->Sign = 0;
  BigIntInc(m);
  m->Sign = s;
}

}  // namespace

// Every non-zero result leaves here with exactly P mantissa bits, and zero with exponent 0. Short
// mantissas are shifted up with no loss. Long ones drop d bits and add 1 only when the highest
// dropped bit is set and the kept part is odd. With P = 4 and mantissa 0b10111, the dropped bit is
// 1 and the kept 0b1011 is odd, giving 0b1100 with exponent + 1.
void BigFloatRound(PBigFloat x) {
  PBigInt m = BigFloatMant(x);
  const int32_t L = BigIntBitLength(m);
  if (L == 0) {
    x->Exponent = 0;
    return;
  }
  const int32_t P = BigFloatPrecision;
  const int32_t d = L - P;
  if (d < 0) {
    x->Exponent += d;
    BigIntShl(m, static_cast<uint32_t>(-d));
    return;
  }
  if (d == 0) return;
  // Only the highest dropped bit decides; it rounds up an odd kept part.
  const bool Half = BigIntTestBit(m, static_cast<uint32_t>(d - 1));
  x->Exponent += d;
  BigIntShr(m, static_cast<uint32_t>(d));
  if (Half && (m->Limbs[0] & 1) != 0) {
    MagnitudeInc(m);
    // A carry out of all ones, such as 0b1111 to 0b10000, gives P + 1 bits; one more shift
    // restores P bits, and the bit it drops is 0.
    if (BigIntBitLength(m) > P) {
      x->Exponent += 1;
      BigIntShr(m, 1);
    }
  }
}

// The rounding also runs when dest == src, so a value made at another precision is reshaped to the
// current P.
void BigFloatAssign(PBigFloat dest, PBigFloat src) {
  if (dest != src) {
    BigIntAssign(BigFloatMant(dest), BigFloatMant(src));
    dest->Exponent = src->Exponent;
  }
  BigFloatRound(dest);
}

// Writes 1 directly in rounded form: mantissa 2^(P-1) times 2^(1-P). Count is cleared first so
// BigIntSetBit starts from an empty integer.
void BigFloatSetOne(PBigFloat a) {
  const int32_t P = BigFloatPrecision;
  PBigInt m = BigFloatMant(a);
  m->Count = 0;
  m->Sign = 0;
  BigIntSetBit(m, static_cast<uint32_t>(P - 1));
  a->Exponent = 1 - P;
}

void BigFloatSetMinusOne(PBigFloat a) {
  BigFloatSetOne(a);
  a->Sign = 1;
}

// With exponent 0 the mantissa is the integer itself; the rounding then keeps its top P bits.
void BigFloatSetInt(PBigFloat a, int64_t v) {
  BigIntSetInt(BigFloatMant(a), v);
  a->Exponent = 0;
  BigFloatRound(a);
}

void BigFloatSetWord(PBigFloat a, uint64_t v) {
  BigIntSetWord(BigFloatMant(a), v);
  a->Exponent = 0;
  BigFloatRound(a);
}

void BigFloatFromBigInt(PBigFloat dest, PBigInt src) {
  BigIntAssign(BigFloatMant(dest), src);
  dest->Exponent = 0;
  BigFloatRound(dest);
}

// A non-negative exponent gives an exact shift. Otherwise the first fractional bit decides, away
// from zero. Mantissa 7 with exponent -1 (3.5) gives 4, and -3.5 gives -4. When Frac > L the value
// is below 1/2 and the result is 0.
void BigFloatRoundToBigInt(PBigInt dest, PBigFloat src) {
  if (src->Count == 0) {
    dest->Count = 0;
    dest->Sign = 0;
    return;
  }
  const int32_t E = src->Exponent;
  if (E >= 0) {
    BigIntAssign(dest, BigFloatMant(src));
    if (E > 0) BigIntShl(dest, static_cast<uint32_t>(E));
    return;
  }
  // The first fractional bit decides: one half or more rounds away from 0.
  const int64_t Frac = -static_cast<int64_t>(E);
  const int32_t L = BigIntBitLength(BigFloatMant(src));
  const bool Half = Frac <= L && BigIntTestBit(BigFloatMant(src), static_cast<uint32_t>(Frac - 1));
  const int32_t s = src->Sign;
  if (Frac >= L) {
    dest->Count = 0;
    dest->Sign = 0;
  } else {
    BigIntAssign(dest, BigFloatMant(src));
    BigIntShr(dest, static_cast<uint32_t>(Frac));
  }
  // When Frac == L the integer part is 0 but the value lies in [1/2, 1), so the increment turns 0
  // into 1 with the saved sign.
  if (Half) {
    dest->Sign = 0;
    BigIntInc(dest);
    dest->Sign = s;
  }
}

// Drops the fractional bits. When all bits are fractional the result is zero, and then the value
// is re-rounded at exponent 0.
void BigFloatTrunc(PBigFloat a) {
  if (a->Exponent >= 0) return;
  PBigInt m = BigFloatMant(a);
  const int64_t Frac = -static_cast<int64_t>(a->Exponent);
  if (Frac >= BigIntBitLength(m)) {
    m->Count = 0;
    m->Sign = 0;
  } else {
    BigIntShr(m, static_cast<uint32_t>(Frac));
  }
  a->Exponent = 0;
  BigFloatRound(a);
}

// ---- Pools ----

namespace {

// Upper bound on records per pool. Requests above it raise the pool's too-many code.
constexpr uint32_t MaxPoolRecords = 0x7FFFFFF;

// Only Count, Sign and Exponent are reset; the limb buffer stays with the record for its next use.
void ZeroFloat(PBigFloat x) {
  x->Count = 0;
  x->Sign = 0;
  x->Exponent = 0;
}

// The record kinds of the two pools: how one is made, zeroed and freed.
struct TFloatKind {
  using Rec = PBigFloat;
  static Rec Make() {
    Rec x;
    BigFloatNew(x);
    return x;
  }
  static void Zero(Rec x) { ZeroFloat(x); }
  static void Free(Rec& x) { BigFloatFree(x); }
};
struct TComplexKind {
  using Rec = PBigComplex;
  static Rec Make() {
    Rec z;
    BigComplexNew(z);
    return z;
  }
  static void Zero(Rec z) {
    ZeroFloat(z->Re);
    ZeroFloat(z->Im);
  }
  static void Free(Rec& z) { BigComplexFree(z); }
};

template <class Kind, class Pool>
void PoolGrow(Pool& pool, int32_t n, int32_t ErrCodeTooMany) {
  using Rec = typename Kind::Rec;
  if (pool.Allocated >= n) return;
  if (static_cast<uint32_t>(n) > MaxPoolRecords) RaiseError(ModBigFloats, ErrCodeTooMany, 1);
  // The slot count rounds up to a multiple of 16, so a request for 17 allocates 32. New slots are
  // nulled before any record is made.
  const int32_t want = (n + 15) & ~15;
  void* items = MemRealloc(pool.Items, static_cast<size_t>(want) * sizeof(Rec));
  pool.Items = static_cast<Rec*>(items);
  for (int32_t i = pool.Allocated; i < want; ++i) pool.Items[i] = nullptr;
  // A record enters Items only once it exists, so the pool stays consistent
  // when an allocation fails.
  while (pool.Allocated < want) {
    pool.Items[pool.Allocated] = Kind::Make();
    ++pool.Allocated;
  }
}

template <class Kind, class Pool>
void PoolEnsure(Pool& pool, int64_t n, int32_t ErrCodeTooMany) {
  // n is 64-bit, so Top + n from PoolTake is checked against the cap before any narrowing.
  if (n > pool.Allocated) {
    if (n > MaxPoolRecords) RaiseError(ModBigFloats, ErrCodeTooMany, 1);
    PoolGrow<Kind>(pool, static_cast<int32_t>(n), ErrCodeTooMany);
  }
}

template <class Kind, class Pool>
typename Kind::Rec PoolTakeAt(Pool& pool, int32_t i) {
  typename Kind::Rec x = pool.Items[i];
  // Each record is zeroed as it is handed out, so a temporary never shows a previous user's value.
  Kind::Zero(x);
  return x;
}

// Arr[i] := record Top+i for i = n-1..0; Top += n.
template <class Kind, class Pool, class Store>
int32_t PoolTake(Pool& pool, int32_t n, int32_t ErrCodeTooMany, Store Put) {
  // The old Top is returned as the mark to pass to the matching release. A request for n <= 0
  // takes nothing and returns that same mark.
  const int32_t mark = pool.Top;
  if (n <= 0) return mark;
  PoolEnsure<Kind>(pool, static_cast<int64_t>(mark) + n, ErrCodeTooMany);
  for (int32_t i = n - 1; i >= 0; --i) Put(i, PoolTakeAt<Kind>(pool, mark + i));
  pool.Top = mark + n;
  return mark;
}

template <class Kind, class Pool>
void PoolDone(Pool& pool) {
  if (pool.Items != nullptr) {
    for (int32_t i = pool.Allocated - 1; i >= 0; --i) Kind::Free(pool.Items[i]);
    std::free(pool.Items);
    pool.Items = nullptr;
  }
  pool.Allocated = 0;
  pool.Top = 0;
}

constexpr int32_t FloatPoolTooMany = 12;
constexpr int32_t ComplexPoolTooMany = 104;

int32_t FloatTake(int32_t n, PBigFloat* const* Vars) {
  return PoolTake<TFloatKind>(BigFloatTempPool, n, FloatPoolTooMany,
                              [&](int32_t i, PBigFloat x) { *Vars[i] = x; });
}

int32_t ComplexTake(int32_t n, PBigComplex* const* Vars) {
  return PoolTake<TComplexKind>(BigComplexTempPool, n, ComplexPoolTooMany,
                                [&](int32_t i, PBigComplex z) { *Vars[i] = z; });
}

}  // namespace

void BigFloatTempGrow(int32_t n) { PoolGrow<TFloatKind>(BigFloatTempPool, n, FloatPoolTooMany); }

int32_t BigFloatTempGet(PBigFloat& x) {
  PBigFloat* const Vars[] = {&x};
  return FloatTake(1, Vars);
}

int32_t BigFloatTempGet2(PBigFloat& x, PBigFloat& y) {
  PBigFloat* const Vars[] = {&x, &y};
  return FloatTake(2, Vars);
}

int32_t BigFloatTempGet3(PBigFloat& x, PBigFloat& y, PBigFloat& z) {
  PBigFloat* const Vars[] = {&x, &y, &z};
  return FloatTake(3, Vars);
}

// High is the last index of Vars, so High + 1 records are taken.
int32_t BigFloatTempGetVars(PBigFloat* const* Vars, int32_t High) {
  return FloatTake(High + 1, Vars);
}

int32_t BigFloatTempGetN(PBigFloat* Arr, int32_t n) {
  return PoolTake<TFloatKind>(BigFloatTempPool, n, FloatPoolTooMany,
                              [&](int32_t i, PBigFloat x) { Arr[i] = x; });
}

int32_t BigFloatTempMark() { return BigFloatTempPool.Top; }

// Release only ever lowers Top, and a mark above Top is ignored. Released records stay allocated
// and are handed out again by later gets in stack order.
void BigFloatTempRelease(int32_t mark) {
  if (mark < BigFloatTempPool.Top) BigFloatTempPool.Top = mark;
}

// Sets an empty pool without touching any Items array. BigFloatTempDone is the routine that frees
// records.
void BigFloatTempInit() { BigFloatTempPool = {nullptr, 0, 0}; }

// Frees every allocated record, last to first, then the array itself, and resets Allocated and Top
// to 0.
void BigFloatTempDone() { PoolDone<TFloatKind>(BigFloatTempPool); }

void BigComplexTempGrow(int32_t n) {
  PoolGrow<TComplexKind>(BigComplexTempPool, n, ComplexPoolTooMany);
}

int32_t BigComplexTempGet(PBigComplex& z) {
  PBigComplex* const Vars[] = {&z};
  return ComplexTake(1, Vars);
}

int32_t BigComplexTempGet3(PBigComplex& x, PBigComplex& y, PBigComplex& z) {
  PBigComplex* const Vars[] = {&x, &y, &z};
  return ComplexTake(3, Vars);
}

int32_t BigComplexTempGetVars(PBigComplex* const* Vars, int32_t High) {
  return ComplexTake(High + 1, Vars);
}

int32_t BigComplexTempGetN(PBigComplex* Arr, int32_t n) {
  return PoolTake<TComplexKind>(BigComplexTempPool, n, ComplexPoolTooMany,
                                [&](int32_t i, PBigComplex z) { Arr[i] = z; });
}

int32_t BigComplexTempMark() { return BigComplexTempPool.Top; }

void BigComplexTempRelease(int32_t mark) {
  if (mark < BigComplexTempPool.Top) BigComplexTempPool.Top = mark;
}

void BigComplexTempInit() { BigComplexTempPool = {nullptr, 0, 0}; }

void BigComplexTempDone() { PoolDone<TComplexKind>(BigComplexTempPool); }

// ---- Unit start and end ----

void BigFloatUnitInit() {
  // The caches start with empty mantissas, whose bit length 0 is below any precision, so the first
  // request for pi or sqrt(2) computes it.
  BigFloatTempInit();
  BigComplexTempInit();
  BigFloatNew(PiCache);
  BigFloatNew(Sqrt2Cache);
}

// Tears down in the reverse order of BigFloatUnitInit.
void BigFloatUnitDone() {
  BigFloatFree(Sqrt2Cache);
  BigFloatFree(PiCache);
  BigComplexTempDone();
  BigFloatTempDone();
}

}  // namespace kz
