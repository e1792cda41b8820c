// The Galois-tower method: for a discriminant whose data-file entry gives a
// chain of subgroups of the class group, the ring class field is a tower of
// relative extensions of degrees d1, d2, ..., dL (product h). The tower is
// built in floating point from the invariant's values in class-group order,
// each level becomes integer polynomials over a common denominator, and a
// root of the class polynomial modulo N is found level by level, one
// polynomial of degree dk at a time.
//
// Errors (module 19): (19, 110, 1..3) a key
// that is not squarefree or has more than six prime factors; (19, 112, 1) a
// rounded level polynomial with discriminant 0; (19, 112, 2) a discriminant
// whose square-free-reduced part is not a square. Errors of the data files
// (19, 111, s), the errors of galois_values and those of the form,
// polynomial and float routines pass through after the tower is released.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "arith/kz64_types.h"
#include "classpoly/galois_files.h"
#include "classpoly/kz64_bigfloats.h"
#include "classpoly/kz64_quadforms.h"
#include "classpoly/zpoly.h"

namespace kz {

// Ranges of class numbers per genus count f in which the data files are
// consulted (h div f must also not be prime).
struct TGaloisRange {
  int32_t Genera;
  int32_t MinH;
  int32_t MaxH;
};
constexpr TGaloisRange GaloisRanges[] = {{1, 9, 243}, {2, 8, 258}, {4, 16, 360}, {8, 32, 496}};

// True when h and f lie inside the method's ranges.
bool GaloisApplies(int32_t h, int32_t f);

// P := X + c0 modulo N whose root -c0 is a root of the class polynomial of
// the returned invariant code; d the squarefree kernel of D, h the class
// number, f the genus count. Built := true once the entry is taken and its
// tower is about to be built (left as it is otherwise), so that the caller
// knows a tower was tried also when the build raises. False when the method
// does not apply (ranges, no usable entry (ReadGaloisEntry), an invariant
// code that does not suit d, a working precision outside the band of
// GaloisPrecisionInBand, a tower estimated to be slower than the general
// route for this N by GaloisTowerPaysFor, a level denominator without an
// inverse modulo N) or gave up (a level polynomial
// that does not split into distinct linear factors modulo N, as only a
// wrong tower's does, or has no root, or on which the root finder gave up);
// P may then have been overwritten.
bool GaloisClassPolyRoot(PZPoly P, int64_t d, int32_t h, int32_t f, PBigInt N, PBigInt SqrtAux,
                         int32_t& Code, bool& Built);

// ---- Pieces, exposed for the generator and the tests -------------------

// Whether the invariant Code can be used for the kernel d by this method:
// a Weber code with the residue of d mod 8 and the divisibility by 3 it is
// chosen for, code 2 for d = 3 (mod 8), a simple eta quotient of odd level
// whose prime divides d (d not 7 mod 8; level 9 with its residue
// condition), or a double eta quotient whose primes are unramified or split
// with at least one split. Everything else (0, 1, even levels, quotients
// with coefficients outside Z) is refused.
bool GaloisCodeSuits(ClassInvariantCode Code, int64_t d);

// Prime factors of a squarefree kernel.
struct TKeyFactors {
  int64_t Primes[6];
  int32_t Count;
};
void FactorKey(TKeyFactors& F, int64_t d);

// One tower: the base polynomial and, per level 2..L, dk polynomials in the
// generator of the level below and dk positive denominators.
struct TGaloisRec {
  TClassGroupBasis Basis;
  PZPoly BasePoly;
  std::vector<PZPoly> LevelPolys[GaloisMaxLevels - 1];
  std::vector<PBigInt> LevelDenoms[GaloisMaxLevels - 1];
  int32_t LevelCount;
  int32_t InvariantCode;
};

void GaloisRecInit(TGaloisRec& Rec, const int32_t* Degrees, int32_t L);
void GaloisRecDone(TGaloisRec& Rec);

// Frees a tower on every exit.
struct TGaloisRecGuard {
  TGaloisRec& Rec;
  explicit TGaloisRecGuard(TGaloisRec& R) : Rec(R) {}
  ~TGaloisRecGuard() { GaloisRecDone(Rec); }
  TGaloisRecGuard(const TGaloisRecGuard&) = delete;
  TGaloisRecGuard& operator=(const TGaloisRecGuard&) = delete;
};

// Fills V[0..h-1] with the invariant's values in class-group order at the
// working precision.
using TGaloisValueSource = std::function<void(PBigComplex* V, int32_t h)>;

// Builds the tower of E (shape already checked) at 64 * Words bits from the
// values that Values gives; FactorKey(d) supplies the key primes. The float
// precision and the pools are restored on every exit.
void GaloisTowerBuild(TGaloisRec& Rec, int64_t d, const TGaloisEntry& E, int32_t Words,
                      const TGaloisValueSource& Values);

// The descent modulo N: P := X + c0 from the last level. False when a
// level's denominator has no inverse modulo N, or when a level polynomial
// does not split into distinct linear factors modulo N, has no root or the
// root finder gives up on it: the descent ends there and no stale
// coefficient is taken for a root.
bool GaloisTowerDescend(TGaloisRec& Rec, PZPoly P, int64_t d, PBigInt N, PBigInt SqrtAux);

// c[0..deg] := c * (x - z), deg := deg + 1; a negative deg leaves c.
void ComplexPolyMulLinear(PBigComplex* c, int32_t& deg, PBigComplex z);

// D := the square root of |D| after one factor of every key prime of odd
// multiplicity is divided out. D = 0 raises (19, 112, 1), a non-square
// (19, 112, 2).
void MakeSquareSqrt(PBigInt D, PBigInt Scratch, const TKeyFactors& F);

}  // namespace kz
