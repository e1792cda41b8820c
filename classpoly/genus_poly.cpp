// Genus decomposition of a class polynomial modulo N: the route for the
// invariants with real values and the pieces the eta-quotient genus routes
// share.
#include "classpoly/genus_poly.h"

#include <climits>
#include <vector>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/limbs.h"
#include "arith/sqrtmod.h"
#include "classpoly/bigcomplex.h"
#include "classpoly/class_number.h"
#include "classpoly/class_poly_z.h"
#include "classpoly/invariant_values.h"
#include "classpoly/route_precision.h"
#include "classpoly/root_products.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

// These slots have static storage and so start as nil; the destructor of TGenusCoefTables relies
// on that when it runs delete[] over every slot, including slots that were never allocated.
PBigFloat* GenusRealCoefs[MaxGenera];
PBigComplex* GenusComplexCoefs[MaxGenera];
PBigInt GenusProducts[MaxGenera];
PBigInt PrimeDiscSqrtTab[MaxPrimeDiscs];
PBigFloat GenusScale[MaxGenera];

namespace {

// Scales of the real route: 1 and 1/sqrt(d_k) = sqrt(d_k)/d_k.
void SetRealGenusScales(const TFormList& List, int32_t f) {
  // Subfield 0 takes scale 1; for k >= 1 the scale is computed as sqrt(d_k) divided by the integer
  // d_k, which avoids dividing by a float. For example, d_k = 5 gives about 2.236 / 5 = 0.447,
  // that is 1/sqrt(5).
  BigFloatSetOne(GenusScale[0]);
  for (int32_t k = 1; k < f; ++k) {
    BigFloatSetInt(GenusScale[k], List.SubfieldD[k]);
    BigFloatSqrt(GenusScale[k]);
    BigFloatDivInt(GenusScale[k], List.SubfieldD[k]);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces.

void GenusShape(const TFormList& List, int32_t& f, int32_t& n) {
  // f comes from the ambiguous forms and must equal 2^(t-1). For example, t = 3 needs f = 4, and h
  // = 12 then gives n = 3. The test h % f runs before the division.
  if (!List.GenusDone || !List.SubfieldsDone) RaiseError(ModClassPoly, ErrGenusShape, 3);
  f = List.AmbiguousCount;
  const int32_t h = List.ClassCount;
  if (f < 2 || f > MaxGenera || h % f != 0 || f != (1 << (List.PrimeDiscCount - 1)))
    RaiseError(ModClassPoly, ErrGenusShape, 2);
  n = h / f;
}

void GenusCheckFormCounts(const TFormList& List, int32_t f, int32_t n) {
  // An ambiguous entry stands for one class; any other entry stands for a class and its inverse,
  // so it counts 2. A genus index is range-checked before it indexes Counts.
  int32_t Counts[MaxGenera] = {};
  for (int32_t i = 0; i < List.Count; ++i) {
    const TFormEntry& E = List.Items[i];
    if (E.Genus < 0 || E.Genus >= f) RaiseError(ModClassPoly, ErrGenusShape, 1);
    Counts[E.Genus] += E.Ambiguous != 0 ? 1 : 2;
  }
  for (int32_t g = 0; g < f; ++g)
    if (Counts[g] != n) RaiseError(ModClassPoly, ErrGenusShape, 1);
}

// Genera counts the slots filled so far. A constructor that throws never runs its own destructor,
// so it is called explicitly here and the arrays already allocated are freed.
TGenusCoefTables::TGenusCoefTables(int32_t f, int32_t n, bool Complex) : Genera(0) {
  try {
    for (; Genera < f; ++Genera) {
      if (Complex) {
        GenusComplexCoefs[Genera] = new PBigComplex[n + 1];
        BigComplexTempGetN(GenusComplexCoefs[Genera], n + 1);
      } else {
        GenusRealCoefs[Genera] = new PBigFloat[n + 1];
        BigFloatTempGetN(GenusRealCoefs[Genera], n + 1);
      }
    }
  } catch (...) {
    this->~TGenusCoefTables();
    throw;
  }
}

TGenusCoefTables::~TGenusCoefTables() {
  // The loop covers every slot, not only the first Genera, because delete[] of nil does nothing.
  // The pooled records behind GenusProducts, GenusScale and PrimeDiscSqrtTab are only forgotten,
  // not freed; the caller's pool marks give them back.
  for (int32_t g = 0; g < MaxGenera; ++g) {
    delete[] GenusRealCoefs[g];
    GenusRealCoefs[g] = nullptr;
    delete[] GenusComplexCoefs[g];
    GenusComplexCoefs[g] = nullptr;
    GenusProducts[g] = nullptr;
    GenusScale[g] = nullptr;
  }
  for (int32_t i = 0; i < MaxPrimeDiscs; ++i) PrimeDiscSqrtTab[i] = nullptr;
  Genera = 0;
}

// Genus 0 is never negated, since k & 0 has no bits set, so the sum starts from its coefficient.
void GenusWalshSumReal(PBigFloat y, int32_t k, int32_t j, int32_t f) {
  BigFloatAssign(y, GenusRealCoefs[0][j]);
  for (int32_t g = 1; g < f; ++g) {
    if (WalshSign(static_cast<uint32_t>(k), static_cast<uint32_t>(g)))
      BigFloatSub(y, GenusRealCoefs[g][j]);
    else
      BigFloatAdd(y, GenusRealCoefs[g][j]);
  }
}

void GenusWalshSumComplex(PBigComplex y, int32_t k, int32_t j, int32_t f) {
  BigFloatAssign(y->Re, GenusComplexCoefs[0][j]->Re);
  BigFloatAssign(y->Im, GenusComplexCoefs[0][j]->Im);
  for (int32_t g = 1; g < f; ++g) {
    if (WalshSign(static_cast<uint32_t>(k), static_cast<uint32_t>(g)))
      BigComplexSub(y, GenusComplexCoefs[g][j]);
    else
      BigComplexAdd(y, GenusComplexCoefs[g][j]);
  }
}

// Zero (Count 0) gives 0 bits. A mantissa of 5 (3 bits) with exponent -2 is 1.25 and gives 1.
int32_t BigFloatTopBits(PBigFloat y) {
  if (y->Count == 0) return 0;
  return BigIntBitLength(BigFloatMant(y)) + y->Exponent;
}

int32_t GenusMaxBits(int32_t f, int32_t n, const std::function<int32_t(int32_t, int32_t)>& Size) {
  // When f or n is 0 the loop does nothing and INT32_MIN comes back.
  int32_t B = INT32_MIN;
  for (int32_t k = 0; k < f; ++k) {
    for (int32_t j = n - 1; j >= 0; --j) {
      const int32_t b = Size(k, j);
      if (b > B) B = b;
    }
  }
  return B;
}

void GenusAssemble(PZPoly P, int32_t f, int32_t n, int32_t t, PBigInt N,
                   const std::function<void(PBigInt, int32_t, int32_t)>& Coef) {
  // f = 2^(t-1), so the division is the 1/f of the inverse Walsh-Hadamard transform, and by
  // linearity it may come before or after the sum. DivPow2ModN changes GenusProducts in place when
  // n >= f, so the products are no longer the plain images after this call. With t = 3, f = 4 and
  // n = 3, the three coefficients are each halved twice.
  TBigIntTempGuard KeepInts;
  if (n >= f)
    for (int32_t k = 0; k < f; ++k) DivPow2ModN(GenusProducts[k], t - 1, N);
  PBigInt r, c;
  BigIntTempGet2(r, c);
  ZPolySetXPow(P, n);
  for (int32_t j = n - 1; j >= 0; --j) {
    BigIntSetInt(c, 0);
    for (int32_t k = 0; k < f; ++k) {
      Coef(r, k, j);
      BigIntMulInPlace(r, GenusProducts[k]);
      BigIntAdd(c, r);
    }
    BigIntMod(c, N);
    BigIntAssign(P->Coefs[j], c);
  }
  if (n < f)
    for (int32_t j = n - 1; j >= 0; --j) DivPow2ModN(P->Coefs[j], t - 1, N);
}

// r is reduced only when it is longer than N, which keeps small values cheap. It may still be
// negative or at least N; the BigIntMod of the sum in GenusAssemble covers that.
void GenusRoundCoef(PBigInt r, PBigFloat y, PBigInt N) {
  BigFloatRoundToBigInt(r, y);
  if (r->Count > N->Count) BigIntMod(r, N);
}

// ---------------------------------------------------------------------------
// Square roots of the prime discriminants and the subfield products.

void PrimeDiscSqrts(PBigInt N, PBigInt SqrtAux, const TFormList& List,
                    const TPrimeDiscRoots& JobRec) {
  const int32_t t = List.PrimeDiscCount;
  if (JobRec.Count <= 0) {
    for (int32_t i = 0; i < t; ++i) SqrtIntModP(PrimeDiscSqrtTab[i], N, List.PrimeDisc[i], SqrtAux);
    return;
  }
  const int32_t Count = JobRec.Count < MaxPrimeDiscs ? JobRec.Count : MaxPrimeDiscs;
  // The job's first entry may hold an even prime discriminant as -4, -8 or 8 while the list holds
  // -1, -2 or 2. Because sqrt(4q) = 2 sqrt(q), the job root is halved: a root s of -8 gives s/2,
  // whose square is -2.
  int64_t q = JobRec.PrimeDiscs[0];
  const bool Mapped = IsEvenPrimeDisc(q);
  if (Mapped) q /= 4;
  for (int32_t i = 0; i < t; ++i) {
    const int64_t p = List.PrimeDisc[i];
    bool Found = false;
    for (int32_t j = 0; j < Count && !Found; ++j) {
      // Only entry 0 is compared with the mapped q; later entries are compared unmapped.
      if (j == 0 ? p == q : JobRec.PrimeDiscs[j] == p) {
        BigIntAssign(PrimeDiscSqrtTab[i], JobRec.Roots[j]);
        BigIntMod(PrimeDiscSqrtTab[i], N);
        if (j == 0 && Mapped) BigIntHalfMod(PrimeDiscSqrtTab[i], N);
        Found = true;
      }
    }
    if (!Found) RaiseError(ModClassPoly, ErrGenusRootMissing, 1);
  }
}

void DivPow2ModN(PBigInt x, int32_t k, PBigInt N) {
  if (k <= 0) return;
  // Adding an even N never clears the low bit.
  if (N->Count == 0 || (N->Limbs[0] & 1) == 0) RaiseError(ModClassPoly, ErrHalvingModulus, 1);
  // Trailing zero bits are shifted out, at most k in all. An odd x gets the odd N added, which
  // makes it even, and x stays below N after each halving. For example, with N = 7, x = 3 and k =
  // 1, 3 + 7 = 10 is halved to 5, and 2·5 = 10 ≡ 3.
  for (;;) {
    const int32_t z = LimbsScan1(x->Limbs, x->Count);
    if (z >= k) {
      BigIntShr(x, static_cast<uint32_t>(k));
      return;
    }
    if (z > 0) {
      BigIntShr(x, static_cast<uint32_t>(z));
      k -= z;
    }
    BigIntAdd(x, N);
  }
}

void ComputeGenusProducts(const TFormList& List, PBigInt N) {
  PBigInt* R = PrimeDiscSqrtTab;
  PBigInt* G = GenusProducts;
  const int32_t t = List.PrimeDiscCount;
  const int32_t tn = List.NegPrimeDiscCount;
  int32_t c[MaxGenera];
  BigIntSetOne(G[0]);
  c[0] = 0;
  int32_t size = 1;
  // The products of subsets of R[1..tn-1] are built by doubling, so bit b of the index k selects
  // R[b+1]. c holds the number of negative factors. For tn = 3 this gives G = [1, R1, R2, R1R2]
  // with c = [0, 1, 1, 2].
  for (int32_t i = 1; i < tn; ++i) {
    BigIntAssign(G[size], R[i]);
    c[size] = 1;
    for (int32_t j = 1; j < size; ++j) {
      BigIntMulMod(G[size + j], G[j], R[i], N);
      c[size + j] = c[j] + 1;
    }
    size *= 2;
  }
  // An odd count is multiplied by R[0], and counts that are 2 or 3 mod 4 are negated. A zero is
  // left as it is, because N - 0 would not be reduced.
  for (int32_t j = 1; j < size; ++j) {
    switch (c[j] % 4) {
      case 1:
        BigIntMulMod(G[j], G[j], R[0], N);
        break;
      case 2:
        if (G[j]->Count != 0) BigIntSub3(G[j], N, G[j]);
        break;
      case 3:
        BigIntMulMod(G[j], G[j], R[0], N);
        if (G[j]->Count != 0) BigIntSub3(G[j], N, G[j]);
        break;
      default:
        break;
    }
  }
  // The positive prime discriminants double the table in the same way, so it ends with 2^(t-1) = f
  // entries.
  for (int32_t i = tn; i < t; ++i) {
    BigIntAssign(G[size], R[i]);
    for (int32_t j = 1; j < size; ++j) BigIntMulMod(G[size + j], G[j], R[i], N);
    size *= 2;
  }
}

// ---------------------------------------------------------------------------
// Values and genus factors.

void ClassInvariantValues(PBigComplex* V, const TFormList& List, bool Report) {
  TBigFloatTempGuard KeepFloats;
  PBigFloat x;
  BigFloatTempGet(x);
  const ClassInvariantCode Code = List.Code;
  int32_t Variant = 0, Power = 0;
  // Codes 0 and below take the Weber branch, with x = sqrt(D0) and D0 in the form; eta codes use
  // sqrt(|D|) and the code.
  if (Code > 0) {
    BigFloatSetInt(x, List.AbsD);
  } else {
    BigFloatSetInt(x, List.D0);
    WeberParams(Code, Variant, Power);
  }
  BigFloatSqrt(x);
  for (int32_t i = 0; i < List.Count; ++i) {
    if (Report) ReportFormProgress(i, List.Count);
    const TFormEntry& E = List.Items[i];
    if (Code > 0) {
      const TQuadForm64E Form{E.A, E.B, E.C, Code};
      EtaQuotientValue(V[i], x, Form);
    } else {
      const TQuadForm64E Form{E.A, E.B, E.C, List.D0};
      WeberValue(V[i], x, Form, Variant, Power);
    }
    if (E.Ambiguous != 0) BigFloatSetZero(V[i]->Im);
  }
  if (Report) {
    ProgressSubStage(-1);
    ProgressChanged();
  }
}

// Counts are checked first so that each genus product has degree exactly n and fits the n + 1
// records. A non-ambiguous entry adds v and conj(v), which keeps the coefficients real.
void GenusPolys(const TFormList& List, int32_t h, int32_t f, bool Report) {
  const int32_t n = h / f;
  GenusCheckFormCounts(List, f, n);
  TBigComplexTempGuard KeepComplex;
  std::vector<PBigComplex> V(static_cast<size_t>(List.Count));
  BigComplexTempGetN(V.data(), List.Count);
  ClassInvariantValues(V.data(), List, Report);
  TFloatPolyListHolder H;
  for (int32_t g = 0; g < f; ++g) {
    FloatPolyListClear(H.L, n);
    for (int32_t i = 0; i < List.Count; ++i) {
      const TFormEntry& E = List.Items[i];
      if (E.Genus != g) continue;
      if (E.Ambiguous != 0)
        FloatPolyListAddRoot(H.L, V[i]->Re);
      else
        FloatPolyListAddPair(H.L, V[i]);
    }
    FloatPolyListProduct(H.L, GenusRealCoefs[g]);
  }
}

int32_t GenusPrecision(const TFormList& List, int32_t h, int32_t f) {
  // The scales and y taken here go back to the pool on return, which is why GenusClassPolyModN
  // takes GenusScale again.
  TBigFloatTempGuard KeepFloats;
  SetPrecisionForSize(h);
  const int32_t n = h / f;
  GenusPolys(List, h, f, false);
  BigFloatTempGetN(GenusScale, f);
  SetRealGenusScales(List, f);
  PBigFloat y;
  BigFloatTempGet(y);
  const int32_t B = GenusMaxBits(f, n, [&](int32_t k, int32_t j) {
    GenusWalshSumReal(y, k, j, f);
    BigFloatMulInPlace(y, GenusScale[k]);
    return BigFloatTopBits(y);
  });
  return ClassPolyBitsFromSize(B);
}

void GenusClassPolyModN(PZPoly P, const TFormList& List, PBigInt N, PBigInt SqrtAux,
                        const TPrimeDiscRoots& JobRec) {
  const TGenusRouteFrame Frame(List, false);
  const int32_t f = Frame.f, n = Frame.n, h = Frame.h, t = Frame.t;

  // RoutePrecisionStep is given the estimate as a callback, and its result decides whether
  // progress is reported. The genus factors are then recomputed at the precision in force.
  const bool Report = RoutePrecisionStep(h, [&] { return GenusPrecision(List, h, f); });
  GenusPolys(List, h, f, Report);

  // The square roots must be in place before ComputeGenusProducts, and the products before
  // GenusAssemble.
  BigIntTempGetN(PrimeDiscSqrtTab, t);
  PrimeDiscSqrts(N, SqrtAux, List, JobRec);
  BigFloatTempGetN(GenusScale, f);
  SetRealGenusScales(List, f);
  BigIntTempGetN(GenusProducts, f);
  ComputeGenusProducts(List, N);
  PBigFloat y;
  BigFloatTempGet(y);
  // Each W_k[j] times its scale should be an integer; it is rounded here and then multiplied by
  // the image of sqrt(d_k) modulo N.
  GenusAssemble(P, f, n, t, N, [&](PBigInt r, int32_t k, int32_t j) {
    GenusWalshSumReal(y, k, j, f);
    BigFloatMulInPlace(y, GenusScale[k]);
    GenusRoundCoef(r, y, N);
  });
}

}  // namespace kz
