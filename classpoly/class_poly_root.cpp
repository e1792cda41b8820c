// The class-polynomial root driver and the table of the class-number-2
// discriminants.
#include "classpoly/class_poly_root.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/sqrtmod.h"
#include "classpoly/class_invariant.h"
#include "classpoly/class_number.h"
#include "classpoly/class_poly_errors.h"
#include "classpoly/class_poly_z.h"
#include "classpoly/class_symmetry.h"
#include "classpoly/double_eta.h"
#include "classpoly/galois_tower.h"
#include "classpoly/genus_poly.h"
#include "classpoly/kz64_quadforms.h"
#include "classpoly/simple_eta.h"
#include "classpoly/route_precision.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"
#include "relations/invariant_to_j.h"

namespace kz {

namespace {

// Class numbers below this choose from the invariants with a relation of
// degree 1 in j only, without Z[omega] or double eta quotients.
constexpr int32_t SmallClassNumber = 16;
// From this class number on the invariant may have coefficients in
// Z[omega].
constexpr int32_t OmegaClassNumber = 128;
// Above this class number a Z[omega] invariant is weighed against the best
// invariant with real class polynomial.
constexpr int32_t SecondTryClassNumber = 2048;
// The ratio of size factors below which the second invariant is taken.
constexpr long double SecondInvariantRatio = 1.075L;

// A signed integer of up to 128 bits, given in decimal.
struct TInt128 {
  uint64_t Lo, Hi;
  int32_t Sign;
};

constexpr TInt128 Dec128(const char* s) {
  int32_t Sign = 0;
  if (*s == '-') {
    Sign = 1;
    ++s;
  }
  unsigned __int128 v = 0;
  for (; *s; ++s) v = v * 10 + static_cast<unsigned>(*s - '0');
  return {static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64), Sign};
}

// Hilbert class polynomials x^2 + Bx + C of the discriminants of class
// number 2.
struct TClassNumber2Entry {
  int64_t AbsD;
  TInt128 B, C;
};

constexpr TClassNumber2Entry ClassNumber2Table[] = {
    {15, Dec128("191025"), Dec128("-121287375")},
    {20, Dec128("-1264000"), Dec128("-681472000")},
    {24, Dec128("-4834944"), Dec128("14670139392")},
    {35, Dec128("117964800"), Dec128("-134217728000")},
    {40, Dec128("-425692800"), Dec128("9103145472000")},
    {51, Dec128("5541101568"), Dec128("6262062317568")},
    {52, Dec128("-6896880000"), Dec128("-567663552000000")},
    {88, Dec128("-6294842640000"), Dec128("15798135578688000000")},
    {91, Dec128("10359073013760"), Dec128("-3845689020776448")},
    {115, Dec128("427864611225600"), Dec128("130231327260672000")},
    {123, Dec128("1354146840576000"), Dec128("148809594175488000000")},
    {148, Dec128("-39660183801072000"), Dec128("-7898242515936467904000000")},
    {187, Dec128("4545336381788160000"), Dec128("-3845689020776448000000")},
    {232, Dec128("-604729957849891344000"), Dec128("14871070713157137145512000000000")},
    {235, Dec128("823177419449425920000"), Dec128("11946621170462723407872000")},
    {267, Dec128("19683091854079488000000"), Dec128("531429662672621376897024000000")},
    {403, Dec128("2452811389229331391979520000"), Dec128("-108844203402491055833088000000")},
    {427, Dec128("15611455512523783919812608000"), Dec128("155041756222618916546936832000000")},
};

void SetInt128(PBigInt a, const TInt128& v) { BigIntSetWord2(a, v.Lo, v.Hi, v.Sign); }

void Announce(int64_t StageInfo, int64_t SubStage) {
  ProgressStageInfo(StageInfo);
  ProgressSubStage(SubStage);
  ProgressChanged();
}

struct TChoice {
  ClassInvariantCode Code;
  bool DoubleEta;
  bool Omega;
};

// The invariant for a class number h of the squarefree kernel d.
TChoice ChooseInvariant(int64_t d, int64_t AbsD, int32_t h) {
  const TSettings& S = Settings;
  if (h < SmallClassNumber) return {ChooseClassInvariant(d, AbsD, 1, false, false), false, false};
  if (h < OmegaClassNumber) {
    const ClassInvariantCode Code =
        ChooseClassInvariant(d, AbsD, S.MaxJDegree, false, S.AllowDoubleEtaInvariants);
    return {Code, IsTwoPrimeInvariant(Code), false};
  }
  const ClassInvariantCode Code = ChooseClassInvariant(
      d, AbsD, S.MaxJDegree, S.AllowOmegaInvariants, S.AllowDoubleEtaInvariants);
  TChoice C{Code, IsTwoPrimeInvariant(Code), InvariantPrimeCoprime(Code, d)};
  if (C.Omega && h > SecondTryClassNumber) {
    const ClassInvariantCode Code2 =
        ChooseClassInvariant(d, AbsD, S.MaxJDegree, false, S.AllowDoubleEtaInvariants);
    if (Code2 != 0 && Code2 != 1 &&
        PreferSecondInvariant(ClassInvariantSizeFactor(Code2), ClassInvariantSizeFactor(Code)))
      C = {Code2, IsTwoPrimeInvariant(Code2), false};
  }
  return C;
}

// P := the class polynomial of the list (odd h) or its factor of the
// principal genus (even h).
void BuildClassPoly(PZPoly P, TFormList& List, const TChoice& C, int32_t h, PBigInt N,
                    PBigInt SqrtAux, TPrimeDiscRoots& JobRec, TEtaSystem& Eta,
                    TDoubleEtaSystem& DoubleEta) {
  if (h & 1) {
    if (C.DoubleEta) {
      DoubleEtaSystemBuild(DoubleEta, List);
      DoubleEtaClassPolyZ(P, DoubleEta);
    } else if (C.Omega) {
      EtaSystemBuild(Eta, List);
      SimpleEtaPolyModN(P, List, Eta, N, SqrtAux, JobRec);
    } else {
      ClassPolyZ(P, List);
    }
    return;
  }
  FormListGenus(List);
  FormListSubfields(List);
  if (C.DoubleEta) {
    DoubleEtaSystemBuild(DoubleEta, List);
    DoubleEtaGenusPolyModN(P, List, DoubleEta, N, SqrtAux, JobRec);
  } else if (C.Omega) {
    EtaSystemBuild(Eta, List);
    SimpleEtaGenusPolyModN(P, List, Eta, N, SqrtAux, JobRec);
  } else {
    GenusClassPolyModN(P, List, N, SqrtAux, JobRec);
  }
}

}  // namespace

bool PreferSecondInvariant(int32_t SizeFactor2, int32_t SizeFactor1) {
  const float r = static_cast<float>(SizeFactor2) * 1.0f / static_cast<float>(SizeFactor1);
  return static_cast<long double>(r) < SecondInvariantRatio;
}

bool ClassNumber2Root(TRootList& Roots, PBigInt N, PBigInt SqrtAux, int64_t AbsD) {
  const TClassNumber2Entry* E = nullptr;
  for (const TClassNumber2Entry& e : ClassNumber2Table)
    if (e.AbsD == AbsD) E = &e;
  if (E == nullptr) return false;
  TBigIntTempGuard Keep;
  PBigInt B, C, X;
  BigIntTempGet3(B, C, X);
  SetInt128(B, E->B);
  SetInt128(C, E->C);
  // x = (-B + sqrt(B^2 - 4C)) / 2 modulo N.
  BigIntAssign(X, B);
  BigIntNegate(X);
  BigIntSqr(B, B);
  BigIntMod(B, N);
  BigIntShl(C, 2);
  BigIntSub(B, C);
  BigIntMod(B, N);
  BigIntSqrtModP(B, N, SqrtAux);
  BigIntAdd(X, B);
  BigIntMod(X, N);
  BigIntHalfMod(X, N);
  BigIntSwap(Roots[0], X);
  return true;
}

void ClassPolyRoot(TRootList& Roots, PBigInt N, PBigInt SqrtAux, int64_t AbsD, int32_t h,
                   int32_t f, TPrimeDiscRoots& JobRec, bool& TowerTaken) {
  for (int32_t i = 0; i < RootListSize; ++i) BigIntSetInt(Roots[i], 0);
  const int64_t d = (AbsD & 3) != 0 ? AbsD : AbsD >> 2;
  if (h == 0) h = ClassNumber(AbsD);
  if (h == 2 && ClassNumber2Root(Roots, N, SqrtAux, AbsD)) return;
  if (f == 0) f = GenusCount(static_cast<uint64_t>(AbsD));

  TFormList List;
  FormListInit(List);
  TFormListGuard KeepList(List);
  TEtaSystem Eta;
  EtaSystemInit(Eta);
  TEtaSystemGuard KeepEta(Eta);
  TDoubleEtaSystem DoubleEta;
  DoubleEtaSystemInit(DoubleEta);
  TDoubleEtaSystemGuard KeepDoubleEta(DoubleEta);
  TZPolyHolder P;

  TChoice C{0, false, false};
  if (Settings.UseGaloisFiles && !TowerTaken &&
      GaloisClassPolyRoot(P, d, h, f, N, SqrtAux, C.Code, TowerTaken)) {
    C.DoubleEta = IsTwoPrimeInvariant(C.Code);
  } else {
    Announce(h, h < BigClassNumber ? -1 : -2);
    C = ChooseInvariant(d, AbsD, h);
    FormListBuild(List, AbsD, C.Code);
    if (List.ClassCount != h) RaiseError(ModClassPoly, ErrClassCountMismatch, 1);
    BuildClassPoly(P, List, C, h, N, SqrtAux, JobRec, Eta, DoubleEta);
  }

  ProgressPercent(0);
  ProgressSubStage(0);
  ProgressChanged();
  // A symmetry x -> c/x of an even polynomial of degree above 3 halves the
  // degree the root finder works on.
  if (P->Degree > 3 && (P->Degree & 1) == 0 && !C.Omega) {
    ZPolyReduceCoefs(P, N);
    const int32_t c = ClassPolySymmetry(P, d, N, C.Code);
    if (c != 0) ClassPolyRootBySymmetry(P, c, N, SqrtAux);
  }
  if (P->Degree > 1) ZPolyFindRoot(P, N, SqrtAux);
  // Both root finders leave degree 0 for a polynomial without a root modulo
  // N and give up with degree -1: a failed pass either way.
  if (P->Degree == 0) RaiseError(ModClassPoly, ErrNoRootFound, CheckNoRootModN);
  if (P->Degree != 1) RaiseError(ModClassPoly, ErrNoRootFound, CheckRootGaveUp);

  // The root -c0 of X + c0: the coefficient's record is exchanged into the
  // list, which outlives P.
  BigIntSwap(Roots[0], P->Coefs[0]);
  BigIntNegate(Roots[0]);
  ProgressSubStage(1);
  ProgressChanged();
  ClassInvariantRootToJ(Roots, N, SqrtAux, d, C.Code);
}

}  // namespace kz
