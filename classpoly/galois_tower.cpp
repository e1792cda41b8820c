// The Galois-tower method: the tower built in floating point, its levels as
// integer polynomials over common denominators, and the descent modulo N.
#include <algorithm>
#include <array>
#include <cstring>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/isqrt.h"
#include "arith/jacobi_lucas.h"
#include "arith/prime_table.h"
#include "classpoly/bigcomplex.h"
#include "classpoly/class_invariant.h"
#include "classpoly/class_number.h"
#include "classpoly/galois_band.h"
#include "classpoly/galois_pays.h"
#include "classpoly/galois_tower.h"
#include "classpoly/galois_values.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"

namespace kz {

namespace {

constexpr int32_t ErrKeyFactors = 110;
constexpr int32_t ErrLevelDisc = 112;

// 1 where the index is prime, for the test on h div f.
constexpr std::array<uint8_t, 256> SmallPrimeFlags = [] {
  std::array<uint8_t, 256> F{};
  for (int32_t i = 2; i < 256; ++i) F[i] = 1;
  for (int32_t i = 2; i * i < 256; ++i)
    if (F[i])
      for (int32_t j = i * i; j < 256; j += i) F[j] = 0;
  return F;
}();

// Legendre symbol (D/p) of an odd prime p for D = -|D| with kernel d, and
// the Kronecker symbol at 2, as the invariant choice computes them.
int32_t SymbolAt(int64_t /*d*/, int64_t AbsD, int32_t p) {
  if (p == 2) return KroneckerInt(-AbsD, 2);
  return JacobiIntWord(-AbsD, static_cast<uint64_t>(p));
}

// x := x * k by the mantissa, then rounded.
void FloatMulSmall(PBigFloat x, int64_t k) {
  BigIntMulInt(BigFloatMant(x), k);
  BigFloatRound(x);
}

// One level's interpolation data shared by all its coefficients: the monic
// F(x) = prod (x - theta_j) and F'(theta_j).
struct TLevelBasis {
  PBigComplex* F;       // m + 2 coefficients
  PBigComplex* Deriv;   // m + 1 values
};

// P[l * (m + 1) + k], for l = 0..n2-1: coefficient k of the real
// polynomial p_l of degree <= m with p_l(theta_j) = C[j][l] for j = 0..m
// (Lagrange). The quotient F(x) / (x - theta_j) is formed once for all l.
// P comes zeroed.
void LevelInterpolate(PBigComplex* const* C, int32_t m, int32_t e, int32_t n2, const TLevelBasis& B,
                      PBigFloat* P) {
  TBigComplexTempGuard ComplexGuard;
  TBigFloatTempGuard FloatGuard;
  std::vector<PBigComplex> q(static_cast<size_t>(m + 1));
  BigComplexTempGetN(q.data(), m + 1);
  PBigComplex a;
  BigComplexTempGet(a);
  PBigFloat t1, t2;
  BigFloatTempGet2(t1, t2);

  for (int32_t j = 0; j <= m; ++j) {
    PBigComplex theta = C[j][e];
    // F(x) / (x - theta_j): q_m = 1, q_(k-1) = theta_j q_k + f_k.
    BigComplexSetOne(q[static_cast<size_t>(m)]);
    for (int32_t k = m; k >= 1; --k) {
      BigComplexMul(q[static_cast<size_t>(k - 1)], q[static_cast<size_t>(k)], theta);
      BigComplexAdd(q[static_cast<size_t>(k - 1)], B.F[k]);
    }
    for (int32_t l = 0; l < n2; ++l) {
      BigComplexAssign(a, C[j][l]);
      BigComplexDiv(a, B.Deriv[j]);
      PBigFloat* p = P + static_cast<size_t>(l) * static_cast<size_t>(m + 1);
      for (int32_t k = m; k >= 0; --k) {
        const PBigComplex qk = q[static_cast<size_t>(k)];
        BigFloatMul(t1, qk->Re, a->Re);
        BigFloatMul(t2, qk->Im, a->Im);
        BigFloatSub(t1, t2);
        BigFloatAdd(p[k], t1);
      }
    }
  }
}

// poly / den := the polynomial of the coefficients p[0..m] (LevelInterpolate)
// scaled by D, rounded and brought over one denominator; the sign change of
// the even indexes l is undone.
void LevelCoefRound(PBigFloat* p, int32_t m, int32_t l, PBigInt D, PBigInt den, PZPoly poly) {
  TBigIntTempGuard IntGuard;
  std::vector<PBigInt> n(static_cast<size_t>(m + 1)), g(static_cast<size_t>(m + 1));
  BigIntTempGetN(n.data(), m + 1);
  BigIntTempGetN(g.data(), m + 1);
  PBigInt t;
  BigIntTempGet(t);
  BigIntSetOne(den);
  for (int32_t k = 0; k <= m; ++k) {
    PBigFloat pk = p[k];
    BigIntMul(t, BigFloatMant(pk), D);
    BigIntAssign(BigFloatMant(pk), t);
    BigFloatRound(pk);
    PBigInt nk = n[static_cast<size_t>(k)], gk = g[static_cast<size_t>(k)];
    BigFloatRoundToBigInt(nk, pk);
    if (nk->Count == 0) {
      BigIntSetOne(gk);
      continue;
    }
    BigIntAssign(t, nk);
    BigIntGcd(t, D);
    BigIntDivIsExact(nk, t);
    BigIntAssign(gk, D);
    BigIntDivIsExact(gk, t);
    BigIntLcm(den, gk);
  }
  for (int32_t k = 0; k <= m; ++k) {
    PBigInt nk = n[static_cast<size_t>(k)], gk = g[static_cast<size_t>(k)];
    if (nk->Count != 0 && BigIntCompare(gk, den) < 0) {
      BigIntAssign(t, den);
      BigIntDivIsExact(t, gk);
      BigIntMulInPlace(nk, t);
    }
    if (l % 2 == 0) BigIntNegate(nk);
  }
  ZPolySetXPow(poly, m);
  for (int32_t k = 0; k <= m; ++k) BigIntAssign(poly->Coefs[k], n[static_cast<size_t>(k)]);
  ZPolyNormalize(poly);
}

// One level: the relative polynomials prod_t (x - V[j + t n1]) for the n1
// classes j of the field below, their generators theta_j (coefficient e
// after the sign change of the even indexes), the rounded polynomial of the
// theta_j into Outer, and the interpolated coefficients over the common
// denominator bound. With Carry the theta_j replace V[0..n1-1].
void BuildLevel(PBigComplex* A, PBigComplex* V, PBigComplex* const* C, PBigInt D, PBigInt Scratch,
                PZPoly Outer, std::vector<PZPoly>& Polys, std::vector<PBigInt>& Denoms,
                const TKeyFactors& F, int32_t n1, int32_t n2, int32_t e, bool Carry) {
  int32_t DegA = 0;
  BigComplexSetOne(A[0]);
  for (int32_t k = 1; k <= n1; ++k) BigComplexSetZero(A[k]);
  for (int32_t j = 0; j < n1; ++j) {
    PBigComplex* Cj = C[j];
    int32_t DegC = 0;
    BigComplexSetOne(Cj[0]);
    for (int32_t k = 1; k <= n2; ++k) BigComplexSetZero(Cj[k]);
    for (int32_t t = 0; t < n2; ++t) ComplexPolyMulLinear(Cj, DegC, V[j + t * n1]);
    for (int32_t k = 0; k <= n2; k += 2) BigComplexNegate(Cj[k]);
    ComplexPolyMulLinear(A, DegA, Cj[e]);
  }
  if (Carry)
    for (int32_t j = n1 - 1; j >= 0; --j) BigComplexAssign(V[j], C[j][e]);

  ZPolySetXPow(Outer, n1);
  for (int32_t k = 0; k < n1; ++k) BigFloatRoundToBigInt(Outer->Coefs[k], A[k]->Re);
  ZPolyDiscriminant(D, Outer);
  MakeSquareSqrt(D, Scratch, F);

  // F(x) = prod (x - theta_j) and F'(theta_j), shared by the n2 coefficients.
  TBigComplexTempGuard ComplexGuard;
  const int32_t m = n1 - 1;
  std::vector<PBigComplex> Fc(static_cast<size_t>(m + 2)), Deriv(static_cast<size_t>(m + 1));
  BigComplexTempGetN(Fc.data(), m + 2);
  BigComplexTempGetN(Deriv.data(), m + 1);
  PBigComplex kf;
  BigComplexTempGet(kf);
  int32_t DegF = 0;
  BigComplexSetOne(Fc[0]);
  for (int32_t j = 0; j <= m; ++j) ComplexPolyMulLinear(Fc.data(), DegF, C[j][e]);
  for (int32_t j = 0; j <= m; ++j) {
    PBigComplex theta = C[j][e], r = Deriv[static_cast<size_t>(j)];
    BigFloatSetInt(r->Re, m + 1);
    BigFloatSetZero(r->Im);
    for (int32_t k = m; k >= 1; --k) {
      BigComplexMulInPlace(r, theta);
      BigComplexAssign(kf, Fc[static_cast<size_t>(k)]);
      FloatMulSmall(kf->Re, k);
      FloatMulSmall(kf->Im, k);
      BigComplexAdd(r, kf);
    }
  }
  const TLevelBasis Basis{Fc.data(), Deriv.data()};
  TBigFloatTempGuard FloatGuard;
  std::vector<PBigFloat> P(static_cast<size_t>(n2) * static_cast<size_t>(m + 1));
  BigFloatTempGetN(P.data(), static_cast<int32_t>(P.size()));
  LevelInterpolate(C, m, e, n2, Basis, P.data());
  for (int32_t l = n2 - 1; l >= 0; --l)
    LevelCoefRound(P.data() + static_cast<size_t>(l) * static_cast<size_t>(m + 1), m, l, D,
                   Denoms[static_cast<size_t>(l)], Polys[static_cast<size_t>(l)]);
}

// r := P(x) mod N by Horner's rule, reduced after the leading coefficient
// and after every step.
void HornerMod(PBigInt r, PZPoly P, PBigInt x, PBigInt N, PBigInt t) {
  if (P->Degree < 0) {
    BigIntSetInt(r, 0);
    return;
  }
  BigIntAssign(r, P->Coefs[P->Degree]);
  BigIntMod(r, N);
  for (int32_t k = P->Degree - 1; k >= 0; --k) {
    BigIntMul(t, r, x);
    BigIntAdd(t, P->Coefs[k]);
    BigIntMod(t, N);
    BigIntAssign(r, t);
  }
}

// One root of a level's polynomial. For a tower that is right the
// polynomial splits into distinct linear factors modulo N (N splits
// completely in the ring class field) or has no root at all (N is no norm).
// False when it does not split completely, which only a wrong tower does
// (an entry whose precision is too low), when it has no root (degree 0) or
// when the root finder gave up (degree -1): no stale coefficient and no
// root of a wrong polynomial is read as a root.
bool LevelRoot(PZPoly P, PBigInt N, PBigInt SqrtAux) {
  if (P->Degree > 1 && !ZPolyFindRoot(P, N, SqrtAux)) return false;
  return P->Degree == 1;
}

}  // namespace

bool GaloisApplies(int32_t h, int32_t f) {
  for (const TGaloisRange& R : GaloisRanges)
    if (R.Genera == f) {
      if (h < R.MinH || h > R.MaxH) return false;
      return SmallPrimeFlags[static_cast<size_t>(h >> (f == 1 ? 0 : f == 2 ? 1 : f == 4 ? 2 : 3))] ==
             0;
    }
  return false;
}

bool GaloisCodeSuits(ClassInvariantCode Code, int64_t d) {
  if (d < 1) return false;
  const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
  const int64_t m = d % 8;
  const bool Three = d % 3 == 0;
  switch (Code) {
    case -1: return m == 7 && !Three;
    case -3: return m == 7 && Three;
    case -2: return (m == 1 || m == 2 || m == 6) && !Three;
    case -6: return (m == 1 || m == 2 || m == 6) && Three;
    case -4: return m == 5 && !Three;
    case -12: return m == 5 && Three;
    case 2: return m == 3;
    default: break;
  }
  if (Code < 3) return false;
  const TClassInvariantParams P = ClassInvariantParams(Code);
  if (P.Level == 0) return false;
  if (IsTwoPrimeInvariant(Code)) {
    const int32_t e1 = SymbolAt(d, AbsD, P.Prime1);
    const int32_t e2 = P.Prime2 == P.Prime1 ? e1 : SymbolAt(d, AbsD, P.Prime2);
    return e1 >= 0 && e2 >= 0 && (e1 == 1 || e2 == 1);
  }
  // Simple eta quotients: odd level, the prime ramified (real class
  // polynomial), the list and the walk on the same forms.
  if (P.Level % 2 == 0 || m == 7 || d % P.Prime1 != 0) return false;
  if (P.Level == 9) return Three && (AbsD / 3) % 12 == 4;
  if (P.Level % 3 == 0 && P.Level != 3) return !Three;
  return true;
}

void FactorKey(TKeyFactors& F, int64_t d) {
  std::memset(&F, 0, sizeof F);
  if (d % 2 == 0) {
    F.Primes[0] = 2;
    F.Count = 1;
    d /= 2;
    if (d % 2 == 0) RaiseError(ModClassPoly, ErrKeyFactors, 1);
  }
  for (int32_t i = 2; i <= PrimeTableCount; ++i) {
    const int64_t p = PrimeTable[static_cast<size_t>(i)];
    if (d / p < p) break;
    if (d % p == 0) {
      if (F.Count == 6) RaiseError(ModClassPoly, ErrKeyFactors, 2);
      F.Primes[F.Count++] = p;
      d /= p;
    }
  }
  if (d > 1) {
    if (F.Count == 6) RaiseError(ModClassPoly, ErrKeyFactors, 3);
    F.Primes[F.Count++] = d;
  }
}

void MakeSquareSqrt(PBigInt D, PBigInt Scratch, const TKeyFactors& F) {
  if (D->Count == 0) RaiseError(ModClassPoly, ErrLevelDisc, 1);
  D->Sign = 0;
  for (int32_t i = F.Count - 1; i >= 0; --i) {
    const uint64_t p = static_cast<uint64_t>(F.Primes[i]);
    BigIntAssign(Scratch, D);
    int32_t Count = 0;
    while (BigIntDivWordIsExact(Scratch, p)) ++Count;
    if (Count % 2 == 1) BigIntDivWord(D, p);
  }
  if (!BigIntSqrtIsExact(D)) RaiseError(ModClassPoly, ErrLevelDisc, 2);
}

void ComplexPolyMulLinear(PBigComplex* c, int32_t& deg, PBigComplex z) {
  if (deg < 0) return;
  TBigComplexTempGuard Guard;
  PBigComplex nz;
  BigComplexTempGet(nz);
  BigComplexAssign(nz, z);
  BigComplexNegate(nz);
  for (int32_t i = deg; i >= 0; --i) {
    BigComplexAdd(c[i + 1], c[i]);
    BigComplexMulInPlace(c[i], nz);
  }
  ++deg;
}

void GaloisRecInit(TGaloisRec& Rec, const int32_t* Degrees, int32_t L) {
  Rec.LevelCount = L;
  ZPolyNew(Rec.BasePoly);
  for (int32_t k = 2; k <= L; ++k) {
    const int32_t dk = Degrees[k - 1];
    std::vector<PZPoly>& Polys = Rec.LevelPolys[k - 2];
    std::vector<PBigInt>& Denoms = Rec.LevelDenoms[k - 2];
    for (int32_t l = 0; l < dk; ++l) {
      Polys.push_back(nullptr);
      ZPolyNew(Polys.back());
      Denoms.push_back(new TBigInt{});
    }
  }
}

void GaloisRecDone(TGaloisRec& Rec) {
  ZPolyFree(Rec.BasePoly);
  for (int32_t k = 0; k < GaloisMaxLevels - 1; ++k) {
    for (PZPoly& P : Rec.LevelPolys[k]) ZPolyFree(P);
    for (PBigInt& D : Rec.LevelDenoms[k]) {
      if (D != nullptr) BigIntClear(D);
      delete D;
      D = nullptr;
    }
    Rec.LevelPolys[k].clear();
    Rec.LevelDenoms[k].clear();
  }
}

void GaloisTowerBuild(TGaloisRec& Rec, int64_t d, const TGaloisEntry& E, int32_t Words,
                      const TGaloisValueSource& Values) {
  const int32_t L = E.LevelCount;
  const int32_t* Deg = E.LevelDegrees;
  int32_t m[GaloisMaxLevels + 1] = {1};
  for (int32_t k = 1; k <= L; ++k) m[k] = m[k - 1] * Deg[k - 1];
  const int32_t h = m[L];
  const int32_t Top = m[L - 1];
  const int32_t MaxRel = *std::max_element(Deg + 1, Deg + L);
  GaloisRecInit(Rec, Deg, L);

  TBigFloatPrecisionGuard PrecisionGuard;
  TBigFloatTempGuard FloatGuard;
  TBigComplexTempGuard ComplexGuard;
  TBigIntTempGuard IntGuard;
  PBigInt D, Scratch;
  BigIntTempGet2(D, Scratch);
  BigFloatSetPrecision(64 * Words);
  std::vector<PBigComplex> A(static_cast<size_t>(Top + 1));
  BigComplexTempGetN(A.data(), Top + 1);
  std::vector<PBigComplex> CStore(static_cast<size_t>(Top) * (MaxRel + 1));
  BigComplexTempGetN(CStore.data(), static_cast<int32_t>(CStore.size()));
  std::vector<PBigComplex*> C(static_cast<size_t>(Top));
  for (int32_t j = 0; j < Top; ++j) C[static_cast<size_t>(j)] = CStore.data() + j * (MaxRel + 1);
  std::vector<PBigComplex> V(static_cast<size_t>(h));
  BigComplexTempGetN(V.data(), h);
  Values(V.data(), h);
  TKeyFactors F;
  FactorKey(F, d);
  for (int32_t k = L; k >= 2; --k)
    BuildLevel(A.data(), V.data(), C.data(), D, Scratch, Rec.BasePoly, Rec.LevelPolys[k - 2],
               Rec.LevelDenoms[k - 2], F, m[k - 1], Deg[k - 1], E.CoefIndexes[k - 2], k > 2);
}

bool GaloisTowerDescend(TGaloisRec& Rec, PZPoly P, int64_t /*d*/, PBigInt N, PBigInt SqrtAux) {
  TBigIntTempGuard Guard;
  PBigInt r, v, t;
  BigIntTempGet3(r, v, t);
  if (!LevelRoot(Rec.BasePoly, N, SqrtAux)) return false;
  BigIntAssign(r, N);
  BigIntSub(r, Rec.BasePoly->Coefs[0]);
  BigIntAssign(Rec.BasePoly->Coefs[0], r);
  for (int32_t k = 2; k <= Rec.LevelCount; ++k) {
    if (k >= 3) {
      BigIntAssign(r, N);
      BigIntSub(r, P->Coefs[0]);
      BigIntAssign(Rec.BasePoly->Coefs[0], r);
    }
    std::vector<PBigInt>& Denoms = Rec.LevelDenoms[k - 2];
    std::vector<PZPoly>& Polys = Rec.LevelPolys[k - 2];
    const int32_t dk = static_cast<int32_t>(Polys.size());
    std::vector<uint8_t> One(static_cast<size_t>(dk));
    for (int32_t l = 0; l < dk; ++l) {
      One[static_cast<size_t>(l)] = CoefIsPlusOne(Denoms[static_cast<size_t>(l)]);
      BigIntMod(Denoms[static_cast<size_t>(l)], N);
    }
    if (!BigIntModInverseBatch(Denoms.data(), dk - 1, N)) return false;
    ZPolySetXPow(P, dk);
    for (int32_t l = 0; l < dk; ++l) {
      HornerMod(v, Polys[static_cast<size_t>(l)], r, N, t);
      if (!One[static_cast<size_t>(l)]) {
        BigIntMul(t, v, Denoms[static_cast<size_t>(l)]);
        BigIntMod(t, N);
        BigIntAssign(v, t);
      }
      BigIntAssign(P->Coefs[l], v);
    }
    if (!LevelRoot(P, N, SqrtAux)) return false;
  }
  return true;
}

bool GaloisClassPolyRoot(PZPoly P, int64_t d, int32_t h, int32_t f, PBigInt N, PBigInt SqrtAux,
                         int32_t& Code, bool& Built) {
  if (!GaloisApplies(h, f)) return false;
  TGaloisEntry E;
  if (!ReadGaloisEntry(E, d, h)) return false;
  ProgressStageInfo(h);
  ProgressSubStage(0);
  ProgressChanged();
  if (!GaloisCodeSuits(E.InvariantCode, d)) return false;
  // The cheap estimate first: a declined tower costs only the form list.
  if (!GaloisTowerPaysFor(E, h, f, GaloisHeightBits(d, h, E.InvariantCode), BigIntBitLength(N)))
    return false;
  if (!GaloisPrecisionInBand(d, h, E)) return false;

  Built = true;
  TGaloisRec Rec{};
  TGaloisRecGuard RecGuard(Rec);
  Rec.InvariantCode = E.InvariantCode;
  Rec.Basis = E.Basis;
  GaloisTowerBuild(Rec, d, E, E.PrecisionWords, [&](PBigComplex* V, int32_t Count) {
    GaloisValues(V, d, Count, Rec.InvariantCode, Rec.Basis);
  });
  if (!GaloisTowerDescend(Rec, P, d, N, SqrtAux)) return false;
  Code = Rec.InvariantCode;
  return true;
}

}  // namespace kz
