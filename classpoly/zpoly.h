// Polynomials in one variable X with TBigInt coefficients (error module 26):
// the record and its storage, the operations that need no product, products
// and squares (schoolbook, Karatsuba, a transform modulo 2^K + 1), arithmetic
// modulo a number m and a monic polynomial f, and one root modulo a prime N.
//
// Conventions. Every routine takes PZPoly arguments, the destination first.
// Slot i holds the coefficient of X^i; slots above Degree hold stale values
// that nothing reads. A modulus m is a PBigInt (N in every use); reduced
// coefficients lie in [0, m) (floored BigIntMod). Where a routine accepts a
// nil m, nil means over the integers. A polynomial is monic when its leading
// coefficient is exactly +1.
#pragma once
#include <array>
#include <cstdint>

#include "arith/kz64_types.h"

namespace kz {

// Highest slot index a polynomial may have: the largest 8k - 1 within the
// coefficient array's 16,777,215 entries.
constexpr int32_t ZPolyMaxSlot = 16777207;

using PZPolyCoefs = PBigInt*;  // HighAlloc + 1 entries, each its own heap record

struct TZPoly {
  PZPolyCoefs Coefs;  // nil when no slot is allocated
  int32_t HighAlloc;  // highest allocated slot: -1 or 8k - 1
  int32_t Degree;     // -1 for the zero polynomial; <= HighAlloc
};
using PZPoly = TZPoly*;

// Coefficient tests and the clearing of a slot that keeps its buffer.
inline bool CoefIsZero(const TBigInt* a) { return a->Count == 0; }
inline bool CoefIsPlusOne(const TBigInt* a) {
  return a->Count == 1 && a->Limbs[0] == 1 && a->Sign == 0;
}
inline void CoefSetZero(PBigInt a) {
  a->Count = 0;
  a->Sign = 0;
}

// ---- Record and basic operations (zpoly_basic.cpp) ----

// P := a new empty record (Coefs nil, HighAlloc -1, Degree -1).
void ZPolyNew(PZPoly& P);
// P := a new record holding a copy of src.
void ZPolyNewCopy(PZPoly& P, PZPoly src);
// Frees every slot record, its limbs, the array and the record; P := nil.
// A nil P does nothing.
void ZPolyFree(PZPoly& P);
// Capacity rule: n < 0 frees every slot; otherwise at least slots 0..n
// exist afterwards (HighAlloc rounded to 8k - 1). A smaller n than
// HighAlloc clears the slots above it (records kept) and truncates the
// polynomial modulo X^(n'+1), n' the rounded n. n above ZPolyMaxSlot raises
// (26, 24, 1).
void ZPolyReserve(PZPoly P, int32_t n);
// Lowers Degree past zero top coefficients.
void ZPolyNormalize(PZPoly P);
// dest := src (coefficients copied).
void ZPolyAssign(PZPoly dest, PZPoly src);
// Exchanges the three fields of a and b.
void ZPolySwap(PZPoly a, PZPoly b);

void ZPolySetOne(PZPoly P);               // P := 1
void ZPolySetX(PZPoly P);                 // P := X
void ZPolySetXPow(PZPoly P, int32_t k);   // P := X^k, k >= 0
void ZPolySetXPlusA(PZPoly P, PBigInt c); // P := X + c (c copied, not reduced)

// P := P*X^k in place; k < 0 raises (26, 23, 1).
void ZPolyShl(PZPoly P, int32_t k);
// P := P div X^k in place; k < 0 raises (26, 3, 1).
void ZPolyShr(PZPoly P, int32_t k);
// dest := src div X^k (dest distinct from src); k < 0 raises (26, 4, 1).
void ZPolyShr3(PZPoly dest, PZPoly src, int32_t k);
// P := dP/dX in place, coefficients not reduced.
void ZPolyDerivative(PZPoly P);

// Largest bit length of the coefficients; 0 for the zero polynomial.
int32_t ZPolyMaxBits(PZPoly P);
// c := gcd of the coefficients with the sign of the leading one; a constant
// gives itself, a leading coefficient of magnitude 1 gives it unchanged.
void ZPolyContent(PBigInt c, PZPoly P);

// a := a - b; each coefficient of a that meets a non-zero one of b is
// reduced into [0, m); the others keep their value.
void ZPolySubMod(PZPoly a, PZPoly b, PBigInt m);
// P := P - 1 with the constant kept in [0, m).
void ZPolyDecMod(PZPoly P, PBigInt m);
// P := P - c with the constant reduced into [0, m).
void ZPolySubConstMod(PZPoly P, PBigInt c, PBigInt m);
// P := P - X, not reduced.
void ZPolySubX(PZPoly P);
// Reduces coefficients 0..Degree into [0, m) and normalises; nil m does
// nothing.
void ZPolyReduceCoefs(PZPoly a, PBigInt m);

// Owns a polynomial for one scope: created empty, freed on every exit.
class TZPolyHolder {
 public:
  TZPolyHolder() { ZPolyNew(P); }
  ~TZPolyHolder() { ZPolyFree(P); }
  TZPolyHolder(const TZPolyHolder&) = delete;
  TZPolyHolder& operator=(const TZPolyHolder&) = delete;
  operator PZPoly() const { return P; }
  PZPoly operator->() const { return P; }
  PZPoly P = nullptr;
};

// ---- Products (zpoly_mul.cpp, zpoly_fft.cpp) ----

// Crossover tables, entries 1..256 (entry 0 unused): the number of limbs of
// the modulus from which the transform replaces Karatsuba. The square table
// is indexed by the degree squared, the product table by
// (da + db + 1) div 2.
extern const std::array<int32_t, 257> ZPolySqrThreshold;
extern const std::array<int32_t, 257> ZPolyMulThreshold;

// a := a^2 and a := a*b with coefficients in [0, m), normalised; m must be
// given. b may be a.
void ZPolySqrMod(PZPoly a, PBigInt m);
void ZPolyMulMod(PZPoly a, PZPoly b, PBigInt m);
// 0 schoolbook, 1 Karatsuba, 2 transform, for a modulus of that many limbs.
// Below 4 limbs the schoolbook method serves up to degree (the table index
// for products) ZPolySmallModulusTransformDegree and the transform, which
// then packs several coefficients per point, from there on (measured by
// bench_zpoly_mul: at degree 128 with one limb, 0.36 ms against 0.13 ms).
constexpr int32_t ZPolySmallModulusTransformDegree = 128;
int32_t ZPolySqrMethod(int32_t limbs, int32_t d);
int32_t ZPolyMulMethod(int32_t limbs, int32_t da, int32_t db);

// The three methods. With m given the result is reduced and normalised;
// with m nil it is over the integers with Degree da + db (2d), not
// normalised. b may be a.
void ZPolySqrSchool(PZPoly a, PBigInt m);
void ZPolyMulSchool(PZPoly a, PZPoly b, PBigInt m);
void ZPolySqrKaratsuba(PZPoly a, PBigInt m);
void ZPolyMulKaratsuba(PZPoly a, PZPoly b, PBigInt m);
void ZPolySqrFFT(PZPoly a, PBigInt m);
void ZPolyMulFFT(PZPoly a, PZPoly b, PBigInt m);

// The transform packs g coefficients into each point when its operands
// coefficients are non-negative and a model of its cost says so: the n
// pointwise products (costed like the limb products) and the butterflies,
// ZPolyButterflyCost basecase limb products per limb of a point each
// (bench_zpoly_mul measures it). Returns the best g in 1..ZPolyMaxPacking
// for degrees da, db and coefficients of bitsA, bitsB bits.
constexpr double ZPolyButterflyCost = 2.0;
constexpr int32_t ZPolyMaxPacking = 64;
int32_t ZPolyTransformPacking(int32_t da, int32_t db, int64_t bitsA, int64_t bitsB, bool sqr);

// Scratch slots the Karatsuba recursion needs at degree n.
int32_t ZPolyKaratsubaScratch(int32_t n);
// R[0..2n] := A[0..n]*B[0..n] (or A^2) over the integers; T holds
// ZPolyKaratsubaScratch(n) scratch records. R, A, B and T are disjoint.
void ZPolySqrKaratsubaRec(PBigInt* R, PBigInt* A, PBigInt* T, int32_t n);
void ZPolyMulKaratsubaRec(PBigInt* R, PBigInt* A, PBigInt* B, PBigInt* T, int32_t n);

// Smallest k with 2^k >= n; 0 for n <= 0. n above 2^30 raises (26, 150, 1).
int32_t CeilLog2(int32_t n);
// x := x*2^e modulo M = 2^K + 1 for x in [0, 2^K]; t scratch. e <= 0
// leaves x; e must be below K.
void FermatMulPow2(PBigInt x, PBigInt M, PBigInt t, int32_t e, int32_t K);
// Transforms of length 2^(L+1) in place on A[0..2^(L+1)-1], residues in
// [0, 2^K] modulo M = 2^K + 1, root of unity 2^s: forward in natural order
// to bit-reversed order, inverse from bit-reversed to natural order
// (without the division by the length). The transforms run on limb vectors
// of their own: M, t1 and t2 are not read (any records, even nil, serve).
void FermatFFT(PBigInt* A, int32_t s, int32_t L, PBigInt M, PBigInt t1, PBigInt t2, int32_t K);
void FermatFFTInverse(PBigInt* A, int32_t s, int32_t L, PBigInt M, PBigInt t1, PBigInt t2,
                      int32_t K);

// ---- Arithmetic modulo (f, m) (zpoly_mod.cpp) ----

// True when the leading coefficient is exactly +1.
bool ZPolyIsMonic(PZPoly P);
// r := P(x) mod m by Horner's rule; a constant is returned unreduced.
void ZPolyEvalMod(PBigInt r, PBigInt x, PBigInt m, PZPoly P);
// Divides P by its leading coefficient modulo m, dropping leading
// coefficients that are not invertible; false when none is left.
bool ZPolyMakeMonic(PZPoly P, PBigInt m);
// a := a mod b, b monic; b zero raises (26, 20, 1), not monic (26, 20, 2).
void ZPolyRemMonic(PZPoly a, PZPoly b, PBigInt m);
// a := a div b, b monic, the remainder dropped unseen; b zero raises
// (26, 2, 1), not monic (26, 2, 2).
void ZPolyDivExactMonic(PZPoly a, PZPoly b, PBigInt m);
// a := the monic gcd of a and b modulo m; b unchanged. A step divisor with
// no invertible coefficient raises (26, 10, 1).
void ZPolyGcdMod(PZPoly a, PZPoly b, PBigInt m);
// a := (a*b) div X^s, reduced and normalised; s < 0 raises (26, 22, 1).
void ZPolyMulHigh(PZPoly a, PZPoly b, int32_t s, PBigInt m);
// R := floor(X^(2n)/f) mod m for the monic f of degree n >= 1 (else
// (26, 40, 1)); f is unchanged afterwards.
void ZPolyNewtonInverse(PZPoly R, PZPoly f, PBigInt m);
// a := a mod f with R from ZPolyNewtonInverse, n = deg f, T scratch. A
// round that does not lower the degree (f not monic) raises (26, 41, 1).
void ZPolyRemPre(PZPoly a, PZPoly f, PZPoly R, PZPoly T, int32_t n, PBigInt m);
// a := X^e mod (f, m) and a := (X + c)^e mod (f, m), e >= 0, f monic. A zero
// f raises (26, 34, 1), respectively (26, 35, 1); a non-monic f (26, 20, 2).
void ZPolyPowXMod(PZPoly a, PBigInt e, PZPoly f, PBigInt m);
void ZPolyPowXPlusAMod(PZPoly a, PBigInt c, PBigInt e, PZPoly f, PBigInt m);
// a := a^k mod (f, m) for a word k, f monic; k = 0 gives 1. A zero f raises
// (26, 36, 1), a constant f gives 0, a non-monic f (26, 20, 2).
void ZPolyPowMod(PZPoly a, uint64_t k, PZPoly f, PBigInt m);
// a := lc(b)^(deg a - deg b + 1)*a mod b over the integers, for
// deg a >= deg b >= 0; t scratch.
void ZPolyPseudoRem(PZPoly a, PZPoly b, PBigInt t);
// r := the discriminant of f over the integers (0 for degree <= 1).
void ZPolyDiscriminant(PBigInt r, PZPoly f);

// ---- Root modulo N (zpoly_root.cpp) ----

// Powers computed without a proper split before the splitting gives up.
constexpr int32_t ZPolyRootTryLimit = 512;
// Candidates g tried by the search for a generator of the roots of unity.
constexpr int32_t RootOfUnitySearchLimit = 1 << 16;

// H (monic, splitting into distinct linear factors modulo the prime N) :=
// one linear factor X + r0, r0 in [0, N). A polynomial of degree <= 1 comes
// back with its coefficients reduced; Degree -1 when the splitting gives up.
// The first power of the splitting, (X + a)^e mod H, also gives (X + a)^N
// mod H, and from it G, the gcd of H with X^N - X, the product of the
// linear factors of H: H := G when G is a proper factor, so that a
// polynomial without a root modulo N ends at once as the constant 1 (Degree
// 0), and otherwise the splitting goes on with G (StageInfo shows its
// degree). A
// root of unity whose powers do not come back to 1 after r steps shows that
// N is not prime and raises (26, 52, 1).
// Writes StageInfo (the degree being split) through the shared block.
// Returns false when the linear part showed that H does not split into
// distinct linear factors (G a proper factor, or none), true otherwise
// (also for the degrees up to 4 that the closed formulas solve unchecked).
bool ZPolyFindRoot(PZPoly H, PBigInt N, PBigInt SqrtAux);
// Returns r = gcd(N - 1, k) with k = d (even d) or 2d (odd d); e := (N-1)/r
// and zeta := a primitive r-th root of unity modulo N. No generator among
// RootOfUnitySearchLimit candidates raises (26, 51, 1); d < 1 raises
// (26, 51, 2).
uint64_t RootOfUnityMod(PBigInt zeta, PBigInt e, PBigInt N, int32_t d);
// Closed formulas for a monic H of degree 2, 3 and 4: H := a linear factor.
// The cubic and quartic answer false (H unchanged) when they do not apply.
void ZPolyRootQuadratic(PZPoly H, PBigInt N, PBigInt SqrtAux);
bool ZPolyRootCubic(PZPoly H, PBigInt N);
bool ZPolyRootQuartic(PZPoly H, PBigInt N, PBigInt SqrtAux);
// V := V_k(P, 1) mod N, W := V_(k+1)(P, 1) mod N, for k >= 1; V, W, P
// distinct records.
void LucasVLadder(PBigInt V, PBigInt W, PBigInt P, PBigInt k, PBigInt N);

}  // namespace kz
