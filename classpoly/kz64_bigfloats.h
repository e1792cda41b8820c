// kz64_bigfloats: multi-precision binary floats and complex numbers.
//
// A TBigFloat is a TBigInt mantissa with a binary exponent in the record's
// fifth field: value = (-1)^Sign * mantissa * 2^Exponent. Every integer
// routine can work on the mantissa directly (BigFloatMant). One global
// working precision P (bits, a multiple of 64, at least 256 when set through
// BigFloatSetPrecision) applies to every operation: results are rounded to
// exactly P mantissa bits by BigFloatRound, whose rule is: drop the low bits;
// when the highest dropped bit is 1 and the kept mantissa is odd, add one to
// the magnitude. (That equals truncation to P + 1 bits followed by
// round-half-to-even at P bits.)
//
// Records are passed destination first; every combination of equal
// arguments is allowed. Temporaries come from the float pool and are given
// back on every path. Errors are raised with module 11.
#pragma once
#include <cstdint>
#include <vector>

#include "arith/bigint_storage.h"
#include "arith/kz64_types.h"

namespace kz {

struct TBigFloat {
  union {
    TBigInt Mantissa;  // the integer view of the first five fields
    struct {
      PQWord Limbs;
      int32_t Capacity;
      int32_t Count;     // 0 means the value zero
      int32_t Sign;      // 0 non-negative, 1 negative
      int32_t Exponent;  // power of two of the lowest mantissa bit
    };
  };
};
using PBigFloat = TBigFloat*;
static_assert(sizeof(TBigFloat) == sizeof(TBigInt), "TBigFloat layout");

// The mantissa of x as an integer record (the exponent field is left alone
// by every integer routine).
inline PBigInt BigFloatMant(PBigFloat x) { return &x->Mantissa; }

struct TBigComplex {
  PBigFloat Re;
  PBigFloat Im;
};
using PBigComplex = TBigComplex*;

// Owned by their user; the unit itself does not use them.
using TDynBigComplexArray = std::vector<PBigComplex>;
using TDynBigComplexMatrix = std::vector<TDynBigComplexArray>;

// ---------------------------------------------------------------------------
// Working precision and the constant caches.

extern int32_t BigFloatPrecision;  // 256 at process start
extern PBigFloat PiCache;          // longest pi computed so far (zero at first)
extern PBigFloat Sqrt2Cache;       // longest sqrt(2) computed so far

// Smallest working precision: BigFloatSetPrecision raises smaller requests
// to it.
constexpr int32_t BigFloatMinPrecision = 256;
// Largest working precision: far above any class polynomial's needs, and
// low enough that a precision plus guard bits stays a valid int32.
constexpr int32_t BigFloatMaxPrecision = 1 << 30;

int32_t BigFloatGetPrecision();
// 256 for bits <= 256, else bits rounded up to a multiple of 64; bits above
// BigFloatMaxPrecision raise (11, 13, 1) and leave the precision as it was.
void BigFloatSetPrecision(int32_t bits);

// Restores BigFloatPrecision to its value at construction, on every path.
class TBigFloatPrecisionGuard {
 public:
  TBigFloatPrecisionGuard() : Saved(BigFloatPrecision) {}
  ~TBigFloatPrecisionGuard() { BigFloatPrecision = Saved; }
  TBigFloatPrecisionGuard(const TBigFloatPrecisionGuard&) = delete;
  TBigFloatPrecisionGuard& operator=(const TBigFloatPrecisionGuard&) = delete;
  int32_t Saved;
};

// ---------------------------------------------------------------------------
// Records.

void BigFloatNew(PBigFloat& x);             // all five fields 0, no buffer
void BigFloatFree(PBigFloat& x);            // nil does nothing; x := nil
void BigFloatFree2(PBigFloat& x, PBigFloat& y);
void BigFloatFreeArray(PBigFloat* Arr, int32_t n);  // i = n-1..0
void BigComplexNew(PBigComplex& z);         // both parts allocated, zero
void BigComplexFree(PBigComplex& z);        // Re, then Im, then the record
void BigComplexFreeArray(PBigComplex* Arr, int32_t n);
void BigFloatSwap(PBigFloat a, PBigFloat b);        // all five fields
void BigComplexSwap(PBigComplex a, PBigComplex b);  // the part pointers

// ---------------------------------------------------------------------------
// Rounding, values and conversions (results rounded to P unless said).

void BigFloatRound(PBigFloat x);
void BigFloatAssign(PBigFloat dest, PBigFloat src);
void BigFloatSetOne(PBigFloat a);       // mantissa 2^(P-1), Exponent 1-P
void BigFloatSetMinusOne(PBigFloat a);
void BigFloatSetInt(PBigFloat a, int64_t v);
void BigFloatSetWord(PBigFloat a, uint64_t v);
void BigFloatFromBigInt(PBigFloat dest, PBigInt src);
// dest := src rounded to the nearest integer, halves away from zero; not
// rounded to P.
void BigFloatRoundToBigInt(PBigInt dest, PBigFloat src);
// Drops the fractional bits of a (toward zero), then rounds.
void BigFloatTrunc(PBigFloat a);

// ---------------------------------------------------------------------------
// Pools of temporaries. Every take returns the mark (Top before the take)
// and hands out records set to zero (Count, Sign, Exponent 0; both parts of
// a complex record), their buffers kept.

struct TBigFloatTempPool {
  PBigFloat* Items;
  int32_t Allocated;  // a multiple of 16
  int32_t Top;
};
struct TBigComplexTempPool {
  PBigComplex* Items;
  int32_t Allocated;
  int32_t Top;
};
extern TBigFloatTempPool BigFloatTempPool;
extern TBigComplexTempPool BigComplexTempPool;

int32_t BigFloatTempGet(PBigFloat& x);
int32_t BigFloatTempGet2(PBigFloat& x, PBigFloat& y);
int32_t BigFloatTempGet3(PBigFloat& x, PBigFloat& y, PBigFloat& z);
// *Vars[i] := record Top+i for i = High..0.
int32_t BigFloatTempGetVars(PBigFloat* const* Vars, int32_t High);
// Arr[i] := record Top+i for i = n-1..0.
int32_t BigFloatTempGetN(PBigFloat* Arr, int32_t n);
int32_t BigFloatTempMark();
void BigFloatTempRelease(int32_t mark);   // Top := mark when mark < Top
void BigFloatTempGrow(int32_t n);         // (11, 12, 1) past 0x7FFFFFF
void BigFloatTempInit();
void BigFloatTempDone();

int32_t BigComplexTempGet(PBigComplex& z);
int32_t BigComplexTempGet3(PBigComplex& x, PBigComplex& y, PBigComplex& z);
int32_t BigComplexTempGetVars(PBigComplex* const* Vars, int32_t High);
int32_t BigComplexTempGetN(PBigComplex* Arr, int32_t n);
int32_t BigComplexTempMark();
void BigComplexTempRelease(int32_t mark);
void BigComplexTempGrow(int32_t n);       // (11, 104, 1) past 0x7FFFFFF
void BigComplexTempInit();
void BigComplexTempDone();

// Release to the mark taken at construction, on every path
// (TTempMarkGuard, bigint_storage.h).
using TBigFloatTempGuard = TTempMarkGuard<BigFloatTempMark, BigFloatTempRelease>;
using TBigComplexTempGuard = TTempMarkGuard<BigComplexTempMark, BigComplexTempRelease>;

// Unit start (empty pools, zero caches) and end (caches, then the complex
// pool, then the float pool).
void BigFloatUnitInit();
void BigFloatUnitDone();

// ---------------------------------------------------------------------------
// Arithmetic. top(x) = Exponent + bit length of the mantissa.
//
// The additive forms return true when they changed, or could have changed,
// the first operand: false exactly when the addend is zero or lies entirely
// more than P bits below the top of a.

bool BigFloatAdd(PBigFloat a, PBigFloat b);     // a := a + b
bool BigFloatSub(PBigFloat a, PBigFloat b);     // a := a - b
bool BigFloatAddWord(PBigFloat a, uint64_t w);
bool BigFloatSubWord(PBigFloat a, uint64_t w);
bool BigFloatInc(PBigFloat a);                  // a := a + 1
bool BigFloatDec(PBigFloat a);                  // a := a - 1
void BigFloatAdd3(PBigFloat dest, PBigFloat a, PBigFloat b);
void BigFloatSub3(PBigFloat dest, PBigFloat a, PBigFloat b);

// -1, 0, 1. Operands of equal sign must be rounded (mantissa lengths a
// multiple of 64): (11, 1, 1) for a, (11, 1, 2) for b.
int32_t BigFloatCompare(PBigFloat a, PBigFloat b);
int32_t BigFloatCompareAbs(PBigFloat a, PBigFloat b);

void BigFloatMulInPlace(PBigFloat a, PBigFloat b);     // a := a * b
void BigFloatMul(PBigFloat dest, PBigFloat a, PBigFloat b);
void BigFloatSqrInPlace(PBigFloat a);
void BigFloatSqr(PBigFloat dest, PBigFloat a);
// Quotients are truncated to P + 1 or P + 2 bits, then rounded.
void BigFloatDiv(PBigFloat a, PBigFloat b);            // (11, 2, 1) b = 0
void BigFloatDivInt(PBigFloat a, int64_t d);           // (11, 5, 1) d = 0
void BigFloatDivWord(PBigFloat a, uint64_t d);         // (11, 6, 1) d = 0
void BigFloatInvert(PBigFloat a);                      // (11, 7, 1) a = 0
void BigFloatReciprocal(PBigFloat dest, PBigFloat b);  // (11, 8, 1) b = 0
// a := sqrt(a), the floor of the root at P + 1 bits, then rounded;
// (11, 11, 1) for a negative a.
void BigFloatSqrt(PBigFloat a);

// Exact steps on a float that need no rounding; a zero keeps Sign 0 and
// Exponent 0.
inline void BigFloatNegate(PBigFloat x) {
  if (x->Count != 0) x->Sign ^= 1;
}
inline void BigFloatSetZero(PBigFloat x) {
  x->Count = 0;
  x->Sign = 0;
  x->Exponent = 0;
}
// x := x * 2^k by an exponent step.
inline void BigFloatScale2(PBigFloat x, int32_t k) {
  if (x->Count != 0) x->Exponent += k;
}

}  // namespace kz
