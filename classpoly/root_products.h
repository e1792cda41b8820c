// Products of float and complex polynomials from their roots.
//
// A list collects factors (x - r for real r, x^2 - 2 Re(z) x + |z|^2 for a
// pair of conjugate roots z and conj(z), x - z for complex z) and multiplies
// them two at a time, always the two of smallest degree, so the product tree
// stays balanced; products of a smaller degree of at least 4 go through
// Karatsuba blocks, smaller ones through the schoolbook form. The finishers
// hand the product over as floats, as a monic TZPoly of rounded
// coefficients, as the coordinates A + B w in the basis (1, w) of an
// imaginary quadratic order, or as the bit size of the largest coefficient.
//
// All arithmetic runs at the working precision the caller sets, each
// coefficient operation rounded on its own. Factors are kept with degrees
// that never increase from the front of the list to its back. Real
// polynomials raise with module 25, complex ones with module 24.
#pragma once
#include <cstdint>

#include "classpoly/kz64_bigfloats.h"
#include "classpoly/zpoly.h"

namespace kz {

// Coefs[0..High] each hold their own record; coefficients above Degree are
// not part of the value. High is -1 or 8k - 1, at most 16,777,214.
struct TFloatPoly {
  PBigFloat* Coefs;
  int32_t High;
  int32_t Degree;  // -1 for the zero polynomial
};
using PFloatPoly = TFloatPoly*;

struct TComplexPoly {
  PBigComplex* Coefs;
  int32_t High;
  int32_t Degree;
};
using PComplexPoly = TComplexPoly*;

struct TFloatPolyList {
  PFloatPoly* Items;  // owned factors, degrees non-increasing front to back
  int32_t Capacity;
  int32_t Count;
};
struct TComplexPolyList {
  PComplexPoly* Items;
  int32_t Capacity;
  int32_t Count;
};

// ---------------------------------------------------------------------------
// Polynomial records.

void FloatPolyNew(PFloatPoly& p);    // Coefs nil, High -1, Degree -1
void FloatPolyFree(PFloatPoly& p);   // nil does nothing; p := nil
// Makes High >= n (the next 8k - 1); (25, 1, 1) past 16,777,214.
void FloatPolyReserve(PFloatPoly p, int32_t n);
void FloatPolySwap(PFloatPoly p, PFloatPoly q);  // Coefs, High and Degree
// a := a * b (b unchanged; a and b may be the same polynomial).
void FloatPolyMul(PFloatPoly a, PFloatPoly b);

void ComplexPolyNew(PComplexPoly& p);
void ComplexPolyFree(PComplexPoly& p);
void ComplexPolyReserve(PComplexPoly p, int32_t n);  // (24, 1, 1)
void ComplexPolySwap(PComplexPoly p, PComplexPoly q);
void ComplexPolyMul(PComplexPoly a, PComplexPoly b);

// The method choice and the two product forms under FloatPolyMul, exposed
// for tests and benchmarks. Karatsuba is used when the precision has at
// least 4 limbs and the smaller degree is at least 4.
bool UseKaratsuba(int32_t Limbs, int32_t MinDegree);
void FloatPolyMulSchoolbook(PFloatPoly a, PFloatPoly b);
void FloatPolyMulUnbalanced(PFloatPoly a, PFloatPoly b);
void ComplexPolyMulSchoolbook(PComplexPoly a, PComplexPoly b);
void ComplexPolyMulUnbalanced(PComplexPoly a, PComplexPoly b);

// ---------------------------------------------------------------------------
// Lists of factors.

void FloatPolyListInit(TFloatPolyList& L);   // Items nil, Capacity 0, Count 0
void FloatPolyListDone(TFloatPolyList& L);   // frees factors and array
// Frees the factors; makes room for n of them.
void FloatPolyListClear(TFloatPolyList& L, int32_t n);
void FloatPolyListAddRoot(TFloatPolyList& L, PBigFloat r);  // appends x - r
// Inserts x^2 - 2 Re(z) x + |z|^2 behind every factor of degree >= 2.
void FloatPolyListAddPair(TFloatPolyList& L, PBigComplex z);
void FloatPolyListMultiply(TFloatPolyList& L);  // until one factor remains

void ComplexPolyListInit(TComplexPolyList& L);
void ComplexPolyListDone(TComplexPolyList& L);
void ComplexPolyListClear(TComplexPolyList& L, int32_t n);
void ComplexPolyListAddRoot(TComplexPolyList& L, PBigComplex z);  // x - z
void ComplexPolyListMultiply(TComplexPolyList& L);

// Finishers: each multiplies the list first and needs at least one factor
// (an empty list raises (25, 2, 1) or (24, 2, 1)). All but
// ComplexPolyListProductBits leave the list empty.
//
// Out[0..d] := the coefficients of the product of degree d (moved, not
// copied); Out must hold d + 1 records.
void FloatPolyListProduct(TFloatPolyList& L, PBigFloat* Out);
void ComplexPolyListProduct(TComplexPolyList& L, PBigComplex* Out);
// Z := x^d plus the coefficients 0..d-1 rounded to the nearest integer,
// halves away from zero (real parts for the complex form).
void FloatPolyListProductZ(TFloatPolyList& L, PZPoly Z);
void ComplexPolyListProductZ(TComplexPolyList& L, PZPoly Z);
// With s = sqrt(n) and n = |D|: A[i] + B[i] w is coefficient i for
// i < d, where w = (1 + sqrt(D)) / 2 when n = 3 mod 4 and w = sqrt(D) / 2
// when 4 divides n. A and B get the leading 1 (B's is not a coordinate).
// n = 0 raises (11, 6, 1).
void ComplexPolyListProductZ2(TComplexPolyList& L, PZPoly A, PZPoly B, uint64_t n, PBigFloat s);
// The largest Exponent + bit length over the coefficients, at least 0: the
// integer bits of the largest coefficient (of either part).
int32_t FloatPolyListProductBits(TFloatPolyList& L);
// Leaves the product in the list as its only factor.
int32_t ComplexPolyListProductBits(TComplexPolyList& L);
// The same size for the coordinates of ComplexPolyListProductZ2; n = 0
// raises (11, 5, 1).
int32_t ComplexPolyListProductZ2Bits(TComplexPolyList& L, uint64_t n, PBigFloat s);

// ---------------------------------------------------------------------------
// A factor list that is freed when it goes out of scope.
struct TFloatPolyListHolder {
  TFloatPolyList L;
  TFloatPolyListHolder() { FloatPolyListInit(L); }
  ~TFloatPolyListHolder() { FloatPolyListDone(L); }
  TFloatPolyListHolder(const TFloatPolyListHolder&) = delete;
  TFloatPolyListHolder& operator=(const TFloatPolyListHolder&) = delete;
};
struct TComplexPolyListHolder {
  TComplexPolyList L;
  TComplexPolyListHolder() { ComplexPolyListInit(L); }
  ~TComplexPolyListHolder() { ComplexPolyListDone(L); }
  TComplexPolyListHolder(const TComplexPolyListHolder&) = delete;
  TComplexPolyListHolder& operator=(const TComplexPolyListHolder&) = delete;
};

}  // namespace kz
