// Choice of the limb product and square by size, the shared work area and
// the work-area sizes of each algorithm.
#include "arith/limbs_mul.h"
#include "arith/limbs_toom68.h"

#include <memory>

namespace kz {

// Every Toom call that LimbsMulN and LimbsSqr make below the heap cutoff works here, so a product
// started while another is still running would overwrite that product's work limbs.
uint64_t LimbScratch[LimbScratchSize];

namespace {

// Work area used by the capped sub-product choices (same recursion as the
// routines themselves: see the ws offsets in limbs_toom.cpp).
int32_t MulScratch22(int32_t n);
int32_t MulScratch33(int32_t n);
int32_t MulScratch44(int32_t n);

// Below its threshold each capped size falls to the next lower family, down to schoolbook, which
// needs no work area; the declarations above let these and the per-algorithm sizes call each other
// recursively.
int32_t MulScratchUpTo22(int32_t n) { return n < MulToom22Threshold ? 0 : MulScratch22(n); }
int32_t MulScratchUpTo33(int32_t n) { return n < MulToom33Threshold ? MulScratchUpTo22(n) : MulScratch33(n); }
int32_t MulScratchUpTo44(int32_t n) { return n < MulToom44Threshold ? MulScratchUpTo33(n) : MulScratch44(n); }

// k = ceil(n/2): 2k limbs at this level, then what a k-limb sub-product needs after them; n = 9
// gives k = 5, so 10 + MulScratchUpTo22(5).
int32_t MulScratch22(int32_t n) {
  int32_t k = n - n / 2;
  return 2 * k + MulScratchUpTo22(k);
}
// Pieces of k = ceil(n/3) limbs, with sub-products sized at k + 1 limbs; n = 100 gives k = 34, so
// 139 + MulScratchUpTo33(35).
int32_t MulScratch33(int32_t n) {
  int32_t k = (n + 2) / 3;
  return 4 * k + 3 + MulScratchUpTo33(k + 1);
}
// The tail after the 8k + 5 limbs is sized for the larger of a (k+1)-limb sub-product and an area
// that grows with the n - 3k top piece. For n = 100, k = 25 and interp = 51, so the result is 205
// + max(MulScratchUpTo44(26), 51).
int32_t MulScratch44(int32_t n) {
  int32_t k = (n + 3) / 4;
  int32_t sub = MulScratchUpTo44(k + 1);
  int32_t interp = 2 * (n - 3 * k) + 1;
  return 8 * k + 5 + (sub > interp ? sub : interp);
}

int32_t SqrScratch2(int32_t n);
int32_t SqrScratch3(int32_t n);
int32_t SqrScratch4(int32_t n);

int32_t SqrScratchUpTo2(int32_t n) { return n < SqrToom2Threshold ? 0 : SqrScratch2(n); }
int32_t SqrScratchUpTo3(int32_t n) { return n < SqrToom3Threshold ? SqrScratchUpTo2(n) : SqrScratch3(n); }
int32_t SqrScratchUpTo4(int32_t n) { return n < SqrToom4Threshold ? SqrScratchUpTo3(n) : SqrScratch4(n); }

int32_t SqrScratch2(int32_t n) {
  int32_t k = n - n / 2;
  return 2 * k + SqrScratchUpTo2(k);
}
// Same shape as the products, but this level takes 5k + 5 limbs instead of 4k + 3.
int32_t SqrScratch3(int32_t n) {
  int32_t k = (n + 2) / 3;
  return 5 * k + 5 + SqrScratchUpTo3(k + 1);
}
int32_t SqrScratch4(int32_t n) {
  int32_t k = (n + 3) / 4;
  int32_t sub = SqrScratchUpTo4(k + 1);
  int32_t interp = 2 * (n - 3 * k) + 1;
  return 8 * k + 5 + (sub > interp ? sub : interp);
}

}  // namespace

// Up to Toom-44 the size follows the recursion; from MulToom6hThreshold on it is the linear bound
// 2n + MulScratchExtra, which LimbsMulN compares with LimbScratchSize.
int32_t LimbsMulScratchSize(int32_t n) {
  return n < MulToom6hThreshold ? MulScratchUpTo44(n) : 2 * n + MulScratchExtra;
}
int32_t LimbsSqrScratchSize(int32_t n) {
  return n < SqrToom6Threshold ? SqrScratchUpTo4(n) : 2 * n + SqrScratchExtra;
}

// ws is passed down unchanged; MulScratchUpTo22 gives the limbs this choice needs for n.
void LimbsMulUpToToom22(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n) {
  if (n < MulToom22Threshold)
    LimbsMulBasecase(dst, a, b, n, n);
  else
    LimbsMulToom22(dst, a, b, ws, n);
}

void LimbsMulUpToToom33(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n) {
  if (n < MulToom33Threshold)
    LimbsMulUpToToom22(dst, a, b, ws, n);
  else
    LimbsMulToom33(dst, a, b, ws, n);
}

// At or above MulToom44Threshold this stays with Toom-44, so it never reaches the six- or
// eight-way splits.
void LimbsMulUpToToom44(PQWord dst, const uint64_t* a, const uint64_t* b, PQWord ws, int32_t n) {
  if (n < MulToom44Threshold)
    LimbsMulUpToToom33(dst, a, b, ws, n);
  else
    LimbsMulToom44(dst, a, b, ws, n);
}

void LimbsSqrUpToToom2(PQWord dst, const uint64_t* a, PQWord ws, int32_t n) {
  if (n < SqrToom2Threshold)
    LimbsSqrBasecase(dst, a, n);
  else
    LimbsSqrToom2(dst, a, ws, n);
}

void LimbsSqrUpToToom3(PQWord dst, const uint64_t* a, PQWord ws, int32_t n) {
  if (n < SqrToom3Threshold)
    LimbsSqrUpToToom2(dst, a, ws, n);
  else
    LimbsSqrToom3(dst, a, ws, n);
}

void LimbsSqrUpToToom4(PQWord dst, const uint64_t* a, PQWord ws, int32_t n) {
  if (n < SqrToom4Threshold)
    LimbsSqrUpToToom3(dst, a, ws, n);
  else
    LimbsSqrToom4(dst, a, ws, n);
}

// Takes the first range n falls in; every Toom case below the eight-way heap cutoff runs in
// LimbScratch.
void LimbsMulN(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  if (n < MulToom22Threshold) {
    LimbsMulBasecase(dst, a, b, n, n);
  } else if (n < MulToom33Threshold) {
    LimbsMulToom22(dst, a, b, LimbScratch, n);
  } else if (n < MulToom44Threshold) {
    LimbsMulToom33(dst, a, b, LimbScratch, n);
  } else if (n < MulToom6hThreshold) {
    LimbsMulToom44(dst, a, b, LimbScratch, n);
  } else {
    // six- and eight-way splits, in LimbScratch while 2n + MulScratchExtra
    // <= LimbScratchSize, else in a heap block of 2n + MulScratchExtra limbs.
    int32_t need = LimbsMulScratchSize(n);
    if (n < MulToom8hThreshold) {
      LimbsMulToom6h(dst, a, b, LimbScratch, n);
    } else if (need <= LimbScratchSize) {
      LimbsMulToom8h(dst, a, b, LimbScratch, n);
    } else {
      std::unique_ptr<uint64_t[]> ws(new uint64_t[need]);
      LimbsMulToom8h(dst, a, b, ws.get(), n);
    }
  }
}

// Mirrors LimbsMulN with the squaring thresholds and SqrScratchExtra.
void LimbsSqr(PQWord dst, const uint64_t* a, int32_t n) {
  if (n < SqrToom2Threshold) {
    LimbsSqrBasecase(dst, a, n);
  } else if (n < SqrToom3Threshold) {
    LimbsSqrToom2(dst, a, LimbScratch, n);
  } else if (n < SqrToom4Threshold) {
    LimbsSqrToom3(dst, a, LimbScratch, n);
  } else if (n < SqrToom6Threshold) {
    LimbsSqrToom4(dst, a, LimbScratch, n);
  } else {
    // six- and eight-way splits, in LimbScratch while 2n + SqrScratchExtra
    // <= LimbScratchSize, else in a heap block of 2n + SqrScratchExtra limbs.
    int32_t need = LimbsSqrScratchSize(n);
    if (n < SqrToom8Threshold) {
      LimbsSqrToom6(dst, a, LimbScratch, n);
    } else if (need <= LimbScratchSize) {
      LimbsSqrToom8(dst, a, LimbScratch, n);
    } else {
      std::unique_ptr<uint64_t[]> ws(new uint64_t[need]);
      LimbsSqrToom8(dst, a, ws.get(), n);
    }
  }
}

}  // namespace kz
