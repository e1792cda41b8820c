// Positive definite binary quadratic forms a*x^2 + b*x*y + c*y^2 of negative
// discriminant with signed 64-bit coefficients: single-form arithmetic, the
// reduced forms of a discriminant, positions in the class group along a
// basis, form lists with genus characters, and the systems of
// representatives that eta-quotient invariants are evaluated at.
//
// |D| is always passed as a positive 64-bit number. Errors are raised
// through RaiseError with module 23.
//
// Enumeration order of reduced forms (shared by every list here): middle
// coefficient b >= 0 ascending, then a ascending; a form with b > 0 that is
// not ambiguous (b = 0, a = b or a = c) is followed at once by its inverse
// (a, -b, c). The first form is the principal form.
#pragma once
#include <cstdint>
#include <vector>

#include "classpoly/class_invariant.h"

namespace kz {

// One form (a, b, c) in a 32-byte record.
struct TQuadForm64E {
  int64_t A;
  int64_t B;
  int64_t C;
  int64_t Reserved;
};

using TDynQuadForm64EArray = std::vector<TQuadForm64E>;
using ArrayOfInt32 = std::vector<int32_t>;

// A basis of the class group: Count generators (1..4), the order of each in
// the decomposition, and each generator's index in the enumerated list of
// reduced forms. Only the first Count entries are read.
struct TClassGroupBasis {
  int32_t Count;
  int32_t Orders[4];
  int32_t Generators[4];
};

// ---- Word extended gcd -------------------------------------------------

// g = gcd(a, b) >= 0 and t with s*a + t*b = g for some s. Callers pass
// positive arguments.
int64_t WordXGcdHalf(int64_t a, int64_t b, int64_t& t);
// g = gcd(a, b) >= 0 with s*a + t*b = g.
int64_t WordXGcd(int64_t a, int64_t b, int64_t& s, int64_t& t);

// ---- Single forms ------------------------------------------------------

// The reduced form (-A < B <= A <= C, B >= 0 when A = C) equivalent to the
// positive definite form (a, b, c). A first coefficient that is not
// positive (at entry or after a swap) raises (23, 6, 1).
void QuadFormReduce(int64_t a, int64_t b, int64_t c, int64_t& A, int64_t& B, int64_t& C);

// c = ((b^2 + |D|) div 4) div a with the remainder of the last division;
// a > 0 and b = D (mod 2). A quotient beyond the signed 64-bit range raises
// (23, 1, 1).
int64_t QuadFormC(int64_t a, int64_t b, int64_t AbsD, int64_t& Rem);

// The reduced composition of the classes of (a1, b1, .) and (a2, b2, c2) of
// discriminant -|D|. A composition whose third coefficient is not a
// non-negative integer raises (23, 1, 1).
void QuadFormCompose(int64_t a1, int64_t b1, int64_t a2, int64_t b2, int64_t c2, int64_t AbsD,
                     int64_t& A, int64_t& B, int64_t& C);

// ---- Reduced forms of a discriminant -----------------------------------

// The largest middle coefficient of a reduced form of discriminant -x,
// floor(sqrt(x / 3)), exact in integers.
uint64_t QuadFormsMiddleBound(uint64_t x);

// All h reduced forms of -|D| in enumeration order, where |D| = 4x when
// x = 1 or 2 (mod 4) (x is then a squarefree kernel) and |D| = x otherwise.
// More forms than h raises (23, 2, 1) (a form) or (23, 2, 2) (its inverse),
// fewer (23, 2, 3). No primitivity test: for fundamental discriminants.
void QuadFormsReduced(TDynQuadForm64EArray& Forms, int64_t x, int32_t h, bool WithInverses);

// All h primitive reduced forms a*x^2 + 2b*x*y + c*y^2 of -4d, stored as
// (a, b, c) with the half middle coefficient, in enumeration order. Errors
// (23, 3, 1..3) as above.
void QuadFormsReducedEven(TDynQuadForm64EArray& Forms, int64_t d, int32_t h, bool WithInverses);

// Positions of the forms along a basis of k = 1..4 generators: the form
// g1^i1 ... gk^ik gets i1*(n2...nk) + ... + ik (g1 most significant).
// Positions must hold Forms.size() entries; forms the walk does not reach
// keep their value. A generator index outside the list raises (23, 4, 2),
// orders whose product (counts below 1 taken as 1) exceeds h raise
// (23, 4, 3), a composed form missing from the list raises (23, 4, 1).
void QuadFormsWalk1(ArrayOfInt32& Positions, const TDynQuadForm64EArray& Forms, int64_t AbsD,
                    int32_t h, int32_t n1, int32_t g1);
void QuadFormsWalk2(ArrayOfInt32& Positions, const TDynQuadForm64EArray& Forms, int64_t AbsD,
                    int32_t h, int32_t n1, int32_t n2, int32_t g1, int32_t g2);
void QuadFormsWalk3(ArrayOfInt32& Positions, const TDynQuadForm64EArray& Forms, int64_t AbsD,
                    int32_t h, int32_t n1, int32_t n2, int32_t n3, int32_t g1, int32_t g2,
                    int32_t g3);
void QuadFormsWalk4(ArrayOfInt32& Positions, const TDynQuadForm64EArray& Forms, int64_t AbsD,
                    int32_t h, int32_t n1, int32_t n2, int32_t n3, int32_t n4, int32_t g1,
                    int32_t g2, int32_t g3, int32_t g4);

// The forms QuadFormsGroupOrder numbers, in enumeration order: those of
// -|D| when d = 3 (mod 8) or the code is a two-prime code, else those of -4d
// (true middle coefficients). Returns the |D| of that enumeration.
int64_t QuadFormsGroupForms(TDynQuadForm64EArray& Forms, int64_t d, int32_t h,
                            ClassInvariantCode Code);

// Positions (h entries) of the reduced forms of the squarefree kernel d in
// the numbering of the basis: the forms of -|D| when d = 3 (mod 8) or the
// code is a two-prime code, else those of -4d. A basis count outside 1..4
// raises (23, 5, 1); an order below 2 or orders whose product is not h
// (23, 5, 3); a generator index outside the list (23, 4, 2); a generator g
// of order n with g^n not principal (23, 5, 4); a basis that does not
// number the h classes 0..h-1 once each (23, 5, 2). All before a position
// is written past the h entries.
void QuadFormsGroupOrder(ArrayOfInt32& Positions, int64_t d, int32_t h, ClassInvariantCode Code,
                         const TClassGroupBasis& Basis);

// ---- Form lists --------------------------------------------------------

// One list entry: a form with b >= 0, a number Rep (odd, above 2, prime to
// the discriminant) that it represents, its genus bit mask, and whether it
// stands for one class (Ambiguous 1) or for itself and (a, -b, c).
struct TFormEntry {
  int64_t A;
  int64_t B;
  int64_t C;
  int64_t Rep;
  int32_t Genus;
  int32_t Ambiguous;
};

// The reduced forms of a discriminant, one per pair of inverse classes, with
// genus data on request. Prime discriminants are stored reduced: an odd
// prime p as p when p = 1 (mod 4), else -p; the 2-part as -1 (for -4), -2
// (for -8) or 2 (for 8); the negative ones first.
struct TFormList {
  TFormEntry* Items;
  int32_t Capacity;
  int32_t Count;
  int64_t AbsD;
  int64_t D0;
  int64_t PrimeDisc[16];
  int32_t PrimeDiscCount;
  int32_t NegPrimeDiscCount;
  int64_t SubfieldD[32];
  int64_t SubfieldMask[32];
  int32_t ClassCount;
  int32_t AmbiguousCount;
  int32_t Code;
  bool GenusDone;
  bool SubfieldsDone;
  // True: forms of -|D|; false: half middle coefficients, forms
  // a*x^2 + 2b*x*y + c*y^2 of -4d.
  bool TrueMiddle;
};

void FormListInit(TFormList& List);
void FormListDone(TFormList& List);
// (Re)builds the list of |D| for an invariant code: true middle coefficients
// for positive codes, half middle coefficients for the Weber codes. |D| = 1
// or 2 (mod 4) raises (23, 113, 1), |D| below 3 raises (23, 113, 2). The
// class count is not checked here.
void FormListBuild(TFormList& List, int64_t AbsD, ClassInvariantCode Code);
// Prime discriminants, Rep and Genus of every entry; once. No represented
// number found raises (23, 110, 1) (true middle) or (23, 111, 1) (half).
void FormListGenus(TFormList& List);
// The real quadratic subfields of the genus field; once; after
// FormListGenus, else (23, 101, 1). More than six prime discriminants, or an
// ambiguous count beyond 2^(t-1), raises (23, 101, 2).
void FormListSubfields(TFormList& List);
// True when i and k have an odd number of common set bits (i < 32, k taken
// modulo 32).
bool WalshSign(uint32_t i, uint32_t k);
// True when x has an even number of set bits.
bool IntParityEven(uint32_t x);

// Growth and appends, used by the builders.
void FormListGrow(TFormList& List);
void FormListAddAmbiguous(TFormList& List, int64_t a, int64_t b, int64_t c);
void FormListAddPair(TFormList& List, int64_t a, int64_t b, int64_t c);
void FormListClear(TFormList& List);

// Frees a form list when it goes out of scope.
struct TFormListGuard {
  TFormList& List;
  explicit TFormListGuard(TFormList& L) : List(L) {}
  ~TFormListGuard() { FormListDone(List); }
  TFormListGuard(const TFormListGuard&) = delete;
  TFormListGuard& operator=(const TFormListGuard&) = delete;
};

// ---- Eta-quotient systems ----------------------------------------------

// One representative per class, in the expanded order of the form list
// (every non-ambiguous entry followed by its inverse): the form, and the
// class (expanded index) and genus of its transformed form.
struct TEtaEntry {
  int64_t A;
  int64_t B;
  int64_t C;
  int32_t Genus;
  int32_t ClassIndex;
};

// Representatives for a simple eta quotient of level N and prime p: first
// coefficients prime to the level's primes, middle coefficients = B0
// (mod 2N), p | C; the transformed form is (C/p, B, p*A).
struct TEtaSystem {
  TEtaEntry* Items;
  int64_t AbsD;
  int64_t B0;
  int32_t Total;
  int32_t Count;
  int32_t AmbiguousCount;
  int32_t Level;
  int32_t Prime;
  int32_t Code;
};

struct TDoubleEtaEntry {
  int64_t A;
  int64_t B;
  int64_t C;
  int32_t Genus;
  int32_t ClassIndex;
  int32_t SelfPaired;
};

// Representatives for a double eta quotient of primes p1, p2 and level N:
// the transformed form is (C/N, B, N*A). Source and Transformed exist only
// during the build.
struct TDoubleEtaSystem {
  TDoubleEtaEntry* Items;
  TQuadForm64E* Source;
  TQuadForm64E* Transformed;
  int64_t AbsD;
  int64_t B0;
  int32_t Count;
  int32_t Total;
  int32_t AmbiguousCount;
  int32_t PrincipalGenus;
  int32_t TransformedGenus;
  int32_t Level;
  int32_t Prime1;
  int32_t Prime2;
  int32_t Code;
};

void EtaSystemInit(TEtaSystem& System);
void EtaSystemDone(TEtaSystem& System);
// From a list built for a simple eta-quotient code (true middle
// coefficients; run FormListGenus first where genus data is needed).
// (23, 206, 1) empty list; (23, 206, 2) -|D| not a square modulo p;
// (23, 206, 3) a code that does not suit the discriminant (a move loop that
// cannot end); (23, 206, 4) a coefficient overflow; (23, 206, 5) a
// transformed form missing from the list; (23, 206, 6) not a simple
// eta-quotient code.
void EtaSystemBuild(TEtaSystem& System, const TFormList& List);

void DoubleEtaSystemInit(TDoubleEtaSystem& System);
void DoubleEtaSystemDone(TDoubleEtaSystem& System);
// (23, 301, 1) empty list; (23, 301, 2) -|D| a non-residue modulo a prime;
// (23, 301, 3) both primes divide D; (23, 301, 4) not a two-prime code;
// (23, 302, 1) the principal form's a divisible by a prime; (23, 302, 2) a
// move loop that cannot end; (23, 302, 3) a coefficient overflow;
// (23, 302, 4) a transformed form missing from the list.
void DoubleEtaSystemBuild(TDoubleEtaSystem& System, const TFormList& List);

struct TEtaSystemGuard {
  TEtaSystem& System;
  explicit TEtaSystemGuard(TEtaSystem& S) : System(S) {}
  ~TEtaSystemGuard() { EtaSystemDone(System); }
  TEtaSystemGuard(const TEtaSystemGuard&) = delete;
  TEtaSystemGuard& operator=(const TEtaSystemGuard&) = delete;
};

struct TDoubleEtaSystemGuard {
  TDoubleEtaSystem& System;
  explicit TDoubleEtaSystemGuard(TDoubleEtaSystem& S) : System(S) {}
  ~TDoubleEtaSystemGuard() { DoubleEtaSystemDone(System); }
  TDoubleEtaSystemGuard(const TDoubleEtaSystemGuard&) = delete;
  TDoubleEtaSystemGuard& operator=(const TDoubleEtaSystemGuard&) = delete;
};

}  // namespace kz
