// Class polynomials of simple eta quotients with coefficients in Z[omega]:
// the whole polynomial modulo N for odd h, the factor of genus 0 for even h.
#include "classpoly/simple_eta.h"

#include <algorithm>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/sqrtmod.h"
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

// Extra precision of the whole polynomial and of the genus route.
constexpr long double SimpleEtaExtraFactor = 0.21L;
// The genus route's estimate uses this in place of SimpleEtaExtraFactor; both estimates pass
// SimpleEtaExtraMin as the lower bound.
constexpr long double SimpleEtaGenusExtraFactor = 0.27L;
constexpr int32_t SimpleEtaExtraMin = 128;

// x := sqrt(|D|) at the working precision.
void SetSqrtAbsD(PBigFloat x, int64_t AbsD) {
  // AbsD is converted to an unsigned word, so it must be non-negative; the root is taken at the
  // current working precision.
  BigFloatSetWord(x, static_cast<uint64_t>(AbsD));
  BigFloatSqrt(x);
}

// y := its coordinates (a, b) on (1, omega), a in Re(y) and b in Im(y), for
// a y whose imaginary part has already been multiplied by r = 1/sqrt(d).
void OmegaCoordinates(PBigComplex y, int64_t AbsD) {
  // For |D| not a multiple of 4, y = a + b omega has Re = a + b/2 and, after the scaling, Im =
  // b/2, so Re - Im gives a and 2 Im gives b (a = 3, b = 5: Re 5.5, Im 2.5). Otherwise Re already
  // is a and Im is b.
  if (AbsD % 4 != 0) {
    BigFloatSub(y->Re, y->Im);
    BigFloatScale2(y->Im, 1);
  }
}

// Genus scales of the omega routes: 1 and sqrt(d_k); r := 1/sqrt(d).
void SetOmegaGenusScales(const TFormList& List, int32_t f, PBigFloat r) {
  // GenusScale must already hold f records, which the caller allocates.
  BigFloatSetOne(GenusScale[0]);
  for (int32_t k = 1; k < f; ++k) {
    BigFloatSetInt(GenusScale[k], List.SubfieldD[k]);
    BigFloatSqrt(GenusScale[k]);
  }
  // Computing sqrt(D0)/D0 gives 1/sqrt(D0) with one square root and one word division.
  BigFloatSetInt(r, List.D0);
  BigFloatSqrt(r);
  BigFloatDivInt(r, List.D0);
}

// y := the scaled Walsh-Hadamard sum k of coefficient j in coordinates on
// (1, omega).
void OmegaGenusCoef(PBigComplex y, int32_t k, int32_t j, int32_t f, PBigFloat r, int64_t AbsD) {
  GenusWalshSumComplex(y, k, j, f);
  BigFloatMulInPlace(y->Re, GenusScale[k]);
  BigFloatMulInPlace(y->Im, GenusScale[k]);
  // Only the imaginary part takes r, which is the factor OmegaCoordinates expects before it splits
  // y.
  BigFloatMulInPlace(y->Im, r);
  OmegaCoordinates(y, AbsD);
}

// Values of every system entry into a fresh pooled array.
void SystemValues(std::vector<PBigComplex>& V, const TEtaSystem& System, PBigFloat x, bool Report) {
  V.resize(static_cast<size_t>(System.Count));
  // V holds only pointers; the records come from the complex temp pool, and SimpleEtaValues fills
  // them in place.
  BigComplexTempGetN(V.data(), System.Count);
  SimpleEtaValues(V.data(), System, x, Report);
}

}  // namespace

void SimpleEtaValue(PBigComplex z, PBigFloat x, const TClassInvariantParams& Params, int64_t A,
                    int64_t B, PBigComplex S1, PBigComplex S2, PBigComplex S3, PBigComplex S4,
                    PBigComplex S5, PBigComplex S6, PBigComplex S7) {
  const int64_t p = Params.Prime1;
  PBigComplex t = S1, w = S2;
  // t := exp((-x - iB) pi / (24 p A)) = e^(2 pi i tau / (24 p)).
  BigFloatPi(w->Re, 0);
  // w->Re := pi/(24 p A); multiplied by -x and by -B, it gives both parts of 2 pi i tau/(24 p) for
  // tau = (-B + i x)/(2A).
  BigFloatDivInt(w->Re, 24 * p * A);
  BigFloatMul(t->Re, x, w->Re);
  BigFloatNegate(t->Re);
  BigFloatSetInt(t->Im, B);
  BigFloatMulInPlace(t->Im, w->Re);
  BigFloatNegate(t->Im);
  BigComplexExp(t);
  // w keeps e^(2 pi i tau/(24 p)); its power p - 1, q^((p-1)/(24 p)), is the ratio of the
  // prefactors q^(1/24) and q^(1/(24 p)) of the two eta values.
  BigFloatAssign(w->Re, t->Re);
  BigFloatAssign(w->Im, t->Im);
  BigComplexPowInt(t, 24);  // e^(2 pi i tau / p)
  // z takes e^(2 pi i tau/p) before t is raised further to q = e^(2 pi i tau).
  BigFloatAssign(z->Re, t->Re);
  BigFloatAssign(z->Im, t->Im);
  BigComplexPowInt(t, p);  // q
  EtaSeries(z, S3, S4, S5, S6, S7);
  // Both series use only S3..S7 as scratch, so t and w survive them.
  EtaSeries(t, S3, S4, S5, S6, S7);
  BigComplexPowInt(w, p - 1);
  BigComplexMulInPlace(t, w);
  BigComplexDiv(z, t);
  BigComplexPowInt(z, Params.Power);
}

void OmegaModN(PBigInt w, PBigInt N, PBigInt SqrtAux, int64_t AbsD, const TPrimeDiscRoots& JobRec) {
  if (JobRec.Count > 0) {
    // At most MaxPrimeDiscs roots enter the product, whatever Count is.
    const int32_t Count = JobRec.Count < MaxPrimeDiscs ? JobRec.Count : MaxPrimeDiscs;
    BigIntAssign(w, JobRec.Roots[0]);
    BigIntMod(w, N);
    for (int32_t i = 1; i < Count; ++i) BigIntMulMod(w, w, JobRec.Roots[i], N);
  } else {
    BigIntSetInt(w, -AbsD);
    BigIntMod(w, N);
    BigIntSqrtModP(w, N, SqrtAux);
  }
  // omega is (1 + sqrt(D))/2 for |D| not a multiple of 4, else sqrt(D)/2. For N = 7 and D = -3,
  // the root 2 becomes 3, which halves modulo 7 to 5; 5^2 - 5 + 1 = 21 is 0 modulo 7.
  if (AbsD % 4 != 0) BigIntInc(w);
  BigIntHalfMod(w, N);
}

void SimpleEtaValues(PBigComplex* V, const TEtaSystem& System, PBigFloat x, bool Report) {
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  const TClassInvariantParams Params = ClassInvariantParams(System.Code);
  const int32_t Half = Params.Power / 2;
  int32_t c = Params.Prime1;
  // c = p^(Power div 2), built up from p: Power 6 gives p^3, and Power 2 or 3 leaves c = p.
  for (int32_t e = 1; e < Half; ++e) c *= Params.Prime1;
  PBigComplex S[7];
  BigComplexTempGetN(S, 7);
  PBigFloat Norm;
  BigFloatTempGet(Norm);
  const int32_t h = System.Count;
  for (int32_t j = 0; j < h; ++j) {
    if (Report) ReportFormProgress(j, h);
    const TEtaEntry& E = System.Items[j];
    // A class index before j points at a value already set in this loop, so that value is reused
    // instead of running a new eta evaluation.
    if (E.ClassIndex >= j) {
      SimpleEtaValue(V[j], x, Params, E.A, E.B, S[0], S[1], S[2], S[3], S[4], S[5], S[6]);
    } else {
      // c / conj(v) = v * c / |v|^2.
      PBigComplex v = V[E.ClassIndex];
      BigComplexNorm(Norm, v);
      BigFloatInvert(Norm);
      BigFloatMul(V[j]->Re, v->Re, Norm);
      BigFloatMul(V[j]->Im, v->Im, Norm);
      // The integer c is applied through the mantissa, and each part is rounded afterwards.
      BigIntMulInt(BigFloatMant(V[j]->Re), c);
      BigFloatRound(V[j]->Re);
      BigIntMulInt(BigFloatMant(V[j]->Im), c);
      BigFloatRound(V[j]->Im);
    }
  }
  if (Report) {
    ProgressSubStage(-1);
    ProgressChanged();
  }
}

int32_t SimpleEtaPrecision(const TEtaSystem& System, int32_t h) {
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  // The estimate runs at the starting precision for h; RoutePrecisionStep sets the final precision
  // after this returns.
  SetPrecisionForSize(h);
  PBigFloat x;
  BigFloatTempGet(x);
  SetSqrtAbsD(x, System.AbsD);
  std::vector<PBigComplex> V;
  SystemValues(V, System, x, false);
  TComplexPolyListHolder H;
  ComplexPolyListClear(H.L, h);
  AddSystemRoots(H.L, V.data(), System.Items, System.Count, -1);
  const int32_t B = ComplexPolyListProductZ2Bits(H.L, static_cast<uint64_t>(System.AbsD), x);
  return RoutePrecisionBits(B, SimpleEtaExtraFactor, SimpleEtaExtraMin);
}

void SimpleEtaPolyModN(PZPoly P, const TFormList& /*List*/, const TEtaSystem& System, PBigInt N,
                       PBigInt SqrtAux, const TPrimeDiscRoots& JobRec) {
  TBigIntTempGuard KeepInts;
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  const int32_t h = System.Count;
  // The estimate leaves a new working precision, so the values below are computed again at that
  // precision.
  const bool Report = RoutePrecisionStep(h, [&] { return SimpleEtaPrecision(System, h); });
  PBigFloat x;
  BigFloatTempGet(x);
  SetSqrtAbsD(x, System.AbsD);
  std::vector<PBigComplex> V;
  SystemValues(V, System, x, Report);
  PZPoly Q = nullptr;
  ZPolyNew(Q);
  // Q is a bare record, so the catch frees it before rethrowing, and the normal path frees it
  // after the try.
  try {
    TComplexPolyListHolder H;
    ComplexPolyListClear(H.L, h);
    AddSystemRoots(H.L, V.data(), System.Items, System.Count, -1);
    ComplexPolyListProductZ2(H.L, P, Q, static_cast<uint64_t>(System.AbsD), x);
    PBigInt w;
    BigIntTempGet(w);
    OmegaModN(w, N, SqrtAux, System.AbsD, JobRec);
    // P holds the coordinates A and Q the coordinates B; slot h, the leading 1, is left untouched,
    // so P stays monic while each A[i] + B[i] w is reduced modulo N.
    for (int32_t i = h - 1; i >= 0; --i) {
      BigIntMulMod(Q->Coefs[i], Q->Coefs[i], w, N);
      BigIntAdd(P->Coefs[i], Q->Coefs[i]);
      BigIntMod(P->Coefs[i], N);
    }
  } catch (...) {
    ZPolyFree(Q);
    throw;
  }
  ZPolyFree(Q);
}

void SimpleEtaGenusPolys(const TEtaSystem& System, PBigFloat x, int32_t h, int32_t f, bool Report) {
  // The entry counts are checked against f and n = h/f before any value is computed.
  const int32_t n = h / f;
  GenusCheckEntryCounts(System.Items, System.Count, f, n);
  TBigComplexTempGuard KeepComplex;
  std::vector<PBigComplex> V;
  SystemValues(V, System, x, Report);
  GenusComplexProducts(V.data(), System.Items, System.Count, f, n);
}

int32_t SimpleEtaGenusPrecision(const TFormList& List, const TEtaSystem& System, int32_t h,
                                int32_t f) {
  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  SetPrecisionForSize(h);
  const int32_t n = h / f;
  PBigFloat x, r;
  BigFloatTempGet2(x, r);
  SetSqrtAbsD(x, System.AbsD);
  SimpleEtaGenusPolys(System, x, h, f, false);
  // GenusScale gets its f records only here, before SetOmegaGenusScales writes them.
  BigFloatTempGetN(GenusScale, f);
  SetOmegaGenusScales(List, f, r);
  PBigComplex y;
  BigComplexTempGet(y);
  // The bound is the larger top-bit size of the two coordinates, taken over every sum k and
  // coefficient j.
  const int32_t B = GenusMaxBits(f, n, [&](int32_t k, int32_t j) {
    OmegaGenusCoef(y, k, j, f, r, System.AbsD);
    return std::max(BigFloatTopBits(y->Re), BigFloatTopBits(y->Im));
  });
  return RoutePrecisionBits(B, SimpleEtaGenusExtraFactor, SimpleEtaExtraMin);
}

void SimpleEtaGenusPolyModN(PZPoly P, const TFormList& List, const TEtaSystem& System, PBigInt N,
                            PBigInt SqrtAux, const TPrimeDiscRoots& JobRec) {
  const TGenusRouteFrame Frame(List, true);
  const int32_t f = Frame.f, n = Frame.n, h = Frame.h, t = Frame.t;

  // As in the whole-polynomial route, the genus products are rebuilt at the precision the estimate
  // returns.
  const bool Report =
      RoutePrecisionStep(h, [&] { return SimpleEtaGenusPrecision(List, System, h, f); });
  PBigFloat x, r;
  BigFloatTempGet2(x, r);
  SetSqrtAbsD(x, System.AbsD);
  SimpleEtaGenusPolys(System, x, h, f, Report);

  PBigInt w, b;
  BigIntTempGet2(w, b);
  OmegaModN(w, N, SqrtAux, System.AbsD, JobRec);
  BigIntTempGetN(PrimeDiscSqrtTab, t);
  PrimeDiscSqrts(N, SqrtAux, List, JobRec);
  // Each square root in the table is inverted modulo N in place, right after PrimeDiscSqrts fills
  // the table.
  for (int32_t i = 0; i < t; ++i) BigIntModInverse(PrimeDiscSqrtTab[i], N);
  BigFloatTempGetN(GenusScale, f);
  SetOmegaGenusScales(List, f, r);
  BigIntTempGetN(GenusProducts, f);
  ComputeGenusProducts(List, N);
  PBigComplex y;
  BigComplexTempGet(y);
  GenusAssemble(P, f, n, t, N, [&](PBigInt a, int32_t k, int32_t j) {
    OmegaGenusCoef(y, k, j, f, r, System.AbsD);
    GenusRoundCoef(a, y->Re, N);
    GenusRoundCoef(b, y->Im, N);
    // b is the omega coordinate, so it is multiplied by w modulo N before it is added to the
    // rational coordinate a.
    BigIntMulMod(b, b, w, N);
    BigIntAdd(a, b);
  });
}

}  // namespace kz
