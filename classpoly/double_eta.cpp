// Class polynomials of double eta quotients: over Z for odd h, the factor of
// genus 0 modulo N for even h.
#include "classpoly/double_eta.h"

#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "classpoly/bigcomplex.h"
#include "classpoly/bigfloat_elementary.h"
#include "classpoly/genus_poly.h"
#include "classpoly/class_poly_z.h"
#include "classpoly/invariant_values.h"
#include "classpoly/root_products.h"
#include "classpoly/route_precision.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Extra precision over Z and of the genus route.
constexpr long double DoubleEtaExtraFactor = 0.27L;
// Worked example of the precision rule: with B = 1000 bits the Z route asks for 1000 + 270 and the
// genus route for 1000 + 570 bits; with B = 400 the Z route's 0.27 * 400 = 108 is raised to the
// floor of 256, giving 656 bits.
constexpr long double DoubleEtaGenusExtraFactor = 0.57L;
constexpr int32_t DoubleEtaExtraMin = 256;

// Values of every system entry into a fresh pooled array.
void SystemValues(std::vector<PBigComplex>& V, const TDoubleEtaSystem& System, bool Report) {
  // The records come from the pool of the caller's TBigComplexTempGuard, so V is valid only while
  // that guard lives.
  V.resize(static_cast<size_t>(System.Count));
  BigComplexTempGetN(V.data(), System.Count);
  DoubleEtaValues(V.data(), System, Report);
}

// Scales: 1, then 1/sqrt(m) with m = d_k for a real combination and
// m = d / d_k for an imaginary one (m kept in 64 bits).
void SetDoubleEtaScales(const TFormList& List, const TDoubleEtaSystem& System, int32_t f) {
  // Scale 0 is 1; for k >= 1, sqrt(m)/m equals 1/sqrt(m), e.g. m = 5 gives about 0.447.
  BigFloatSetOne(GenusScale[0]);
  for (int32_t k = 1; k < f; ++k) {
    const int64_t dk = List.SubfieldD[k];
    const int64_t m = DoubleEtaRealCombination(System, k) ? dk : List.D0 / dk;
    BigFloatSetInt(GenusScale[k], m);
    BigFloatSqrt(GenusScale[k]);
    BigFloatDivInt(GenusScale[k], m);
  }
}

// y := the real or imaginary part (as the combination is) of the Walsh-
// Hadamard sum k of coefficient j, times its scale; s is scratch.
void DoubleEtaGenusCoef(PBigFloat y, PBigComplex s, const TDoubleEtaSystem& System, int32_t k,
                        int32_t j, int32_t f) {
  GenusWalshSumComplex(s, k, j, f);
  // Only the part chosen by DoubleEtaRealCombination is kept, so the other part of the sum does
  // not enter y.
  BigFloatMul(y, DoubleEtaRealCombination(System, k) ? s->Re : s->Im, GenusScale[k]);
}

}  // namespace

bool DoubleEtaRealCombination(const TDoubleEtaSystem& System, int32_t k) {
  // The sum of subfield k is taken as real when the Walsh signs of the principal and transformed
  // genus indices, reduced modulo MaxGenera, agree for k.
  const uint32_t kk = static_cast<uint32_t>(k);
  return WalshSign(static_cast<uint32_t>(System.PrincipalGenus) % MaxGenera, kk) ==
         WalshSign(static_cast<uint32_t>(System.TransformedGenus) % MaxGenera, kk);
}

void DoubleEtaValue(PBigComplex z, PBigFloat x, const TClassInvariantParams& Params, int64_t A,
                    int64_t B, PBigComplex S1, PBigComplex S2, PBigComplex S3, PBigComplex S4,
                    PBigComplex S5, PBigComplex S6, PBigComplex S7) {
  const int64_t N = Params.Level, p1 = Params.Prime1, p2 = Params.Prime2;
  PBigComplex u = S1, w = S2;
  // u := exp((-x - iB) pi / (N A)) = e^(2 pi i tau / N).
  BigFloatPi(w->Re, 0);
  BigFloatDivInt(w->Re, N * A);
  BigFloatMul(u->Re, x, w->Re);
  BigFloatNegate(u->Re);
  BigFloatSetInt(u->Im, B);
  BigFloatMulInPlace(u->Im, w->Re);
  BigFloatNegate(u->Im);
  BigComplexExp(u);
  // Each call copies u, raises it to e and runs the eta series on it, so the power e selects one
  // factor of the quotient; dest must differ from the scratch records S3..S7.
  auto EtaOfPower = [&](PBigComplex dest, int64_t e) {
    BigFloatAssign(dest->Re, u->Re);
    BigFloatAssign(dest->Im, u->Im);
    BigComplexPowInt(dest, e);
    EtaSeries(dest, S3, S4, S5, S6, S7);
  };
  EtaOfPower(z, p1);
  // When p1 = p2 the two numerator factors coincide, so one series is squared instead of a second
  // series being evaluated.
  if (p1 != p2) {
    EtaOfPower(w, p2);
    BigComplexMulInPlace(z, w);
  } else {
    BigComplexSqrInPlace(z);
  }
  EtaOfPower(w, N);
  BigComplexDiv(z, w);
  EtaOfPower(w, 1);
  BigComplexDiv(z, w);
  // The power is applied to the quotient before the division by u, so u enters the result with
  // exponent -1 whatever s is.
  if (Params.Power > 1) BigComplexPowInt(z, Params.Power);
  BigComplexDiv(z, u);
}

void DoubleEtaValues(PBigComplex* V, const TDoubleEtaSystem& System, bool Report) {
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  PBigFloat x;
  BigFloatTempGet(x);
  BigFloatSetWord(x, static_cast<uint64_t>(System.AbsD));
  BigFloatSqrt(x);
  const TClassInvariantParams Params = ClassInvariantParams(System.Code);
  PBigComplex S[7];
  BigComplexTempGetN(S, 7);
  const int32_t h = System.Count;
  for (int32_t j = 0; j < h; ++j) {
    if (Report) ReportFormProgress(j, h);
    const TDoubleEtaEntry& E = System.Items[j];
    // Entries are filled in index order, so an entry whose class index is earlier finds that value
    // already computed and takes its conjugate.
    if (E.ClassIndex < j) {
      BigFloatAssign(V[j]->Re, V[E.ClassIndex]->Re);
      BigFloatAssign(V[j]->Im, V[E.ClassIndex]->Im);
      BigFloatNegate(V[j]->Im);
    } else {
      DoubleEtaValue(V[j], x, Params, E.A, E.B, S[0], S[1], S[2], S[3], S[4], S[5], S[6]);
      // A self-paired entry has its imaginary part cleared.
      if (E.SelfPaired != 0) BigFloatSetZero(V[j]->Im);
    }
  }
  if (Report) {
    ProgressSubStage(-1);
    ProgressChanged();
  }
}

// The size B is measured on a trial product at the starting precision of h; e.g. B = 3000 gives
// 3000 + 810 = 3810 bits.
int32_t DoubleEtaPrecision(const TDoubleEtaSystem& System, int32_t h) {
  TBigComplexTempGuard KeepComplex;
  SetPrecisionForSize(h);
  std::vector<PBigComplex> V;
  SystemValues(V, System, false);
  TComplexPolyListHolder H;
  ComplexPolyListClear(H.L, h);
  AddSystemRoots(H.L, V.data(), System.Items, System.Count, -1);
  const int32_t B = ComplexPolyListProductBits(H.L);
  return RoutePrecisionBits(B, DoubleEtaExtraFactor, DoubleEtaExtraMin);
}

void DoubleEtaClassPolyZ(PZPoly P, const TDoubleEtaSystem& System) {
  TBigComplexTempGuard KeepComplex;
  const int32_t h = System.Count;
  // The estimate runs inside RoutePrecisionStep; its result decides whether the values report
  // progress.
  const bool Report = RoutePrecisionStep(h, [&] { return DoubleEtaPrecision(System, h); });
  std::vector<PBigComplex> V;
  SystemValues(V, System, Report);
  TComplexPolyListHolder H;
  ComplexPolyListClear(H.L, h);
  AddSystemRoots(H.L, V.data(), System.Items, System.Count, -1);
  ComplexPolyListProductZ(H.L, P);
}

void DoubleEtaGenusPolys(const TDoubleEtaSystem& System, int32_t h, int32_t f, bool Report) {
  // Each of the f genera holds n = h/f entries, e.g. h = 12 and f = 4 give n = 3; the counts are
  // checked before any values are computed.
  const int32_t n = h / f;
  GenusCheckEntryCounts(System.Items, System.Count, f, n);
  TBigComplexTempGuard KeepComplex;
  std::vector<PBigComplex> V;
  SystemValues(V, System, Report);
  GenusComplexProducts(V.data(), System.Items, System.Count, f, n);
}

int32_t DoubleEtaGenusPrecision(const TFormList& List, const TDoubleEtaSystem& System, int32_t h,
                                int32_t f) {
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  SetPrecisionForSize(h);
  const int32_t n = h / f;
  // The genus products must exist before GenusMaxBits reads the Walsh-Hadamard sums through
  // DoubleEtaGenusCoef.
  DoubleEtaGenusPolys(System, h, f, false);
  BigFloatTempGetN(GenusScale, f);
  SetDoubleEtaScales(List, System, f);
  PBigFloat y;
  BigFloatTempGet(y);
  PBigComplex s;
  BigComplexTempGet(s);
  const int32_t B = GenusMaxBits(f, n, [&](int32_t k, int32_t j) {
    DoubleEtaGenusCoef(y, s, System, k, j, f);
    return BigFloatTopBits(y);
  });
  return RoutePrecisionBits(B, DoubleEtaGenusExtraFactor, DoubleEtaExtraMin);
}

void DoubleEtaGenusPolyModN(PZPoly P, const TFormList& List, const TDoubleEtaSystem& System,
                            PBigInt N, PBigInt SqrtAux, const TPrimeDiscRoots& JobRec) {
  const TGenusRouteFrame Frame(List, true);
  const int32_t f = Frame.f, n = Frame.n, h = Frame.h, t = Frame.t;

  const bool Report =
      RoutePrecisionStep(h, [&] { return DoubleEtaGenusPrecision(List, System, h, f); });
  DoubleEtaGenusPolys(System, h, f, Report);

  BigIntTempGetN(PrimeDiscSqrtTab, t);
  PrimeDiscSqrts(N, SqrtAux, List, JobRec);
  PBigInt sD;
  BigIntTempGet(sD);
  // sD := the product modulo N of all t prime-discriminant square roots of the table.
  BigIntAssign(sD, PrimeDiscSqrtTab[0]);
  for (int32_t i = 1; i < t; ++i) BigIntMulMod(sD, sD, PrimeDiscSqrtTab[i], N);
  BigFloatTempGetN(GenusScale, f);
  SetDoubleEtaScales(List, System, f);
  BigIntTempGetN(GenusProducts, f);
  ComputeGenusProducts(List, N);
  // For an imaginary combination, GenusProducts[k] becomes sD times its inverse modulo N; real
  // combinations keep the product unchanged.
  for (int32_t k = 1; k < f; ++k) {
    if (DoubleEtaRealCombination(System, k)) continue;
    BigIntModInverse(GenusProducts[k], N);
    BigIntMulMod(GenusProducts[k], GenusProducts[k], sD, N);
  }
  PBigFloat y;
  BigFloatTempGet(y);
  PBigComplex s;
  BigComplexTempGet(s);
  // Each coefficient of genus k at index j is the scaled real or imaginary Walsh-Hadamard sum,
  // rounded to an integer modulo N by GenusRoundCoef.
  GenusAssemble(P, f, n, t, N, [&](PBigInt r, int32_t k, int32_t j) {
    DoubleEtaGenusCoef(y, s, System, k, j, f);
    GenusRoundCoef(r, y, N);
  });
}

}  // namespace kz
