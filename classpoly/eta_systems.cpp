// Systems of representatives for eta-quotient invariants: one form per
// class whose coefficients satisfy the congruences of the invariant's level,
// found by proper moves from the reduced forms of a form list, with the class
// of each representative's transformed form.
//
// Every "apply S while ..." loop tests a condition on coefficients modulo
// small numbers, which is periodic in the number of moves; a loop that has
// not ended within a full period never will (the code does not suit the
// discriminant), so the loops are bounded and raise instead.
#include <cstring>

#include "arith/jacobi_lucas.h"
#include "classpoly/class_invariant.h"
#include "classpoly/kz64_quadforms.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Coefficients of A*x^2 + B*x*y + C*y^2; the moves below change them as the substitutions in their
// comments do, and each move keeps B^2 - 4AC.
struct TForm {
  int64_t A, B, C;
};

inline bool Divides(int64_t p, int64_t x) { return x % p == 0; }
inline bool OneMod4(int64_t x) { return (x & 3) == 1; }
inline bool Odd(int64_t x) { return (x & 1) != 0; }
// (B - B0) mod 2N != 0.
inline bool OffB0(int64_t B, int64_t B0, int64_t TwoN) {
  // In 128 bits so that B - B0 cannot overflow. A negative remainder is still nonzero, so the sign
  // of B does not matter.
  return (static_cast<__int128>(B) - B0) % TwoN != 0;
}
// Remainder in [0, m), e.g. x = -5, m = 6 gives r = -5 and then 1.
inline int64_t ModPos(int64_t x, int64_t m) {
  const int64_t r = x % m;
  return r < 0 ? r + m : r;
}

// The moves with their error triples: the code's triple for a loop that
// cannot end and one for a coefficient leaving 64 bits.
struct TMover {
  // The most S moves one SWhile loop or one U loop may make before raising (Code, LoopCheck).
  int64_t Limit;
  int32_t Code;
  int32_t LoopCheck;
  int32_t OverflowCheck;

  int64_t Add(int64_t x, int64_t y) const {
    int64_t r;
    if (__builtin_add_overflow(x, y, &r)) RaiseError(ModQuadForms, Code, OverflowCheck);
    return r;
  }
  int64_t Mul(int64_t x, int64_t y) const {
    int64_t r;
    if (__builtin_mul_overflow(x, y, &r)) RaiseError(ModQuadForms, Code, OverflowCheck);
    return r;
  }
  // x -> x + y
  void S(TForm& f) const {
    // The new C needs the old A and B, so it is computed before B changes.
    const int64_t c = Add(Add(f.A, f.B), f.C);
    f.B = Add(f.B, Mul(2, f.A));
    f.C = c;
  }
  // (x, y) -> (-y, x)
  void T(TForm& f) const {
    const int64_t a = f.A;
    f.A = f.C;
    f.B = -f.B;
    f.C = a;
  }
  // y -> y + x
  void U(TForm& f) const {
    // The new A needs the old B, so it is computed before B changes.
    const int64_t a = Add(Add(f.A, f.B), f.C);
    f.B = Add(f.B, Mul(2, f.C));
    f.A = a;
  }
  // S followed by T
  void V(TForm& f) const {
    S(f);
    T(f);
  }
  template <class Cond>
  void SWhile(TForm& f, Cond&& c) const {
    // The condition is tested before each move, so a form that already meets it is left unchanged;
    // i counts the moves made so far.
    for (int64_t i = 0; c(f); ++i) {
      if (i >= Limit) RaiseError(ModQuadForms, Code, LoopCheck);
      S(f);
    }
  }
};

// The expanded index (every non-ambiguous entry followed by its inverse) of
// the reduced form f in the list, -1 when it is missing.
int32_t ExpandedIndex(const TFormList& L, int64_t a, int64_t b, int64_t c, int32_t& Genus) {
  // Idx counts classes, not entries. For entries [ambiguous, pair, ambiguous], the pair's form is
  // 1, its inverse 2, and the last entry 3. Genus is written only on a match.
  int32_t Idx = 0;
  for (int32_t i = 0; i < L.Count; ++i) {
    const TFormEntry& E = L.Items[i];
    if (E.A == a && E.B == b && E.C == c) {
      Genus = E.Genus;
      return Idx;
    }
    ++Idx;
    // An ambiguous entry is its own inverse and takes one index.
    if (!E.Ambiguous) {
      if (E.A == a && -E.B == b && E.C == c) {
        Genus = E.Genus;
        return Idx;
      }
      ++Idx;
    }
  }
  return -1;
}

// ---- simple eta quotients ----

struct TSimpleBuild {
  TEtaSystem& Sys;
  TMover M;
  int64_t N, p, TwoN;

  void Store(const TForm& f) {
    // More representatives than the list has classes raises (206, 1).
    if (Sys.Count >= Sys.Total) RaiseError(ModQuadForms, 206, 1);
    TEtaEntry& E = Sys.Items[Sys.Count++];
    E.A = f.A;
    E.B = f.B;
    E.C = f.C;
  }

  void FirstOdd(TForm f) {
    if (N % 3 != 0 || N == 3)
      M.SWhile(f, [&](const TForm& g) { return !Divides(p, g.C); });
    else if (N == 9)
      M.SWhile(f, [&](const TForm& g) { return !(Divides(p, g.C) && Divides(9, g.B)); });
    else
      M.SWhile(f, [&](const TForm& g) { return !(Divides(p, g.C) && Divides(3, g.B)); });
    // B0 fixes the residue of B modulo 2N. Every later representative is moved until its B agrees
    // with it (FinishAndStore). Each S adds 2A to B, so this residue cycles.
    Sys.B0 = ModPos(f.B, TwoN);
    Store(f);
  }

  void FirstEven(TForm f) {
    if (N % 6 != 0 || N == 6)
      M.SWhile(f, [&](const TForm& g) { return !(Divides(p, g.C) && OneMod4(g.B)); });
    else if (N == 18)
      M.SWhile(f, [&](const TForm& g) { return !(Divides(p, g.C) && Divides(3, g.B)); });
    else
      M.SWhile(f, [&](const TForm& g) {
        return !(Divides(p, g.C) && OneMod4(g.B) && Divides(3, g.B));
      });
    Sys.B0 = ModPos(f.B, TwoN);
    Store(f);
  }

  void FinishAndStore(TForm& f) {
    M.SWhile(f, [&](const TForm& g) { return OffB0(g.B, Sys.B0, TwoN); });
    Store(f);
  }

  void AddOddOne(TForm f) {
    if (N % 3 != 0 || N == 3) {
      // When p divides A, the form is moved until C is prime to p, and T then makes that C the new
      // A before the search for p | C.
      if (Divides(p, f.A)) {
        M.SWhile(f, [&](const TForm& g) { return Divides(p, g.C); });
        M.T(f);
      }
      M.SWhile(f, [&](const TForm& g) { return !Divides(p, g.C); });
    } else {
      if (Divides(3, f.A) || Divides(p, f.A)) {
        M.SWhile(f, [&](const TForm& g) { return Divides(3, g.C) || Divides(p, g.C); });
        M.T(f);
      }
      const int64_t m = N == 9 ? 9 : 3;
      M.SWhile(f, [&](const TForm& g) { return !Divides(p, g.C) || !Divides(m, g.B); });
    }
    FinishAndStore(f);
  }

  void AddEvenOne(TForm f) {
    // Plain marks the levels where 3 puts no condition on A or B.
    const bool Plain = N % 6 != 0 || N == 6 || N == 18;
    // A usable A is odd, prime to p and, unless Plain, prime to 3.
    auto Good = [&](int64_t x) {
      return Odd(x) && !Divides(p, x) && (Plain || !Divides(3, x));
    };
    if (!Good(f.A)) {
      if (Good(f.C)) {
        M.T(f);
      } else {
        // U steps through other leading coefficients; V is applied whenever U leaves A even with B
        // and C odd. The loop is bounded like SWhile.
        int64_t i = 0;
        do {
          if (i++ >= M.Limit) RaiseError(ModQuadForms, M.Code, M.LoopCheck);
          M.U(f);
          if (!Odd(f.A) && Odd(f.B) && Odd(f.C)) M.V(f);
        } while (!Good(f.A));
      }
    }
    if (!Plain)
      M.SWhile(f, [&](const TForm& g) {
        return !Divides(p, g.C) || !OneMod4(g.B) || !Divides(3, g.B);
      });
    else if (N == 18)
      M.SWhile(f, [&](const TForm& g) { return !Divides(p, g.C) || !Divides(3, g.B); });
    else
      M.SWhile(f, [&](const TForm& g) { return !Divides(p, g.C) || !OneMod4(g.B); });
    FinishAndStore(f);
  }

  void Add(const TFormEntry& E) {
    const bool Even = N % 2 == 0;
    // g is the inverse class of f, with the same A and C and B negated.
    const TForm f{E.A, E.B, E.C}, g{E.A, -E.B, E.C};
    if (Even) AddEvenOne(f); else AddOddOne(f);
    if (!E.Ambiguous) {
      if (Even) AddEvenOne(g); else AddOddOne(g);
    }
  }
};

}  // namespace

void EtaSystemInit(TEtaSystem& System) { std::memset(&System, 0, sizeof(System)); }

void EtaSystemDone(TEtaSystem& System) {
  delete[] System.Items;
  System.Items = nullptr;
}

void EtaSystemBuild(TEtaSystem& System, const TFormList& List) {
  if (List.Count <= 0) RaiseError(ModQuadForms, 206, 1);
  // The old Items are freed before Init zeroes the pointer, so rebuilding a system does not leak
  // it.
  EtaSystemDone(System);
  EtaSystemInit(System);
  System.AbsD = List.AbsD;
  System.Code = List.Code;
  const TClassInvariantParams P = ClassInvariantParams(List.Code);
  System.Level = P.Level;
  System.Prime = P.Prime1;
  // Only single-prime invariants of level and prime at least 3 on lists with true middle
  // coefficients are handled; anything else raises (206, 6).
  if (IsTwoPrimeInvariant(List.Code) || P.Level < 3 || P.Prime1 < 3 || !List.TrueMiddle)
    RaiseError(ModQuadForms, 206, 6);
  const int64_t N = P.Level, p = P.Prime1;
  // A Jacobi symbol of -1 for -|D| over p raises (206, 2).
  if (JacobiIntWord(-List.AbsD, static_cast<uint64_t>(p)) < 0) RaiseError(ModQuadForms, 206, 2);
  System.Count = 0;
  System.B0 = 0;
  System.AmbiguousCount = List.AmbiguousCount;
  System.Total = List.ClassCount;
  System.Items = new TEtaEntry[static_cast<size_t>(System.Total)];
  // The two trailing fields stay -1 until the loop below fills them.
  for (int32_t j = 0; j < System.Total; ++j) System.Items[j] = TEtaEntry{0, 0, 0, -1, -1};

  // The bound 18*N*p + 64 covers the period of the tested residues. For N = 4 and p = 5 it allows
  // 424 moves. Loops raise (206, 3) and overflows raise (206, 4).
  TSimpleBuild Bld{System, TMover{18 * N * p + 64, 206, 3, 4}, N, p, 2 * N};
  // FormListBuild adds the ambiguous form with a = 1 first for these lists, so entry 0 has no
  // inverse and takes only the first representative.
  const TFormEntry& E0 = List.Items[0];
  if (N % 2 != 0)
    Bld.FirstOdd(TForm{E0.A, E0.B, E0.C});
  else
    Bld.FirstEven(TForm{E0.A, E0.B, E0.C});
  for (int32_t i = 1; i < List.Count; ++i) Bld.Add(List.Items[i]);
  // A shortfall means some class got no representative.
  if (System.Count != System.Total) RaiseError(ModQuadForms, 206, 1);

  for (int32_t j = 0; j < System.Count; ++j) {
    TEtaEntry& E = System.Items[j];
    int64_t a, b, c;
    // The transformed form (C/p, B, p*A) has the same discriminant. Its reduction is looked up
    // among the list's classes, and the product p*A raises on overflow.
    QuadFormReduce(E.C / p, E.B, Bld.M.Mul(p, E.A), a, b, c);
    int32_t Genus = 0;
    const int32_t k = ExpandedIndex(List, a, b, c, Genus);
    // A reduced form missing from the list raises (206, 5).
    if (k < 0) RaiseError(ModQuadForms, 206, 5);
    E.ClassIndex = k;
    E.Genus = Genus;
  }
}

void DoubleEtaSystemInit(TDoubleEtaSystem& System) {
  std::memset(&System, 0, sizeof(System));
  // -1 marks the genera as not yet known.
  System.PrincipalGenus = -1;
  System.TransformedGenus = -1;
}

void DoubleEtaSystemDone(TDoubleEtaSystem& System) {
  delete[] System.Items;
  delete[] System.Source;
  delete[] System.Transformed;
  System.Items = nullptr;
  System.Source = nullptr;
  System.Transformed = nullptr;
}

namespace {

// The working arrays of a double system exist only during its build.
struct TWorkArraysGuard {
  TDoubleEtaSystem& Sys;
  // Runs on normal exit and when a RaiseError unwinds the build. Items stays, and only the two
  // working arrays are freed.
  ~TWorkArraysGuard() {
    delete[] Sys.Source;
    delete[] Sys.Transformed;
    Sys.Source = nullptr;
    Sys.Transformed = nullptr;
  }
};

void DoubleEtaSystemFill(TDoubleEtaSystem& Sys, const TMover& M) {
  const int64_t N = Sys.Level, p1 = Sys.Prime1, p2 = Sys.Prime2, TwoN = 2 * N;
  for (int32_t i = 0; i < Sys.Count; ++i) {
    TForm f{Sys.Source[i].A, Sys.Source[i].B, Sys.Source[i].C};
    if (i == 0) {
      // The first form must already have A prime to both primes; otherwise (302, 1) is raised.
      if (Divides(p1, f.A) || Divides(p2, f.A)) RaiseError(ModQuadForms, 302, 1);
      // The first representative needs N | C. Its B fixes B0 for every later one.
      M.SWhile(f, [&](const TForm& g) { return !Divides(N, g.C); });
      Sys.B0 = ModPos(f.B, TwoN);
    } else {
      if (Divides(p1, f.A) || Divides(p2, f.A)) {
        // With N even, an odd A and B with an even C are swapped by T before the search.
        if (N % 2 == 0 && Odd(f.A) && Odd(f.B) && !Odd(f.C)) M.T(f);
        // Moves until C is prime to both primes, so that the following T gives such a leading
        // coefficient.
        M.SWhile(f, [&](const TForm& g) { return Divides(p1, g.C) || Divides(p2, g.C); });
        M.T(f);
      }
      M.SWhile(f, [&](const TForm& g) { return OffB0(g.B, Sys.B0, TwoN); });
    }
    TDoubleEtaEntry& E = Sys.Items[i];
    E.A = f.A;
    E.B = f.B;
    E.C = f.C;
    int64_t a, b, c;
    // The transformed form (C/N, B, N*A) is reduced and stored for the match in
    // DoubleEtaSystemBuild.
    QuadFormReduce(f.C / N, f.B, M.Mul(N, f.A), a, b, c);
    Sys.Transformed[i] = TQuadForm64E{a, b, c, 0};
  }
}

}  // namespace

void DoubleEtaSystemBuild(TDoubleEtaSystem& System, const TFormList& List) {
  if (List.Count <= 0) RaiseError(ModQuadForms, 301, 1);
  DoubleEtaSystemDone(System);
  DoubleEtaSystemInit(System);
  System.AbsD = List.AbsD;
  System.Code = List.Code;
  const TClassInvariantParams P = ClassInvariantParams(List.Code);
  System.Level = P.Level;
  System.Prime1 = P.Prime1;
  System.Prime2 = P.Prime2;
  if (!IsTwoPrimeInvariant(List.Code) || P.Level < 2 || P.Prime1 < 2 || P.Prime2 < 2 ||
      !List.TrueMiddle)
    RaiseError(ModQuadForms, 301, 4);
  const int32_t k1 = KroneckerInt(-List.AbsD, P.Prime1);
  const int32_t k2 =
      P.Prime2 == P.Prime1 ? k1 : JacobiIntWord(-List.AbsD, static_cast<uint64_t>(P.Prime2));
  if (k1 < 0 || k2 < 0) RaiseError(ModQuadForms, 301, 2);
  // Raises (301, 3) only when both symbols are 0; one of them may be 0.
  if (k1 == 0 && k2 == 0) RaiseError(ModQuadForms, 301, 3);
  System.B0 = 0;
  System.AmbiguousCount = List.AmbiguousCount;
  System.Count = System.Total = List.ClassCount;
  const size_t n = static_cast<size_t>(System.Count);
  System.Items = new TDoubleEtaEntry[n];
  for (size_t j = 0; j < n; ++j) System.Items[j] = TDoubleEtaEntry{0, 0, 0, -1, -1, 0};

  {
    TWorkArraysGuard Guard{System};
    System.Source = new TQuadForm64E[n];
    System.Transformed = new TQuadForm64E[n];
    size_t k = 0;
    for (int32_t i = 0; i < List.Count; ++i) {
      const TFormEntry& E = List.Items[i];
      // The size is checked before writing, so a list whose counts disagree with ClassCount cannot
      // overrun Source.
      if (k + (E.Ambiguous ? 1 : 2) > n) RaiseError(ModQuadForms, 301, 1);
      // Reserved carries the entry's genus, which is read back when transformed classes are
      // matched.
      System.Source[k++] = TQuadForm64E{E.A, E.B, E.C, E.Genus};
      if (!E.Ambiguous) System.Source[k++] = TQuadForm64E{E.A, -E.B, E.C, E.Genus};
    }
    if (k != n) RaiseError(ModQuadForms, 301, 1);
    const int64_t Prod = static_cast<int64_t>(P.Level) * P.Prime1 * P.Prime2;
    // The loop bound grows with Level*Prime1*Prime2. For N = 6 with primes 2 and 3 it is 36*36 +
    // 64 = 1360.
    DoubleEtaSystemFill(System, TMover{36 * Prod + 64, 302, 2, 3});
    for (int32_t j = 0; j < System.Count; ++j) {
      const TQuadForm64E& T = System.Transformed[j];
      int32_t Found = -1;
      // Linear search over all sources, so the matching takes Count^2 comparisons. Found is an
      // index in the same expanded order as Source.
      for (int32_t s = 0; s < System.Count; ++s) {
        const TQuadForm64E& F = System.Source[s];
        if (F.A == T.A && F.B == T.B && F.C == T.C) {
          Found = s;
          break;
        }
      }
      // A transformed form that matches no source raises (302, 4).
      if (Found < 0) RaiseError(ModQuadForms, 302, 4);
      TDoubleEtaEntry& E = System.Items[j];
      E.Genus = static_cast<int32_t>(System.Source[Found].Reserved);
      E.ClassIndex = Found;
      // SelfPaired is 1 when the transformed class of entry j is its own class.
      E.SelfPaired = Found == j ? 1 : 0;
    }
  }
  // Items[0] is the ambiguous form with a = 1, so its genus is the principal one.
  System.PrincipalGenus = List.Items[0].Genus;
  System.TransformedGenus = System.Items[0].Genus;
}

}  // namespace kz
