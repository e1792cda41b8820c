// Invariant values in class-group order: the form list of the invariant,
// one value per pair of inverse classes (the other by conjugation), each
// written at the position QuadFormsGroupOrder gives its class.
#include "classpoly/galois_values.h"

#include <type_traits>

#include "classpoly/bigcomplex.h"
#include "classpoly/class_number.h"
#include "classpoly/class_poly_errors.h"
#include "classpoly/double_eta.h"
#include "classpoly/invariant_values.h"
#include "classpoly/route_precision.h"
#include "classpoly/simple_eta.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

namespace {

constexpr int32_t ErrWeberCount = 100;
constexpr int32_t ErrSimpleEtaCount = 101;
constexpr int32_t ErrDoubleEtaCount = 102;

// List := the form list of the code for the kernel d, which must count h
// classes (else (19, CountError, 1)); returns |D|.
int64_t BuildCountedFormList(TFormList& List, int64_t d, int32_t h, ClassInvariantCode Code,
                             int32_t CountError) {
  const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
  FormListBuild(List, AbsD, Code);
  if (List.ClassCount != h) RaiseError(ModClassPoly, CountError, 1);
  return AbsD;
}

// Codes 2 and below: Weber functions on the forms of -4d with half middle
// coefficients, gamma2/32 on the forms of -|D|.
void GaloisValuesWeber(PBigComplex* V, int64_t d, int32_t h, ClassInvariantCode Code,
                       const TClassGroupBasis& Basis, bool Report) {
  TFormList List;
  FormListInit(List);
  TFormListGuard ListGuard(List);
  const int64_t AbsD = BuildCountedFormList(List, d, h, Code, ErrWeberCount);
  TBigFloatTempGuard FloatGuard;
  PBigFloat x;
  BigFloatTempGet(x);
  BigFloatSetInt(x, Code < 0 ? d : AbsD);
  BigFloatSqrt(x);
  ArrayOfInt32 Positions;
  QuadFormsGroupOrder(Positions, d, h, Code, Basis);
  int32_t Variant = 0, Power = 0;
  if (Code < 0) WeberParams(Code, Variant, Power);
  size_t k = 0;
  for (int32_t i = 0; i < List.Count; ++i) {
    const TFormEntry& F = List.Items[i];
    PBigComplex z = V[Positions[k]];
    if (Code < 0) {
      WeberValue(z, x, TQuadForm64E{F.A, F.B, F.C, d}, Variant, Power);
    } else {
      EtaQuotientValue(z, x, TQuadForm64E{F.A, F.B, F.C, Code});
    }
    if (F.Ambiguous) {
      BigFloatSetZero(z->Im);
      k += 1;
    } else {
      BigComplexConjugate(V[Positions[k + 1]], z);
      k += 2;
    }
    if (Report) ReportFormProgress(i, List.Count);
  }
}

void SystemInit(TEtaSystem& S) { EtaSystemInit(S); }
void SystemInit(TDoubleEtaSystem& S) { DoubleEtaSystemInit(S); }
void SystemBuild(TEtaSystem& S, const TFormList& L) { EtaSystemBuild(S, L); }
void SystemBuild(TDoubleEtaSystem& S, const TFormList& L) { DoubleEtaSystemBuild(S, L); }
int32_t SystemCount(const TEtaSystem& S) { return S.Count; }
int32_t SystemCount(const TDoubleEtaSystem& S) { return S.Total; }

// The eta routes: the form list of the code with h classes, its system of
// representatives, x = sqrt(|D|), the positions and seven scratch values;
// Entry(entry, j, z, earlier, x, scratch) fills z = V[position of entry j];
// earlier is the value of the entry's transformed class when that class came
// before j, else nil.
template <class TSystem, class TEntryFn>
void GaloisValuesEta(PBigComplex* V, int64_t d, int32_t h, ClassInvariantCode Code,
                     const TClassGroupBasis& Basis, bool Report, int32_t CountError,
                     const TEntryFn& Entry) {
  TFormList List;
  FormListInit(List);
  TFormListGuard ListGuard(List);
  const int64_t AbsD = BuildCountedFormList(List, d, h, Code, CountError);
  TSystem System;
  SystemInit(System);
  std::conditional_t<std::is_same_v<TSystem, TEtaSystem>, TEtaSystemGuard, TDoubleEtaSystemGuard>
      SystemGuard(System);
  SystemBuild(System, List);
  TBigFloatTempGuard FloatGuard;
  TBigComplexTempGuard ComplexGuard;
  PBigFloat x;
  BigFloatTempGet(x);
  BigFloatSetInt(x, AbsD);
  BigFloatSqrt(x);
  ArrayOfInt32 Positions;
  QuadFormsGroupOrder(Positions, d, h, Code, Basis);
  PBigComplex S[7];
  for (PBigComplex& z : S) BigComplexTempGet(z);
  const int32_t Count = SystemCount(System);
  for (int32_t j = 0; j < Count; ++j) {
    const auto& e = System.Items[j];
    Entry(e, j, V[Positions[static_cast<size_t>(j)]], e.ClassIndex < j ? V[Positions[static_cast<size_t>(e.ClassIndex)]] : nullptr, x, S);
    if (Report) ReportFormProgress(j, Count);
  }
}

// Simple eta quotients: one value per system entry whose transformed class
// comes later; the others by the quotient rule c / conj(v), c = p^(s/2).
void GaloisValuesSimpleEta(PBigComplex* V, int64_t d, int32_t h, ClassInvariantCode Code,
                           const TClassGroupBasis& Basis, bool Report) {
  const TClassInvariantParams Params = ClassInvariantParams(Code);
  int32_t c = Params.Prime1;
  for (int32_t i = 1; i < Params.Power / 2; ++i) c *= Params.Prime1;
  GaloisValuesEta<TEtaSystem>(
      V, d, h, Code, Basis, Report, ErrSimpleEtaCount,
      [&](const TEtaEntry& e, int32_t, PBigComplex z, PBigComplex Earlier, PBigFloat x, PBigComplex* S) {
        if (Earlier != nullptr) {
          BigFloatSetInt(S[0]->Re, c);
          BigFloatSetZero(S[0]->Im);
          BigComplexDiv(S[0], Earlier);
          BigComplexConjugate(z, S[0]);
        } else {
          SimpleEtaValue(z, x, Params, e.A, e.B, S[0], S[1], S[2], S[3], S[4], S[5], S[6]);
        }
      });
}

// Double eta quotients: the conjugate for a class whose transformed class
// came earlier, a real value for a self-paired entry.
void GaloisValuesDoubleEta(PBigComplex* V, int64_t d, int32_t h, ClassInvariantCode Code,
                           const TClassGroupBasis& Basis, bool Report) {
  const TClassInvariantParams Params = ClassInvariantParams(Code);
  GaloisValuesEta<TDoubleEtaSystem>(
      V, d, h, Code, Basis, Report, ErrDoubleEtaCount,
      [&](const TDoubleEtaEntry& e, int32_t, PBigComplex z, PBigComplex Earlier, PBigFloat x,
          PBigComplex* S) {
        if (Earlier != nullptr) {
          BigComplexConjugate(z, Earlier);
        } else {
          DoubleEtaValue(z, x, Params, e.A, e.B, S[0], S[1], S[2], S[3], S[4], S[5], S[6]);
          if (e.SelfPaired) BigFloatSetZero(z->Im);
        }
      });
}

}  // namespace

void GaloisValues(PBigComplex* V, int64_t d, int32_t h, ClassInvariantCode Code,
                  const TClassGroupBasis& Basis) {
  const bool Report = RouteReportsProgress(h, BigFloatPrecision);
  if (Code <= 2) {
    GaloisValuesWeber(V, d, h, Code, Basis, Report);
  } else if (IsTwoPrimeInvariant(Code)) {
    GaloisValuesDoubleEta(V, d, h, Code, Basis, Report);
  } else {
    GaloisValuesSimpleEta(V, d, h, Code, Basis, Report);
  }
}

}  // namespace kz
