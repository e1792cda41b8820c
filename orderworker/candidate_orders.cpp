// Removal of the table primes from the candidate orders, the acceptance of a
// cofactor, and Cornacchia's step.
#include "orderworker/candidate_orders.h"

#include <algorithm>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_storage.h"
#include "arith/isqrt.h"
#include "arith/limbs.h"
#include "arith/limbs_mod1.h"
#include "arith/probable_prime.h"
#include "curveworker/runtime/kz64_globals.h"
#include "orderworker/word_divisibility.h"

namespace kz {

namespace {

// N of this many limbs or more goes through the Lehmer form of the
// Euclidean reduction in Cornacchia's step.
constexpr int32_t EuclidLehmerLimbs = 9;

// The group stages of the sieve: up to Size primes per group, up to index
// min(Cap, L - Size + 1); then single primes up to L.
struct TSieveStage {
  int32_t Size;
  int32_t Cap;
};
constexpr TSieveStage SieveStages[] = {{6, 252}, {5, 910}, {4, 6539}, {3, 192723}, {2, 203280220}};

// The symbol (-d/p) for odd p, with d = 2^TwoExp * OddPart, by reciprocity:
// the Jacobi symbol is taken of p mod OddPart against the small OddPart,
// not of d against p.
struct TSymbolFilter {
  uint64_t OddPart;
  int32_t TwoExp;
};

TSymbolFilter MakeSymbolFilter(uint64_t d) {
  TSymbolFilter F{d, 0};
  if (d != 0) {
    F.TwoExp = __builtin_ctzll(d);
    F.OddPart = d >> F.TwoExp;
  }
  return F;
}

// True when (-d/p) = -1, so that p cannot divide an order of a curve with
// complex multiplication by D (outside the common factor of t^2 - 4 and v).
bool InertPrime(const TSymbolFilter& F, uint64_t p) {
  if (F.OddPart == 0) return false;  // d = 0: (0/p) = 0
  bool Negative = (p & 3) == 3;                                         // (-1/p)
  if ((F.TwoExp & 1) != 0 && ((p & 7) == 3 || (p & 7) == 5)) Negative = !Negative;  // (2/p)
  if (F.OddPart == 1) return Negative;
  if ((F.OddPart & 3) == 3 && (p & 3) == 3) Negative = !Negative;        // reciprocity
  const int32_t j = WordJacobi(p % F.OddPart, F.OddPart);
  return j == (Negative ? 1 : -1);
}

// The prime of a table entry at the moment the sieve uses it: the table was
// checked at the start, but it is another process's segment.
inline uint64_t PrimeAtUse(const TPrimeResidue& E) {
  if (!UsableTablePrime(E.Prime)) RaiseError(ModMain, ErrOrderTask, CheckTablePrime);
  return E.Prime;
}

// The divisions a residue r = |t| mod p calls for: r = Residue means p may
// divide N+1-t (and, for Residue 0, N+1+t); r + Residue = p means p may
// divide N+1+t.
inline void SieveOnePrime(TOrderTask& Task, uint64_t p, uint64_t Residue, uint64_t r) {
  if (r == Residue) {
    DivideOutPrime(Task.X, Task.F1, p);
    if (Residue == 0) DivideOutPrime(Task.Y, Task.F2, p);
  } else if (r + Residue == p) {
    DivideOutPrime(Task.Y, Task.F2, p);
  }
}

int32_t SieveGroups(TOrderTask& Task, PBigInt t, bool Filter, uint64_t d, int32_t First, int32_t Last, int32_t c) {
  const TSymbolFilter Symbol = MakeSymbolFilter(d);
  uint64_t Primes[6], Residues[6];
  c = std::clamp(c, 1, 6);
  int32_t k = First;
  while (k <= Last) {
    int32_t n = 0;
    uint64_t M = 1;
    while (n < c && k <= Last) {
      const TPrimeResidue E = Task.Table[k];
      const uint64_t p = PrimeAtUse(E);
      if (Filter && InertPrime(Symbol, p)) {
        ++k;
        continue;
      }
      // The group's product must fit a word; a table whose entries are not
      // the consecutive primes may end a group early.
      uint64_t Product;
      if (__builtin_mul_overflow(M, p, &Product)) break;
      M = Product;
      Primes[n] = p;
      Residues[n] = E.Residue;
      ++n;
      ++k;
    }
    if (n == 0) continue;
    const uint64_t R = LimbsMod1(t->Limbs, t->Count, M);
    for (int32_t i = n - 1; i >= 0; --i) SieveOnePrime(Task, Primes[i], Residues[i], R % Primes[i]);
  }
  return k;
}

// The whole sieve schedule over the table, from index 2.
void SieveTable(TOrderTask& Task, PBigInt t, bool Filter, uint64_t d) {
  const int32_t L = Task.LastIndex;
  int32_t k = 2;
  for (const TSieveStage& S : SieveStages) {
    const int32_t Last = std::min(S.Cap, L - (S.Size - 1));
    k = SieveGroups(Task, t, Filter, d, k, Last, S.Size);
    if (k > L) return;
  }
  SieveGroups(Task, t, Filter, d, k, L, 1);
}

// Factors 2 of a into Part.
void RemoveTwosInto(PBigInt a, PBigInt Part) {
  const int32_t z = BigIntRemoveTwos(a);
  if (z > 0) BigIntShl(Part, static_cast<uint32_t>(z));
}

// X := N+1-|t|, Y := N+1+|t|, F1 := F2 := 1, OutT := |t|, OutV := |v|.
void StartCandidate(TOrderTask& Task, PBigInt t, PBigInt v) {
  BigIntAssign(Task.OutT, t);
  Task.OutT->Sign = 0;
  BigIntAssign(Task.OutV, v);
  Task.OutV->Sign = 0;
  BigIntSub3(Task.X, Task.NPlus1, Task.OutT);
  BigIntAdd3(Task.Y, Task.NPlus1, Task.OutT);
  BigIntSetOne(Task.F1);
  BigIntSetOne(Task.F2);
  // X and Y have the same parity.
  const int32_t z = BigIntRemoveTwos(Task.X);
  if (z > 0) {
    BigIntShl(Task.F1, static_cast<uint32_t>(z));
    RemoveTwosInto(Task.Y, Task.F2);
  }
}

// Removes from a, into Part, every prime it shares with G.
void RemoveCommonFactor(PBigInt a, PBigInt Part, PBigInt G, PBigInt H, int32_t Check) {
  if (a->Count == 0) return;
  BigIntAssign(H, G);
  BigIntGcd(H, a);
  while (BigIntCompareWord(H, 1) != 0) {
    if (!BigIntDivIsExact(a, H)) RaiseError(ModMain, 1, Check);
    BigIntMulInPlace(Part, H);
    BigIntGcd(H, a);
  }
}

// Runs the acceptance test on the side with the larger factored part first;
// 0 none, 1 the X side, 2 the Y side (then exchanged into X, F1).
int32_t ChooseSide(TOrderTask& Task, bool Classical) {
  const bool XFirst = BigIntCompare(Task.F1, Task.F2) >= 0;
  int32_t Side = 0;
  if (XFirst) {
    if (AcceptCofactor(Task, Task.X, Classical)) Side = 1;
    else if (AcceptCofactor(Task, Task.Y, Classical)) Side = 2;
  } else {
    if (AcceptCofactor(Task, Task.Y, Classical)) Side = 2;
    else if (AcceptCofactor(Task, Task.X, Classical)) Side = 1;
  }
  if (Side == 2) {
    BigIntSwap(Task.X, Task.Y);
    BigIntSwap(Task.F1, Task.F2);
  }
  return Side;
}

bool FinishCandidate(TOrderTask& Task) {
  const int32_t Side = ChooseSide(Task, false);
  if (Side == 2 && Task.OutT->Count != 0) Task.OutT->Sign = 1;
  return Side != 0;
}

}  // namespace

const char* PrimeTableProblem(const TPrimeResidue* Table, uint64_t SegmentSize, int32_t* LastIndex) {
  if (SegmentSize < sizeof(TPrimeResidue)) return "segment smaller than one entry";
  const int32_t L = static_cast<int32_t>(Table[0].Residue);
  if (LastIndex != nullptr) *LastIndex = L;
  if (L < 0 || L > MaxPrimeTableIndex) return "last index out of range";
  if ((static_cast<uint64_t>(L) + 1) * sizeof(TPrimeResidue) > SegmentSize) return "last index beyond the segment";
  // The entries are checked a block at a time with one branch-free pass
  // (the table can hold hundreds of millions of entries); only a block with
  // a bad entry is looked at again to name the first fault.
  constexpr int32_t Block = 4096;
  for (int32_t Start = 2; Start <= L; Start += Block) {
    const int32_t End = Start + std::min(Block, L - Start + 1);
    uint32_t Bad = 0;
    for (int32_t k = Start; k < End; ++k) {
      const TPrimeResidue E = Table[k];
      Bad |= static_cast<uint32_t>(!UsableTablePrime(E.Prime)) | static_cast<uint32_t>(E.Residue >= E.Prime);
    }
    if (Bad == 0) continue;
    for (int32_t k = Start; k < End; ++k) {
      const TPrimeResidue E = Table[k];
      if (!UsableTablePrime(E.Prime)) return "entry is not an odd prime";
      if (E.Residue >= E.Prime) return "residue not below its prime";
    }
  }
  return nullptr;
}

bool DivideOutPrime(PBigInt X, PBigInt Part, uint64_t p) {
  if (X->Count == 0 || p < 3 || (p & 1) == 0) return false;
  if (LimbsMod1(X->Limbs, X->Count, p) != 0) return false;
  const uint64_t Inverse = WordInverse2Adic(p);
  do {
    BigIntMulWord(Part, p);
    LimbsDivExact1(X->Limbs, X->Count, p, Inverse);
    BigIntNormalize(X);
  } while (LimbsModExact1Odd(X->Limbs, X->Count, p, 0, Inverse) == 0);
  return true;
}

bool AcceptCofactor(TOrderTask& Task, PBigInt c, bool Classical) {
  if (c->Count == 0 || c->Sign != 0) return false;
  const int32_t Gain = Task.NBits - BigIntBitLength(c);
  if (Classical) {
    if (Gain <= 0) return false;
  } else if (Gain < Task.MinGain || Gain >= Task.MaxGain) {
    return false;
  }
  if (BigIntCompare(c, Task.CofactorBound) <= 0) return false;
  if ((c->Limbs[0] & 1) == 0) return false;
  return IsProbablePrime(c) == PrpProbablePrime;
}

int32_t FactorNeighbours(TOrderTask& Task) {
  RemoveTwosInto(Task.X, Task.F1);
  RemoveTwosInto(Task.Y, Task.F2);
  for (int32_t k = 2; k <= Task.LastIndex; ++k) {
    const TPrimeResidue E = Task.Table[k];
    if (E.Residue == 2) DivideOutPrime(Task.X, Task.F1, PrimeAtUse(E));
    else if (E.Residue == 0) DivideOutPrime(Task.Y, Task.F2, PrimeAtUse(E));
  }
  return ChooseSide(Task, true);
}

int32_t SieveBatchSmall(TOrderTask& Task, PBigInt t, int32_t First, int32_t Last, int32_t c) {
  return SieveGroups(Task, t, false, 0, First, Last, c);
}

int32_t SieveBatch(TOrderTask& Task, PBigInt t, uint64_t d, int32_t First, int32_t Last, int32_t c) {
  return SieveGroups(Task, t, true, d, First, Last, c);
}

bool TryOrderSmall(TOrderTask& Task, PBigInt t, PBigInt v) {
  StartCandidate(Task, t, v);
  SieveTable(Task, Task.OutT, false, 0);
  return FinishCandidate(Task);
}

bool TryOrder(TOrderTask& Task, PBigInt t, PBigInt v) {
  StartCandidate(Task, t, v);
  {
    // The primes shared by t^2 - 4 and the odd part of v divide the order
    // outside the reach of the symbol filter: take them out first.
    TBigIntTempGuard Guard;
    PBigInt G, W, H;
    BigIntTempGet3(G, W, H);
    BigIntAssign(W, Task.OutV);
    BigIntRemoveTwos(W);
    BigIntSqr(G, Task.OutT);
    BigIntSubWord(G, 4);
    BigIntGcd(G, W);
    if (BigIntCompareWord(G, 1) != 0) {
      RemoveCommonFactor(Task.X, Task.F1, G, H, 1);
      RemoveCommonFactor(Task.Y, Task.F2, G, H, 2);
    }
  }
  const uint64_t d = Task.AbsD % 4 == 0 ? static_cast<uint64_t>(Task.AbsD / 4) : static_cast<uint64_t>(Task.AbsD);
  SieveTable(Task, Task.OutT, true, d);
  return FinishCandidate(Task);
}

bool CornacchiaRoots(TOrderTask& Task, const TPrimeDiscRoots& Rec, PBigInt T, PBigInt V) {
  if (Rec.Count < 1 || Task.AbsD < 1) return false;
  TBigIntTempGuard Guard;
  PBigInt r, b;
  BigIntTempGet2(r, b);
  PBigInt N = Task.N;

  // T := the product of the roots, a square root of D modulo N.
  BigIntAssign(T, Rec.Roots[0]);
  BigIntMod(T, N);
  for (int32_t i = 1; i < Rec.Count; ++i) {
    BigIntAssign(r, Rec.Roots[i]);
    BigIntMod(r, N);
    BigIntMulInPlace(T, r);
    BigIntMod(T, N);
  }
  if ((T->Count != 0 ? T->Limbs[0] & 1 : 0) != static_cast<uint64_t>(Task.AbsD & 1)) BigIntSub3(T, N, T);

  if (BigIntCompareAbs(T, Task.CornacchiaBound) > 0) {
    BigIntAssign(b, N);
    BigIntShl1(b);
    if (N->Count >= EuclidLehmerLimbs) {
      BigIntEuclidToBound(T, b, Task.CornacchiaBound);
    } else {
      while (T->Count != 0 && BigIntCompareAbs(T, Task.CornacchiaBound) > 0) {
        BigIntMod(b, T);
        BigIntSwap(T, b);
      }
    }
  }

  // V := (4N - T^2) / |D|, which must be a non-zero square.
  BigIntSqr(r, T);
  BigIntAssign(V, N);
  BigIntShl(V, 2);
  BigIntSub(V, r);
  if (V->Sign != 0 || V->Count == 0) return false;
  const uint64_t AbsD = static_cast<uint64_t>(Task.AbsD);
  uint64_t Inverse = 0;
  if (!BigIntDivisibleByWord(V, AbsD, Inverse)) return false;
  BigIntDivExactWord(V, AbsD, Inverse);
  if (!SquareModSmallPrimes(LimbsMod1(V->Limbs, V->Count, SmallOddPrimorial))) return false;
  return BigIntSqrtIsExact(V);
}

}  // namespace kz
