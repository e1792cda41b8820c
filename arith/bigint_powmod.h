// Modular powering b^e mod m with three reduction engines (plain division
// by a normalised modulus, Montgomery, Barrett) behind one sliding-window
// scan; Montgomery and Barrett reduction; and the Barrett cache, a
// process-wide reciprocal of one modulus that turns every BigIntMod by that
// modulus into a Barrett reduction. The cache records BarrettModulus and
// BarrettMu are declared in arith/bigint_storage.h.
#pragma once
#include <cstdint>
#include "arith/kz64_types.h"
#include "arith/thresholds.h"

namespace kz {

// Method codes of the powering; any value other than 0, 1, 2 counts as 3.
enum : int32_t {
  PowModChoose = 0,
  PowModPlain = 1,
  PowModMontgomery = 2,
  PowModBarrett = 3,
};

// b := b^e mod m in [0, m). e < 0 raises (10, 21, 1); m <= 0 raises
// (10, 21, 2). Method 0 picks the engine from m (BigIntPowModMethod).
void BigIntPowMod(PBigInt b, PBigInt e, PBigInt m, int32_t Method);
// The same for a word exponent; m <= 0 raises (10, 22, 1).
void BigIntPowModWord(PBigInt b, uint64_t e, PBigInt m, int32_t Method);
// The method code chosen for m: 3 above 112 limbs, 2 for odd m above 5
// limbs, 3 for even m above 98 limbs, 1 otherwise.
int32_t BigIntPowModMethod(PBigInt m);
// Widest sliding window of the powering and the curve products, and the
// odd multiples x, x^3, ..., x^(2^w - 1) its table holds at that width.
constexpr int32_t MaxWindowWidth = 10;
constexpr int32_t MaxWindowEntries = 1 << (MaxWindowWidth - 1);
// The window lookup of both: width i + 1 for the first i with
// bits <= Limits[i] (MaxWindowWidth - 1 ascending limits), MaxWindowWidth
// past the last, capped at kmax.
int32_t WindowWidthFromLimits(const int32_t* Limits, int32_t bits, int32_t kmax);

// Sliding-window width for an exponent of the given bits, capped at kmax.
// bits < 1, kmax < 1 or kmax > MaxWindowWidth raises (10, 50, 1).
int32_t PowWindowSize(int32_t bits, int32_t kmax);

// The engines, for 0 < b < m, b != 1, e >= 2 (m odd for Montgomery, m >= 3
// for Barrett). They take pool temporaries; the caller holds the mark.
void BigIntPowModPlain(PBigInt b, PBigInt e, PBigInt m);
void BigIntPowModMont(PBigInt b, PBigInt e, PBigInt m);
void BigIntPowModBarrett(PBigInt b, PBigInt e, PBigInt m);

// BarrettModulus := m, BarrettMu := floor(B^(2n) / m). m < 3 raises
// (10, 24, 1) and leaves the cache empty.
void BarrettCacheSet(PBigInt m);
// Empties the cache (buffers freed); BigIntMod divides again.
void BarrettCacheClear();
// The cache holds m: BigIntMod(a, m) reduces with its reciprocal.
bool BarrettCacheHolds(PBigInt m);

// mu := floor(B^(2n) / m), n = m.Count; m < 3 raises (10, 24, 1).
void BigIntBarrettInit(PBigInt mu, PBigInt m);
// a := a mod m, floored, for m > 0 and mu from BigIntBarrettInit(mu, m); any
// a, also negative or longer than 2n limbs. a must not be m or mu.
void BigIntBarrettReduce(PBigInt a, PBigInt m, PBigInt mu);
// a := a * B^-n mod m, lazily reduced (below B^n, not necessarily below m),
// for odd m of n limbs, 0 <= a < m * B^n and minv = -m^-1 mod 2^64.
void BigIntMontReduce(PBigInt a, PBigInt m, uint64_t minv);

// Numbers of BarrettMinLimbs limbs or more (arith/thresholds.h) are reduced
// through the Barrett cache while a worker's job runs.

// Holds n in the Barrett cache from construction to Release (or the end of
// the scope) when n is non-negative with BarrettMinLimbs limbs or more;
// does nothing otherwise, and nothing when the cache holds n already. In
// that case an outer hold (or whoever set the cache) holds it for longer:
// the cached reciprocal is n's whatever the holder, so the reductions under
// this hold are the same, and leaving the cache set at its end keeps the
// outer scope's reductions by n on the reciprocal instead of division and
// spares computing it again.
class TBarrettHold {
 public:
  explicit TBarrettHold(PBigInt n)
      : Active(n->Sign == 0 && n->Count >= BarrettMinLimbs && !BarrettCacheHolds(n)) {
    if (Active) BarrettCacheSet(n);
  }
  ~TBarrettHold() { Release(); }
  void Release() {
    if (Active) BarrettCacheClear();
    Active = false;
  }
  TBarrettHold(const TBarrettHold&) = delete;
  TBarrettHold& operator=(const TBarrettHold&) = delete;

 private:
  bool Active;
};

}  // namespace kz
