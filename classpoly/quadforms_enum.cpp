// The reduced forms of a discriminant in enumeration order, and the
// positions of the classes along a basis of the class group.
#include <algorithm>
#include <cstdint>

#include "arith/bigint_gcd.h"
#include "arith/isqrt.h"
#include "classpoly/class_invariant.h"
#include "classpoly/class_number.h"
#include "classpoly/kz64_quadforms.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Room for the forms without trusting h for a large allocation up front.
void StartForms(TDynQuadForm64EArray& Forms, int32_t h) {
  Forms.clear();
  Forms.reserve(static_cast<size_t>(std::clamp<int32_t>(h, 0, 4096)));
}

void StoreForm(TDynQuadForm64EArray& Forms, int32_t h, int64_t a, int64_t b, int64_t c,
               int32_t Code, int32_t Check) {
  if (static_cast<int64_t>(Forms.size()) >= h) RaiseError(ModQuadForms, Code, Check);
  Forms.push_back(TQuadForm64E{a, b, c, 0});
}

int32_t FindForm(const TDynQuadForm64EArray& Forms, int64_t a, int64_t b, int64_t c) {
  for (size_t j = 0; j < Forms.size(); ++j)
    if (Forms[j].A == a && Forms[j].B == b && Forms[j].C == c) return static_cast<int32_t>(j);
  return -1;
}

// The walk of every depth: k nested loops over the orders, the innermost
// numbering the current form and every loop composing with its generator
// after each pass.
void Walk(ArrayOfInt32& Positions, const TDynQuadForm64EArray& Forms, int64_t AbsD, int32_t h,
          int32_t k, const int32_t* n, const int32_t* g) {
  const int64_t Size = static_cast<int64_t>(Forms.size());
  if (Size == 0) RaiseError(ModQuadForms, 4, 1);
  int64_t Steps = 1;
  for (int32_t m = 0; m < k; ++m) {
    if (g[m] < 0 || g[m] >= Size) RaiseError(ModQuadForms, 4, 2);
    Steps *= std::max<int64_t>(n[m], 1);
    if (Steps > std::max<int64_t>(h, 1)) RaiseError(ModQuadForms, 4, 3);
  }
  if (static_cast<int64_t>(Positions.size()) < Size) Positions.resize(static_cast<size_t>(Size), -1);

  TQuadForm64E Cur = Forms[0];
  int32_t Counter = 0;
  auto Step = [&](int32_t m) {
    const TQuadForm64E& G = Forms[static_cast<size_t>(g[m])];
    QuadFormCompose(Cur.A, Cur.B, G.A, G.B, G.C, AbsD, Cur.A, Cur.B, Cur.C);
  };
  auto Loop = [&](auto&& Self, int32_t m) -> void {
    for (int32_t i = 0; i < n[m]; ++i) {
      if (m == k - 1) {
        const int32_t j = FindForm(Forms, Cur.A, Cur.B, Cur.C);
        if (j < 0) RaiseError(ModQuadForms, 4, 1);
        Positions[static_cast<size_t>(j)] = Counter++;
      } else {
        Self(Self, m + 1);
      }
      Step(m);
    }
  };
  Loop(Loop, 0);
}

// A basis of the group of the h forms: every order at least 2, their
// product h, every generator index inside the list and g^n principal for
// each generator g of order n. The walk then numbers the group once each
// exactly when the generators are independent, which the caller checks.
void CheckBasis(const TDynQuadForm64EArray& Forms, int64_t AbsD, int32_t h,
                const TClassGroupBasis& Basis) {
  int64_t Product = 1;
  for (int32_t m = 0; m < Basis.Count; ++m) {
    const int32_t n = Basis.Orders[m], g = Basis.Generators[m];
    if (n < 2) RaiseError(ModQuadForms, 5, 3);
    Product *= n;
    if (Product > h) RaiseError(ModQuadForms, 5, 3);
    if (g < 0 || g >= static_cast<int64_t>(Forms.size())) RaiseError(ModQuadForms, 4, 2);
  }
  if (Product != h) RaiseError(ModQuadForms, 5, 3);
  for (int32_t m = 0; m < Basis.Count; ++m) {
    const TQuadForm64E& G = Forms[static_cast<size_t>(Basis.Generators[m])];
    TQuadForm64E Cur = Forms[0];
    for (int32_t i = 0; i < Basis.Orders[m]; ++i)
      QuadFormCompose(Cur.A, Cur.B, G.A, G.B, G.C, AbsD, Cur.A, Cur.B, Cur.C);
    if (Cur.A != Forms[0].A || Cur.B != Forms[0].B || Cur.C != Forms[0].C)
      RaiseError(ModQuadForms, 5, 4);
  }
}

}  // namespace

// Exact, so that no b with 3b^2 > x is taken (its first a would give a form
// with c < a) and none with 3b^2 <= x is missed, as a bound rounded in
// floating point could do for large x.
uint64_t QuadFormsMiddleBound(uint64_t x) {
  uint64_t r = x / 3;
  WordSqrt(r);
  return r;
}

void QuadFormsReduced(TDynQuadForm64EArray& Forms, int64_t x, int32_t h, bool WithInverses) {
  StartForms(Forms, h);
  if (x <= 0) RaiseError(ModQuadForms, 2, 3);
  const uint64_t ux = static_cast<uint64_t>(x);
  const uint64_t D = (ux % 4 == 1 || ux % 4 == 2) ? 4 * ux : ux;
  const uint64_t Bound = QuadFormsMiddleBound(D);
  for (uint64_t b = D % 2; b <= Bound; b += 2) {
    const uint64_t n = (b * b + D) >> 2;
    uint64_t a = std::max<uint64_t>(b, 1);
    do {
      if (n % a == 0) {
        const uint64_t c = n / a;
        const int64_t sa = static_cast<int64_t>(a), sb = static_cast<int64_t>(b),
                      sc = static_cast<int64_t>(c);
        StoreForm(Forms, h, sa, sb, sc, 2, 1);
        if (WithInverses && a != b && a != c && b != 0) StoreForm(Forms, h, sa, -sb, sc, 2, 2);
      }
      ++a;
    } while (a * a <= n);
  }
  if (static_cast<int64_t>(Forms.size()) != h) RaiseError(ModQuadForms, 2, 3);
}

void QuadFormsReducedEven(TDynQuadForm64EArray& Forms, int64_t d, int32_t h, bool WithInverses) {
  StartForms(Forms, h);
  if (d <= 0) RaiseError(ModQuadForms, 3, 3);
  const uint64_t ud = static_cast<uint64_t>(d);
  const uint64_t Bound = QuadFormsMiddleBound(ud);
  for (uint64_t b = 0; b <= Bound; ++b) {
    const uint64_t n = b * b + ud;
    uint64_t r = n;
    WordSqrt(r);
    uint64_t a = b == 0 ? 1 : 2 * b;
    do {
      if (n % a == 0) {
        const uint64_t c = n / a;
        if (WordGcd(WordGcd(a, 2 * b), c) == 1) {
          const int64_t sa = static_cast<int64_t>(a), sb = static_cast<int64_t>(b),
                        sc = static_cast<int64_t>(c);
          StoreForm(Forms, h, sa, sb, sc, 3, 1);
          if (WithInverses && b > 0 && a > 2 * b && c > a) StoreForm(Forms, h, sa, -sb, sc, 3, 2);
        }
      }
      ++a;
    } while (a <= r);
  }
  if (static_cast<int64_t>(Forms.size()) != h) RaiseError(ModQuadForms, 3, 3);
}

void QuadFormsWalk1(ArrayOfInt32& Positions, const TDynQuadForm64EArray& Forms, int64_t AbsD,
                    int32_t h, int32_t n1, int32_t g1) {
  const int32_t n[] = {n1}, g[] = {g1};
  Walk(Positions, Forms, AbsD, h, 1, n, g);
}

void QuadFormsWalk2(ArrayOfInt32& Positions, const TDynQuadForm64EArray& Forms, int64_t AbsD,
                    int32_t h, int32_t n1, int32_t n2, int32_t g1, int32_t g2) {
  const int32_t n[] = {n1, n2}, g[] = {g1, g2};
  Walk(Positions, Forms, AbsD, h, 2, n, g);
}

void QuadFormsWalk3(ArrayOfInt32& Positions, const TDynQuadForm64EArray& Forms, int64_t AbsD,
                    int32_t h, int32_t n1, int32_t n2, int32_t n3, int32_t g1, int32_t g2,
                    int32_t g3) {
  const int32_t n[] = {n1, n2, n3}, g[] = {g1, g2, g3};
  Walk(Positions, Forms, AbsD, h, 3, n, g);
}

void QuadFormsWalk4(ArrayOfInt32& Positions, const TDynQuadForm64EArray& Forms, int64_t AbsD,
                    int32_t h, int32_t n1, int32_t n2, int32_t n3, int32_t n4, int32_t g1,
                    int32_t g2, int32_t g3, int32_t g4) {
  const int32_t n[] = {n1, n2, n3, n4}, g[] = {g1, g2, g3, g4};
  Walk(Positions, Forms, AbsD, h, 4, n, g);
}

int64_t QuadFormsGroupForms(TDynQuadForm64EArray& Forms, int64_t d, int32_t h,
                            ClassInvariantCode Code) {
  if (d % 8 == 3 || IsTwoPrimeInvariant(Code)) {
    QuadFormsReduced(Forms, d, h, true);
    return static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
  }
  QuadFormsReducedEven(Forms, d, h, true);
  for (TQuadForm64E& F : Forms) F.B *= 2;
  return 4 * d;
}

void QuadFormsGroupOrder(ArrayOfInt32& Positions, int64_t d, int32_t h, ClassInvariantCode Code,
                         const TClassGroupBasis& Basis) {
  TDynQuadForm64EArray Forms;
  const int64_t AbsD = QuadFormsGroupForms(Forms, d, h, Code);
  Positions.assign(static_cast<size_t>(h), -1);
  const int32_t* n = Basis.Orders;
  const int32_t* g = Basis.Generators;
  if (Basis.Count >= 1 && Basis.Count <= 4) CheckBasis(Forms, AbsD, h, Basis);
  switch (Basis.Count) {
    case 1: QuadFormsWalk1(Positions, Forms, AbsD, h, n[0], g[0]); break;
    case 2: QuadFormsWalk2(Positions, Forms, AbsD, h, n[0], n[1], g[0], g[1]); break;
    case 3: QuadFormsWalk3(Positions, Forms, AbsD, h, n[0], n[1], n[2], g[0], g[1], g[2]); break;
    case 4:
      QuadFormsWalk4(Positions, Forms, AbsD, h, n[0], n[1], n[2], n[3], g[0], g[1], g[2], g[3]);
      break;
    default: RaiseError(ModQuadForms, 5, 1);
  }
  // Every class must have received its own position 0..h-1: the consumers
  // index arrays of h values with them.
  std::vector<uint8_t> Seen(static_cast<size_t>(h), 0);
  for (const int32_t p : Positions) {
    if (p < 0 || p >= h || Seen[static_cast<size_t>(p)]) RaiseError(ModQuadForms, 5, 2);
    Seen[static_cast<size_t>(p)] = 1;
  }
}

}  // namespace kz
