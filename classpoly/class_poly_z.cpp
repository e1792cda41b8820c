// Class polynomial over the integers from the values at the reduced forms.
#include "classpoly/class_poly_z.h"

#include "classpoly/bigcomplex.h"
#include "classpoly/invariant_values.h"
#include "classpoly/kz64_bigfloats.h"
#include "classpoly/root_products.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

namespace {

// From this class number on the class polynomial reports its stages.
constexpr int32_t ClassPolyReportH = 1024;
// From this precision on the values report their progress.
constexpr int32_t ClassPolyReportBits = 4096;

// Frees a factor list on every path.
struct TFloatPolyListHolder {
  TFloatPolyList L;
  TFloatPolyListHolder() { FloatPolyListInit(L); }
  ~TFloatPolyListHolder() { FloatPolyListDone(L); }
  TFloatPolyListHolder(const TFloatPolyListHolder&) = delete;
  TFloatPolyListHolder& operator=(const TFloatPolyListHolder&) = delete;
};

void SubStage(int64_t v) {
  ProgressSubStage(v);
  ProgressChanged();
}

// One factor per list entry at the current precision: X - Re(v) for an
// ambiguous form, X^2 - 2 Re(v) X + |v|^2 for a form and its inverse. With
// Report, Progress before each value.
void AddClassFactors(TFloatPolyList& Factors, const TFormList& List, bool Report) {
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  const int32_t Code = List.Code;
  PBigFloat x;
  BigFloatTempGet(x);
  BigFloatSetWord(x, static_cast<uint64_t>(Code > 0 ? List.AbsD : List.D0));
  BigFloatSqrt(x);
  int32_t Variant = 0, Power = 0;
  if (Code <= 0) WeberParams(Code, Variant, Power);
  FloatPolyListClear(Factors, List.Count);
  PBigComplex v;
  BigComplexTempGet(v);
  for (int32_t i = 0; i < List.Count; ++i) {
    if (Report) {
      ProgressPercent(static_cast<int64_t>(static_cast<float>(i + 1) * 100.0f /
                                           static_cast<float>(List.Count)));
      ProgressChanged();
    }
    const TFormEntry& E = List.Items[i];
    if (Code > 0) {
      EtaQuotientValue(v, x, TQuadForm64E{E.A, E.B, E.C, Code});
    } else {
      WeberValue(v, x, TQuadForm64E{E.A, E.B, E.C, List.D0}, Variant, Power);
    }
    if (E.Ambiguous)
      FloatPolyListAddRoot(Factors, v->Re);
    else
      FloatPolyListAddPair(Factors, v);
  }
}

}  // namespace

int32_t RoutePrecisionBits(int32_t B, long double c, int32_t MinExtra) {
  long long Extra = static_cast<long long>(c * static_cast<long double>(B));
  if (Extra < MinExtra) Extra = MinExtra;
  long long Bits = B + Extra;
  const int32_t Percent = Settings.PrecisionPercent;
  if (Percent > 100)
    Bits = static_cast<long long>((static_cast<long double>(Percent) * 0.01L) *
                                  static_cast<long double>(Bits));
  return static_cast<int32_t>(Bits);
}

int32_t ClassPolyBitsFromSize(int32_t B) { return RoutePrecisionBits(B, 0.21L, 64); }

int32_t ClassPolyPrecision(const TFormList& List) {
  SetPrecisionForSize(List.ClassCount);
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  TFloatPolyListHolder Factors;
  AddClassFactors(Factors.L, List, false);
  return ClassPolyBitsFromSize(FloatPolyListProductBits(Factors.L));
}

void ClassPolyZ(PZPoly P, const TFormList& List) {
  const bool Big = List.ClassCount >= ClassPolyReportH;
  if (Big) SubStage(-3);
  const int32_t Bits = ClassPolyPrecision(List);
  BigFloatSetPrecision(Bits);
  if (Big) SubStage(-4);
  const bool Report = Big || Bits >= ClassPolyReportBits;
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  TFloatPolyListHolder Factors;
  AddClassFactors(Factors.L, List, Report);
  if (Report) SubStage(-1);
  FloatPolyListProductZ(Factors.L, P);
}

}  // namespace kz
