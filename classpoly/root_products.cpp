// Products of float and complex polynomials from their roots. The real and
// the complex family share one implementation, written against a small set
// of coefficient operations (RealOps, ComplexOps).
#include "classpoly/root_products.h"

#include <cstdlib>
#include <new>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "classpoly/bigcomplex.h"
#include "classpoly/bigfloat_elementary.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

constexpr int64_t MaxHigh = 16777214;

// Exponent + bit length, the number of integer bits of |x| (at most 0 for
// |x| < 1 and for zero).
inline int64_t IntegerBits(PBigFloat x) {
  if (x->Count == 0) return 0;
  return static_cast<int64_t>(x->Exponent) + BigIntBitLength(BigFloatMant(x));
}

struct RealOps {
  using C = PBigFloat;
  using Poly = TFloatPoly;
  using PPoly = PFloatPoly;
  using List = TFloatPolyList;
  using Guard = TBigFloatTempGuard;
  static constexpr int32_t Module = ModFloatPoly;
  static void New(C& x) { BigFloatNew(x); }
  static void Free(C& x) { BigFloatFree(x); }
  static void Swap(C a, C b) { BigFloatSwap(a, b); }
  static void Mul(C d, C a, C b) { BigFloatMul(d, a, b); }
  static void Add(C a, C b) { BigFloatAdd(a, b); }
  static void Sub(C a, C b) { BigFloatSub(a, b); }
  static void Add3(C d, C a, C b) { BigFloatAdd3(d, a, b); }
  static void Assign(C d, C s) { BigFloatAssign(d, s); }
  static void SetZero(C x) { BigFloatSetZero(x); }
  static void SetOne(C x) { BigFloatSetOne(x); }
  static void Negate(C x) { BigFloatNegate(x); }
  static int32_t TempGetN(C* Arr, int32_t n) { return BigFloatTempGetN(Arr, n); }
};

struct ComplexOps {
  using C = PBigComplex;
  using Poly = TComplexPoly;
  using PPoly = PComplexPoly;
  using List = TComplexPolyList;
  using Guard = TBigComplexTempGuard;
  static constexpr int32_t Module = ModComplexPoly;
  static void New(C& x) { BigComplexNew(x); }
  static void Free(C& x) { BigComplexFree(x); }
  static void Swap(C a, C b) { BigComplexSwap(a, b); }
  static void Mul(C d, C a, C b) { BigComplexMul(d, a, b); }
  static void Add(C a, C b) { BigComplexAdd(a, b); }
  static void Sub(C a, C b) { BigComplexSub(a, b); }
  static void Add3(C d, C a, C b) { BigComplexAdd3(d, a, b); }
  static void Assign(C d, C s) { BigComplexAssign(d, s); }
  static void SetZero(C x) { BigComplexSetZero(x); }
  static void SetOne(C x) { BigComplexSetOne(x); }
  static void Negate(C x) { BigComplexNegate(x); }
  static int32_t TempGetN(C* Arr, int32_t n) { return BigComplexTempGetN(Arr, n); }
};

// ---- Records ----

template <class Ops>
void PolyNew(typename Ops::PPoly& p) {
  p = new typename Ops::Poly{nullptr, -1, -1};
}

template <class Ops>
void PolyFree(typename Ops::PPoly& p) {
  if (p == nullptr) return;
  for (int32_t i = p->High; i >= 0; --i) Ops::Free(p->Coefs[i]);
  std::free(p->Coefs);
  delete p;
  p = nullptr;
}

template <class Ops>
void PolyReserve(typename Ops::PPoly p, int32_t n) {
  using C = typename Ops::C;
  // The smallest 8k - 1 that is at least n.
  const int64_t h = ((static_cast<int64_t>(n) + 8) & ~int64_t(7)) - 1;
  if (h <= p->High) return;
  if (h > MaxHigh) RaiseError(Ops::Module, 1, 1);
  void* Grown = MemRealloc(p->Coefs, static_cast<size_t>(h + 1) * sizeof(C));
  p->Coefs = static_cast<C*>(Grown);
  for (int64_t i = p->High + 1; i <= h; ++i) p->Coefs[i] = nullptr;
  // High counts only records that exist, so a failed allocation leaves a
  // polynomial that frees cleanly.
  while (p->High < h) {
    Ops::New(p->Coefs[p->High + 1]);
    ++p->High;
  }
}

template <class Ops>
void PolySwap(typename Ops::PPoly p, typename Ops::PPoly q) {
  const typename Ops::Poly t = *p;
  *p = *q;
  *q = t;
}

// Frees a polynomial on every path.
template <class Ops>
struct PolyHolder {
  typename Ops::PPoly p = nullptr;
  PolyHolder() { PolyNew<Ops>(p); }
  ~PolyHolder() { PolyFree<Ops>(p); }
  PolyHolder(const PolyHolder&) = delete;
  PolyHolder& operator=(const PolyHolder&) = delete;
};

// ---- Products ----

// Builds a * b in a new polynomial with Build(r's coefficients), then gives
// it to a.
template <class Ops, class Fn>
void IntoA(typename Ops::PPoly a, typename Ops::PPoly b, Fn Build) {
  typename Ops::Guard KeepTemps;
  PolyHolder<Ops> r;
  PolyReserve<Ops>(r.p, a->Degree + b->Degree);
  r.p->Degree = a->Degree + b->Degree;
  Build(r.p->Coefs);
  PolySwap<Ops>(a, r.p);
}

template <class Ops>
void Schoolbook(typename Ops::PPoly a, typename Ops::PPoly b) {
  using C = typename Ops::C;
  const int32_t da = a->Degree, db = b->Degree;
  IntoA<Ops>(a, b, [&](C* R) {
    C t;
    Ops::TempGetN(&t, 1);
    C* A = a->Coefs;
    C* B = b->Coefs;
    for (int32_t k = da + db; k > db; --k) Ops::SetZero(R[k]);
    for (int32_t j = db; j >= 0; --j) Ops::Mul(R[j], A[0], B[j]);
    for (int32_t i = da; i >= 1; --i)
      for (int32_t j = db; j >= 0; --j) {
        Ops::Mul(t, A[i], B[j]);
        Ops::Add(R[i + j], t);
      }
  });
}

// R[0..2d] := A[0..d] * B[0..d]; S is scratch of 2(d + 1) records. R must
// not overlap A, B or S.
template <class Ops>
void Karatsuba(typename Ops::C* R, typename Ops::C* A, typename Ops::C* B, typename Ops::C* S,
               int32_t d) {
  if (d < 0) return;
  if (d == 0) {
    Ops::Mul(R[0], A[0], B[0]);
    return;
  }
  if (d == 1) {
    Ops::Add3(R[0], A[0], A[1]);
    Ops::Add3(R[2], B[0], B[1]);
    Ops::Mul(R[1], R[0], R[2]);
    Ops::Mul(R[0], A[0], B[0]);
    Ops::Mul(R[2], A[1], B[1]);
    Ops::Sub(R[1], R[0]);
    Ops::Sub(R[1], R[2]);
    return;
  }
  if (d == 2) {
    Ops::Add3(R[0], A[0], A[2]);
    Ops::Add3(R[3], B[0], B[2]);
    Ops::Add3(S[0], R[0], A[1]);
    Ops::Add3(S[2], R[3], B[1]);
    Ops::Mul(S[1], S[0], S[2]);  // (A0 + A1 + A2)(B0 + B1 + B2)
    Ops::Mul(S[0], R[0], R[3]);  // (A0 + A2)(B0 + B2)
    Ops::Mul(S[2], A[1], B[1]);
    Ops::Sub(S[1], S[0]);
    Ops::Sub(S[1], S[2]);
    Karatsuba<Ops>(R, A, B, S, 1);
    Ops::Mul(R[4], A[2], B[2]);
    Ops::Sub(S[1], R[1]);
    Ops::Sub(S[0], R[0]);
    Ops::Sub(S[0], R[4]);
    Ops::Add(R[2], S[0]);
    Ops::Assign(R[3], S[1]);
    return;
  }
  const int32_t n = d + 1, h = n / 2, lo = n - h;  // lo = h + (n odd)
  const bool Odd = (n & 1) != 0;
  // Half sums: A's in R[0..lo-1], B's in S from d (even n) or d + 1 (odd n).
  typename Ops::C* SumB = S + (Odd ? d + 1 : d);
  for (int32_t j = h - 1; j >= 0; --j) {
    Ops::Add3(R[j], A[j], A[lo + j]);
    Ops::Add3(SumB[j], B[j], B[lo + j]);
  }
  if (Odd) {
    Ops::Assign(R[h], A[h]);
    Ops::Assign(SumB[h], B[h]);
  }
  // M in S[0..2 lo - 2] with R from lo on as scratch; then Lo and Hi
  // straight into R with S from d on as scratch (for odd n that overwrites
  // M's top coefficient, which cancels and is not used).
  Karatsuba<Ops>(S, R, SumB, R + lo, lo - 1);
  Karatsuba<Ops>(R, A, B, S + d, lo - 1);
  Ops::SetZero(R[2 * lo - 1]);
  Karatsuba<Ops>(R + 2 * lo, A + lo, B + lo, S + d, h - 1);
  typename Ops::C* Hi = R + 2 * lo;
  for (int32_t k = d - 1; k >= 0; --k) {
    Ops::Sub(S[k], R[k]);
    if (k <= 2 * h - 2) Ops::Sub(S[k], Hi[k]);
  }
  for (int32_t k = lo; k <= lo + d - 1; ++k) Ops::Add(R[k], S[k - lo]);
}

template <class Ops>
void Unbalanced(typename Ops::PPoly a, typename Ops::PPoly b) {
  using C = typename Ops::C;
  const bool AIsLonger = a->Degree >= b->Degree;
  C* X = AIsLonger ? a->Coefs : b->Coefs;
  C* Y = AIsLonger ? b->Coefs : a->Coefs;
  int32_t dx = AIsLonger ? a->Degree : b->Degree;
  int32_t dy = AIsLonger ? b->Degree : a->Degree;
  IntoA<Ops>(a, b, [&](C* R) {
    // One scratch area for every block: 2 (dy + 1) for the Karatsuba
    // scratch, 2 (dy + 1) for the block product.
    const int32_t Half = 2 * (dy + 1);
    C* Area = static_cast<C*>(MemRealloc(nullptr, static_cast<size_t>(2 * Half) * sizeof(C)));
    struct FreeArea {
      C* p;
      ~FreeArea() { std::free(p); }
    } Keep{Area};
    Ops::TempGetN(Area, 2 * Half);
    C* S = Area;
    C* V = Area + Half;
    for (;;) {
      if (dx >= dy) {
        if (dy == 0) {
          for (int32_t i = dx; i >= 0; --i) {
            Ops::Mul(V[0], X[i], Y[0]);
            Ops::Add(R[i], V[0]);
          }
          return;
        }
        Karatsuba<Ops>(V, X, Y, S, dy);
        for (int32_t i = 2 * dy; i >= 0; --i) Ops::Add(R[i], V[i]);
        dx -= dy + 1;
        if (dx < 0) return;
        X += dy + 1;
        R += dy + 1;
      } else {
        if (dx == 0) {
          for (int32_t i = dy; i >= 0; --i) {
            Ops::Mul(V[0], Y[i], X[0]);
            Ops::Add(R[i], V[0]);
          }
          return;
        }
        Karatsuba<Ops>(V, Y, X, S, dx);
        for (int32_t i = 2 * dx; i >= 0; --i) Ops::Add(R[i], V[i]);
        dy -= dx + 1;
        Y += dx + 1;
        R += dx + 1;
      }
    }
  });
}

template <class Ops>
void PolyMul(typename Ops::PPoly a, typename Ops::PPoly b) {
  if (a->Degree < 0) return;
  if (b->Degree < 0) {
    a->Degree = -1;
    return;
  }
  const int32_t MinDegree = a->Degree < b->Degree ? a->Degree : b->Degree;
  if (UseKaratsuba(BigFloatPrecision / 64, MinDegree))
    Unbalanced<Ops>(a, b);
  else
    Schoolbook<Ops>(a, b);
}

// ---- Lists ----

template <class Ops>
void ListInit(typename Ops::List& L) {
  L.Items = nullptr;
  L.Capacity = 0;
  L.Count = 0;
}

template <class Ops>
void ListFreeFactors(typename Ops::List& L) {
  while (L.Count > 0) {
    --L.Count;
    PolyFree<Ops>(L.Items[L.Count]);
  }
}

template <class Ops>
void ListResize(typename Ops::List& L, int32_t n) {
  void* Grown = MemRealloc(L.Items, static_cast<size_t>(n) * sizeof(typename Ops::PPoly));
  L.Items = static_cast<typename Ops::PPoly*>(Grown);
  L.Capacity = n;
}

template <class Ops>
void ListDone(typename Ops::List& L) {
  ListFreeFactors<Ops>(L);
  std::free(L.Items);
  ListInit<Ops>(L);
}

template <class Ops>
void ListClear(typename Ops::List& L, int32_t n) {
  ListFreeFactors<Ops>(L);
  if (L.Capacity < n) ListResize<Ops>(L, n);
}

// Appends p; the list takes it over only once it has a slot, so p is freed
// when growing the array fails.
template <class Ops>
void ListAppend(typename Ops::List& L, typename Ops::PPoly& p) {
  if (L.Capacity == L.Count) {
    int64_t c = L.Capacity == 0 ? 8 : L.Capacity;
    c *= 2;
    if (c > 0x7FFFFFFF) c = 0x7FFFFFFF;
    try {
      ListResize<Ops>(L, static_cast<int32_t>(c));
    } catch (...) {
      PolyFree<Ops>(p);
      throw;
    }
  }
  L.Items[L.Count++] = p;
  p = nullptr;
}

// Moves the factor at index i forward behind every factor of equal or
// larger degree.
template <class Ops>
void ListSink(typename Ops::List& L, int32_t i) {
  for (; i >= 1; --i) {
    if (L.Items[i - 1]->Degree >= L.Items[i]->Degree) break;
    PolySwap<Ops>(L.Items[i - 1], L.Items[i]);
  }
}

// A new factor of the given degree with leading coefficient 1, freed on
// every path until the list owns it.
template <class Ops>
typename Ops::PPoly NewMonic(int32_t Degree) {
  PolyHolder<Ops> p;
  PolyReserve<Ops>(p.p, Degree);
  p.p->Degree = Degree;
  Ops::SetOne(p.p->Coefs[Degree]);
  typename Ops::PPoly r = p.p;
  p.p = nullptr;
  return r;
}

template <class Ops>
void ListAddRoot(typename Ops::List& L, typename Ops::C r) {
  typename Ops::PPoly p = NewMonic<Ops>(1);
  try {
    Ops::Assign(p->Coefs[0], r);
    Ops::Negate(p->Coefs[0]);
  } catch (...) {
    PolyFree<Ops>(p);
    throw;
  }
  ListAppend<Ops>(L, p);
}

template <class Ops>
void ListMultiply(typename Ops::List& L) {
  if (L.Count <= 1) return;
  for (;;) {
    // The list keeps both factors until the product is made, so an
    // exception leaves nothing unowned.
    const int32_t t = L.Count - 1;
    PolyMul<Ops>(L.Items[t - 1], L.Items[t]);
    PolyFree<Ops>(L.Items[t]);
    L.Count = t;
    if (t == 1) return;
    ListSink<Ops>(L, t - 1);
  }
}

// Multiplies the list and returns the product; an empty list raises.
template <class Ops>
typename Ops::PPoly ListProductOf(typename Ops::List& L) {
  if (L.Count <= 0) RaiseError(Ops::Module, 2, 1);
  ListMultiply<Ops>(L);
  return L.Items[0];
}

template <class Ops>
void ListDropProduct(typename Ops::List& L) {
  ListFreeFactors<Ops>(L);
}

template <class Ops>
void ListProduct(typename Ops::List& L, typename Ops::C* Out) {
  typename Ops::PPoly p = ListProductOf<Ops>(L);
  for (int32_t i = p->Degree; i >= 0; --i) Ops::Swap(Out[i], p->Coefs[i]);
  ListDropProduct<Ops>(L);
}

// The ω coordinates of the product's coefficients i < d, in place, with f
// = 2 s / n: Im(c) := Im(c) * f and, for n not divisible by 4, Re(c) :=
// Re(c) - Im(c) / 2. SignedDivision selects the division of s by n and so
// the triple that n = 0 raises.
void OmegaCoordinates(PComplexPoly p, uint64_t n, PBigFloat s, bool SignedDivision) {
  TBigFloatTempGuard KeepTemps;
  PBigFloat f;
  BigFloatTempGet(f);
  BigFloatAssign(f, s);
  if (SignedDivision)
    BigFloatDivInt(f, static_cast<int64_t>(n));
  else
    BigFloatDivWord(f, n);
  BigFloatScale2(f, 1);
  for (int32_t i = p->Degree - 1; i >= 0; --i) {
    PBigComplex c = p->Coefs[i];
    BigFloatMulInPlace(c->Im, f);
    if (n % 4 != 0) {
      BigFloatScale2(c->Re, 1);
      BigFloatSub(c->Re, c->Im);
      BigFloatScale2(c->Re, -1);
    }
  }
}

// The largest IntegerBits over both parts of the coefficients Top..0, at
// least 0.
int32_t ComplexMaxBits(PComplexPoly p, int32_t Top) {
  int64_t Bits = 0;
  for (int32_t i = Top; i >= 0; --i) {
    const int64_t r = IntegerBits(p->Coefs[i]->Re), m = IntegerBits(p->Coefs[i]->Im);
    if (r > Bits) Bits = r;
    if (m > Bits) Bits = m;
  }
  return Bits > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(Bits);
}

}  // namespace

// ---------------------------------------------------------------------------
// Real family.

void FloatPolyNew(PFloatPoly& p) { PolyNew<RealOps>(p); }
void FloatPolyFree(PFloatPoly& p) { PolyFree<RealOps>(p); }
void FloatPolyReserve(PFloatPoly p, int32_t n) { PolyReserve<RealOps>(p, n); }
void FloatPolySwap(PFloatPoly p, PFloatPoly q) { PolySwap<RealOps>(p, q); }
void FloatPolyMul(PFloatPoly a, PFloatPoly b) { PolyMul<RealOps>(a, b); }

bool UseKaratsuba(int32_t Limbs, int32_t MinDegree) { return Limbs >= 4 && MinDegree >= 4; }

void FloatPolyMulSchoolbook(PFloatPoly a, PFloatPoly b) { Schoolbook<RealOps>(a, b); }
void FloatPolyMulUnbalanced(PFloatPoly a, PFloatPoly b) { Unbalanced<RealOps>(a, b); }

void FloatPolyListInit(TFloatPolyList& L) { ListInit<RealOps>(L); }
void FloatPolyListDone(TFloatPolyList& L) { ListDone<RealOps>(L); }
void FloatPolyListClear(TFloatPolyList& L, int32_t n) { ListClear<RealOps>(L, n); }
void FloatPolyListAddRoot(TFloatPolyList& L, PBigFloat r) { ListAddRoot<RealOps>(L, r); }

void FloatPolyListAddPair(TFloatPolyList& L, PBigComplex z) {
  PFloatPoly p = NewMonic<RealOps>(2);
  try {
    PBigFloat* c = p->Coefs;
    BigFloatSqr(c[1], z->Re);
    BigFloatSqr(c[0], z->Im);
    BigFloatAdd(c[0], c[1]);  // |z|^2
    BigFloatAssign(c[1], z->Re);
    BigFloatScale2(c[1], 1);
    BigFloatNegate(c[1]);  // -2 Re(z)
  } catch (...) {
    FloatPolyFree(p);
    throw;
  }
  ListAppend<RealOps>(L, p);
  ListSink<RealOps>(L, L.Count - 1);
}

void FloatPolyListMultiply(TFloatPolyList& L) { ListMultiply<RealOps>(L); }

void FloatPolyListProduct(TFloatPolyList& L, PBigFloat* Out) { ListProduct<RealOps>(L, Out); }

void FloatPolyListProductZ(TFloatPolyList& L, PZPoly Z) {
  PFloatPoly p = ListProductOf<RealOps>(L);
  const int32_t d = p->Degree;
  // Monic whatever the computed leading coefficient.
  ZPolySetXPow(Z, d);
  for (int32_t i = d - 1; i >= 0; --i) BigFloatRoundToBigInt(Z->Coefs[i], p->Coefs[i]);
  ListDropProduct<RealOps>(L);
}

int32_t FloatPolyListProductBits(TFloatPolyList& L) {
  PFloatPoly p = ListProductOf<RealOps>(L);
  int64_t Bits = 0;
  for (int32_t i = p->Degree; i >= 0; --i) {
    const int64_t b = IntegerBits(p->Coefs[i]);
    if (b > Bits) Bits = b;
  }
  ListDropProduct<RealOps>(L);
  return Bits > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(Bits);
}

// ---------------------------------------------------------------------------
// Complex family.

void ComplexPolyNew(PComplexPoly& p) { PolyNew<ComplexOps>(p); }
void ComplexPolyFree(PComplexPoly& p) { PolyFree<ComplexOps>(p); }
void ComplexPolyReserve(PComplexPoly p, int32_t n) { PolyReserve<ComplexOps>(p, n); }
void ComplexPolySwap(PComplexPoly p, PComplexPoly q) { PolySwap<ComplexOps>(p, q); }
void ComplexPolyMul(PComplexPoly a, PComplexPoly b) { PolyMul<ComplexOps>(a, b); }
void ComplexPolyMulSchoolbook(PComplexPoly a, PComplexPoly b) { Schoolbook<ComplexOps>(a, b); }
void ComplexPolyMulUnbalanced(PComplexPoly a, PComplexPoly b) { Unbalanced<ComplexOps>(a, b); }

void ComplexPolyListInit(TComplexPolyList& L) { ListInit<ComplexOps>(L); }
void ComplexPolyListDone(TComplexPolyList& L) { ListDone<ComplexOps>(L); }
void ComplexPolyListClear(TComplexPolyList& L, int32_t n) { ListClear<ComplexOps>(L, n); }
void ComplexPolyListAddRoot(TComplexPolyList& L, PBigComplex z) { ListAddRoot<ComplexOps>(L, z); }
void ComplexPolyListMultiply(TComplexPolyList& L) { ListMultiply<ComplexOps>(L); }

void ComplexPolyListProduct(TComplexPolyList& L, PBigComplex* Out) {
  ListProduct<ComplexOps>(L, Out);
}

void ComplexPolyListProductZ(TComplexPolyList& L, PZPoly Z) {
  PComplexPoly p = ListProductOf<ComplexOps>(L);
  const int32_t d = p->Degree;
  ZPolySetXPow(Z, d);
  // The leading coefficient is exactly 1 and rounds to it.
  for (int32_t i = d; i >= 0; --i) BigFloatRoundToBigInt(Z->Coefs[i], p->Coefs[i]->Re);
  ListDropProduct<ComplexOps>(L);
}

void ComplexPolyListProductZ2(TComplexPolyList& L, PZPoly A, PZPoly B, uint64_t n, PBigFloat s) {
  PComplexPoly p = ListProductOf<ComplexOps>(L);
  OmegaCoordinates(p, n, s, false);
  const int32_t d = p->Degree;
  ZPolySetXPow(A, d);
  ZPolySetXPow(B, d);
  for (int32_t i = d - 1; i >= 0; --i) {
    BigFloatRoundToBigInt(A->Coefs[i], p->Coefs[i]->Re);
    BigFloatRoundToBigInt(B->Coefs[i], p->Coefs[i]->Im);
  }
  ListDropProduct<ComplexOps>(L);
}

int32_t ComplexPolyListProductBits(TComplexPolyList& L) {
  PComplexPoly p = ListProductOf<ComplexOps>(L);
  return ComplexMaxBits(p, p->Degree);
}

int32_t ComplexPolyListProductZ2Bits(TComplexPolyList& L, uint64_t n, PBigFloat s) {
  PComplexPoly p = ListProductOf<ComplexOps>(L);
  OmegaCoordinates(p, n, s, true);
  const int32_t Bits = ComplexMaxBits(p, p->Degree - 1);
  ListDropProduct<ComplexOps>(L);
  return Bits;
}

}  // namespace kz
