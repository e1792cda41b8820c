// Genus decomposition of a class polynomial modulo N.
//
// For an even class number h the discriminant D has f = 2^(t-1) genera (t
// prime discriminants) and the class polynomial H splits over the genus field
// into f factors of degree n = h/f, one per genus. The factors are computed
// in floating point from the invariant values of their forms; for every real
// quadratic subfield Q(sqrt(d_k)) of the genus field the Walsh-Hadamard sum
//   W_k = sum over g of (-1)^popcount(k & g) * H_g
// is sqrt(d_k) times a polynomial with integer coefficients. Those integers
// are rounded and the factor of genus 0, H_0 = (1/f) sum over k of W_k, is put
// together modulo N with square roots of the prime discriminants modulo N in
// place of the real square roots. The integers rounded are far smaller than
// the coefficients of H, and so is the precision needed.
//
// This unit holds the route for the invariants with real values (the Weber
// functions, gamma2 and the simple eta quotients of a prime dividing D) and
// the machinery that the eta-quotient genus routes share: the square roots of
// the prime discriminants, the subfield products, the division by 2^(t-1)
// and the process-wide work tables. Errors are raised with module 19.
#pragma once
#include <cstdint>
#include <functional>

#include "arith/bigint_storage.h"
#include "arith/kz64_types.h"
#include "classpoly/kz64_bigfloats.h"
#include "classpoly/kz64_quadforms.h"
#include "classpoly/root_products.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

// Largest number of genera (and of real subfields) the work tables hold:
// 2^(MaxPrimeDiscs - 1).
constexpr int32_t MaxGenera = 32;

// Error codes (module 19) of the genus routes.
enum : int32_t {
  // (19, 31, 1): a prime discriminant of D for which the job's roots hold no
  // entry (an even prime discriminant counts only as the job's first entry).
  ErrGenusRootMissing = 31,
  // (19, 32, 1): a genus of the form list whose forms do not add up to h/f
  // classes, or a genus index outside 0..f-1; (19, 32, 2): h not a multiple
  // of f, or f outside 2..MaxGenera; (19, 32, 3): a form list without genus
  // or subfield data.
  ErrGenusShape = 32,
  // (19, 33, 1): the halving modulo N met an even (or zero) N, for which
  // no half exists.
  ErrHalvingModulus = 33,
};

// Work tables of the genus routes, one set per process, used by one route at
// a time. Each entry is a pooled record (or an array of them) taken by the
// route that runs and given back by it; outside a route the arrays are nil.
//
// GenusRealCoefs[g], GenusComplexCoefs[g]: the n + 1 coefficients of the
//   factor of genus g (real routes; eta-quotient routes).
// GenusProducts[k]: the image modulo N of sqrt(d_k) (or of its inverse or of
//   the imaginary companion, as the route needs), built from the roots below.
// PrimeDiscSqrtTab[i]: a square root modulo N of prime discriminant i.
// GenusScale[k]: the float scale of the Walsh-Hadamard sum of subfield k.
extern PBigFloat* GenusRealCoefs[MaxGenera];
extern PBigComplex* GenusComplexCoefs[MaxGenera];
extern PBigInt GenusProducts[MaxGenera];
extern PBigInt PrimeDiscSqrtTab[MaxPrimeDiscs];
extern PBigFloat GenusScale[MaxGenera];

// PrimeDiscSqrtTab[0..t-1] (records in place) := square roots modulo N of
// the list's prime discriminants p_i (the even ones held as -1, -2, 2).
// Without job roots (JobRec.Count <= 0) each is computed (SqrtIntModP, its
// errors pass through). Otherwise each p_i takes the first matching entry of
// the job: entry 0 matches p_i = q, where q is the job's first prime
// discriminant divided by 4 when it is -4, -8 or 8, and then gives its root
// halved modulo N; an entry j >= 1 matches when its prime discriminant
// equals p_i. A p_i that no entry matches raises (19, 31, 1).
void PrimeDiscSqrts(PBigInt N, PBigInt SqrtAux, const TFormList& List,
                    const TPrimeDiscRoots& JobRec);

// x := x / 2^k modulo the odd N, for x in [0, N); nothing when k <= 0. An
// even N raises (19, 33, 1).
void DivPow2ModN(PBigInt x, int32_t k, PBigInt N);

// GenusProducts[0..f-1] (records in place) := the images of sqrt(d_k)
// modulo N from PrimeDiscSqrtTab: entry k belongs to the subfield whose mask
// is 2k or 2k + 1, and every product of two negative prime discriminants
// carries the sign that keeps one embedding of the genus field throughout.
void ComputeGenusProducts(const TFormList& List, PBigInt N);

// V[i] (records in place) := the invariant value at list entry i, its
// imaginary part cleared for an ambiguous entry. With Report set, Progress
// per entry and SubStage -1 at the end.
void ClassInvariantValues(PBigComplex* V, const TFormList& List, bool Report);

// GenusRealCoefs[0..f-1] (n + 1 existing records each, n = h/f) := the
// genus factors from the values of the list's forms (FormListGenus done).
void GenusPolys(const TFormList& List, int32_t h, int32_t f, bool Report);

// Bits for the final evaluation: the largest integer size of the scaled
// Walsh-Hadamard sums at the starting precision of h, plus a fifth of it
// (at least 64), scaled by PrecisionPercent above 100. Needs the arrays of
// GenusRealCoefs in place; fills them at the starting precision.
int32_t GenusPrecision(const TFormList& List, int32_t h, int32_t f);

// P := the monic factor of genus 0 of degree h/f modulo N, for a form list
// with genus and subfield data. Leaves BigFloatPrecision at the precision
// used; the work tables are empty again on every exit.
void GenusClassPolyModN(PZPoly P, const TFormList& List, PBigInt N, PBigInt SqrtAux,
                        const TPrimeDiscRoots& JobRec);

// ---- Shared pieces of the genus routes ---------------------------------

// Number of genera and degree of the genus factors of a list with genus and
// subfield data: f := AmbiguousCount, n := ClassCount / f; (19, 32, 2) or
// (19, 32, 3) when the list does not have that shape.
void GenusShape(const TFormList& List, int32_t& f, int32_t& n);

// Takes n + 1 pooled float (complex) records for each of the f arrays of
// GenusRealCoefs (GenusComplexCoefs); when it goes out of scope it frees the
// arrays and sets every work table entry to nil. The pool marks are the
// caller's.
class TGenusCoefTables {
 public:
  TGenusCoefTables(int32_t f, int32_t n, bool Complex);
  ~TGenusCoefTables();
  TGenusCoefTables(const TGenusCoefTables&) = delete;
  TGenusCoefTables& operator=(const TGenusCoefTables&) = delete;

 private:
  int32_t Genera;
};

// y := the Walsh-Hadamard sum W_k[j] of the genus factors: coefficient j of
// genus 0, then those of genus 1..f-1 added or subtracted in this order.
void GenusWalshSumReal(PBigFloat y, int32_t k, int32_t j, int32_t f);
void GenusWalshSumComplex(PBigComplex y, int32_t k, int32_t j, int32_t f);

// The working frame of a genus route over a list: its shape (f genera,
// factors of degree n, h classes, t prime discriminants), marks of the three
// pools and the coefficient tables, all given back on every exit.
struct TGenusRouteFrame {
  const int32_t f, n, h, t;
  TBigIntTempGuard KeepInts;
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  TGenusCoefTables Tables;
  TGenusRouteFrame(const TFormList& List, bool Complex)
      : f(GeneraOf(List)),
        n(List.ClassCount / f),
        h(List.ClassCount),
        t(List.PrimeDiscCount),
        Tables(f, n, Complex) {}

 private:
  static int32_t GeneraOf(const TFormList& List) {
    int32_t f = 0, n = 0;
    GenusShape(List, f, n);
    return f;
  }
};

// The largest of Size(k, j) over k = 0..f-1 and j = n-1 down to 0.
int32_t GenusMaxBits(int32_t f, int32_t n, const std::function<int32_t(int32_t, int32_t)>& Size);

// P := X^n + sum over j < n of c_j X^j with c_j = (sum over k < f of
// r(k, j) * GenusProducts[k]) / 2^(t-1) modulo N, where Coef(r, k, j) sets
// the integer r(k, j). The division by 2^(t-1) goes on the f products or on
// the n coefficients, whichever are fewer.
void GenusAssemble(PZPoly P, int32_t f, int32_t n, int32_t t, PBigInt N,
                   const std::function<void(PBigInt, int32_t, int32_t)>& Coef);

// L := the factors X - V[j] of the Count system entries j of genus Genus
// (of every entry when Genus < 0).
template <class TEntry>
void AddSystemRoots(TComplexPolyList& L, const PBigComplex* V, const TEntry* Items, int32_t Count,
                    int32_t Genus) {
  for (int32_t j = 0; j < Count; ++j)
    if (Genus < 0 || Items[j].Genus == Genus) ComplexPolyListAddRoot(L, V[j]);
}

// GenusComplexCoefs[g] (n + 1 existing records) := the product of X - V[j]
// over the system entries j of genus g, for g = 0..f-1.
template <class TEntry>
void GenusComplexProducts(const PBigComplex* V, const TEntry* Items, int32_t Count, int32_t f,
                          int32_t n) {
  TComplexPolyListHolder H;
  for (int32_t g = 0; g < f; ++g) {
    ComplexPolyListClear(H.L, n);
    AddSystemRoots(H.L, V, Items, Count, g);
    ComplexPolyListProduct(H.L, GenusComplexCoefs[g]);
  }
}

// Integer bits of a float: bit length of the mantissa plus the exponent.
int32_t BigFloatTopBits(PBigFloat y);

// r := y rounded to the nearest integer (halves away from zero), reduced
// modulo N when it has more limbs than N.
void GenusRoundCoef(PBigInt r, PBigFloat y, PBigInt N);

// Factor count by genus of the entries of a form list (1 per ambiguous
// entry, 2 per other entry) checked against n; (19, 32, 1) otherwise.
void GenusCheckFormCounts(const TFormList& List, int32_t f, int32_t n);
// The same for the Count entries of an eta system (one class each).
template <class TEntry>
void GenusCheckEntryCounts(const TEntry* Items, int32_t Count, int32_t f, int32_t n) {
  int32_t Counts[MaxGenera] = {};
  for (int32_t j = 0; j < Count; ++j) {
    const int32_t g = Items[j].Genus;
    if (g < 0 || g >= f) RaiseError(ModClassPoly, ErrGenusShape, 1);
    ++Counts[g];
  }
  for (int32_t g = 0; g < f; ++g)
    if (Counts[g] != n) RaiseError(ModClassPoly, ErrGenusShape, 1);
}

}  // namespace kz
