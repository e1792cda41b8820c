// Invariant values in class-group order: the form list of the invariant,
// one value per pair of inverse classes (the other by conjugation), each
// written at the position QuadFormsGroupOrder gives its class.
#include "classpoly/galois_values.h"

#include "classpoly/bigcomplex.h"
#include "classpoly/class_number.h"
#include "classpoly/class_poly_errors.h"
#include "classpoly/invariant_values.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

namespace {

constexpr int32_t ErrWeberCount = 100;
constexpr int32_t ReportClassCount = 1024;
constexpr int32_t ReportPrecisionBits = 4096;

// Progress (i + 1)*100/Count in single precision.
void ReportEntry(int32_t i, int32_t Count) {
  const float Percent = static_cast<float>(i + 1) * 100.0f / static_cast<float>(Count);
  ProgressPercent(static_cast<int64_t>(Percent));
  ProgressChanged();
}

void ComplexConjugate(PBigComplex Dest, PBigComplex Src) {
  BigFloatAssign(Dest->Re, Src->Re);
  BigFloatAssign(Dest->Im, Src->Im);
  BigFloatNegate(Dest->Im);
}

// Codes 2 and below: Weber functions on the forms of -4d with half middle
// coefficients, gamma2/32 on the forms of -|D|.
void GaloisValuesWeber(PBigComplex* V, int64_t d, int32_t h, ClassInvariantCode Code,
                       const TClassGroupBasis& Basis, bool Report) {
  TFormList List;
  FormListInit(List);
  TFormListGuard ListGuard(List);
  const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
  FormListBuild(List, AbsD, Code);
  if (List.ClassCount != h) RaiseError(ModClassPoly, ErrWeberCount, 1);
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
      ComplexConjugate(V[Positions[k + 1]], z);
      k += 2;
    }
    if (Report) ReportEntry(i, List.Count);
  }
}

}  // namespace

void GaloisValues(PBigComplex* V, int64_t d, int32_t h, ClassInvariantCode Code,
                  const TClassGroupBasis& Basis) {
  const bool Report = h >= ReportClassCount || BigFloatPrecision >= ReportPrecisionBits;
  if (Code <= 2) {
    GaloisValuesWeber(V, d, h, Code, Basis, Report);
    return;
  }
  // The simple and double eta-quotient routes are not in this build yet.
  RaiseError(ModClassPoly, ErrRouteNotBuilt, IsTwoPrimeInvariant(Code) ? 3 : 2);
}

}  // namespace kz
