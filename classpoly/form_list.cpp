// Form lists: the reduced forms of a discriminant with b >= 0, one entry per
// pair of inverse classes, and on request the genus characters of every
// entry and the real quadratic subfields of the genus field.
#include <cstdlib>
#include <cstring>
#include <new>

#include "arith/bigint_gcd.h"
#include "arith/bigint_storage.h"
#include "arith/jacobi_lucas.h"
#include "arith/prime_table.h"
#include "classpoly/kz64_quadforms.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// Forms of -|D| with b >= 0 (true middle coefficients).
void FormListReducedOdd(TFormList& L) {
  const int64_t D = L.AbsD;
  int64_t b;
  if (D & 1) {
    const int64_t n = (D + 1) / 4;
    FormListAddAmbiguous(L, 1, 1, n);
    int64_t a = 2;
    for (; a * a < n; ++a)
      if (n % a == 0) FormListAddPair(L, a, 1, n / a);
    if (a * a == n) FormListAddAmbiguous(L, a, 1, a);
    b = 3;
  } else {
    const int64_t n = D / 4;
    FormListAddAmbiguous(L, 1, 0, n);
    for (int64_t a = 2; a * a <= n; ++a)
      if (n % a == 0) FormListAddAmbiguous(L, a, 0, n / a);
    b = 2;
  }
  const int64_t Bound = static_cast<int64_t>(QuadFormsMiddleBound(static_cast<uint64_t>(D)));
  for (; b <= Bound; b += 2) {
    const int64_t n = (D + b * b) / 4;
    if (n % b == 0) FormListAddAmbiguous(L, b, b, n / b);
    int64_t a = b + 1;
    for (; a * a < n; ++a)
      if (n % a == 0) FormListAddPair(L, a, b, n / a);
    if (a * a == n) FormListAddAmbiguous(L, a, b, a);
  }
}

// Primitive forms a*x^2 + 2b*x*y + c*y^2 of -4d with b >= 0.
void FormListReducedEven(TFormList& L) {
  const int64_t d = L.D0;
  for (int64_t a = 1; a * a <= d; ++a)
    if (d % a == 0 && WordGcd(a, d / a) == 1) FormListAddAmbiguous(L, a, 0, d / a);
  const int64_t Bound = static_cast<int64_t>(QuadFormsMiddleBound(static_cast<uint64_t>(d)));
  for (int64_t b = 1; b <= Bound; ++b) {
    const int64_t n = d + b * b;
    const int64_t b2 = 2 * b;
    if (n % b2 == 0 && WordGcd(b2, n / b2) == 1) FormListAddAmbiguous(L, b2, b, n / b2);
    int64_t a = b2 + 1;
    for (; a * a < n; ++a)
      if (n % a == 0 && WordGcd(WordGcd(a, b2), n / a) == 1) FormListAddPair(L, a, b, n / a);
    if (a * a == n && WordGcd(a, b2) == 1) FormListAddAmbiguous(L, a, b, a);
  }
}

// The prime discriminants of D0 by trial division, negative ones first.
void FormListSplitD(TFormList& L) {
  int64_t Neg[16], Pos[16];
  int32_t nn = 0, np = 0;
  auto Record = [&](int64_t v) {
    if (nn + np >= 16) RaiseError(ModQuadForms, 112, 1);
    if (v < 0)
      Neg[nn++] = v;
    else
      Pos[np++] = v;
  };
  int64_t x = L.D0;
  if ((x & 3) == 1) {
    Record(-1);
  } else if ((x & 7) == 2) {
    Record(-2);
    x /= 2;
  } else if ((x & 7) == 6) {
    Record(2);
    x /= 2;
  }
  for (int32_t i = 2; i <= PrimeTableCount; ++i) {
    const int64_t p = PrimeTable[static_cast<size_t>(i)];
    if (x / p < p) break;
    if (x % p == 0) {
      x /= p;
      Record((p & 3) == 1 ? p : -p);
    }
  }
  if (x > 1) Record((x & 3) == 1 ? x : -x);
  for (int32_t i = 0; i < nn; ++i) L.PrimeDisc[i] = Neg[i];
  for (int32_t i = 0; i < np; ++i) L.PrimeDisc[nn + i] = Pos[i];
  L.NegPrimeDiscCount = nn;
  L.PrimeDiscCount = nn + np;
}

// a*x^2 + k*x*y + c*y^2 for small x, y in 128 bits; false when the value
// leaves the signed 64-bit range (such a candidate is passed over).
bool FormValue(const TFormEntry& E, int64_t k, int64_t x, int64_t y, int64_t& v) {
  using i128 = __int128;
  const i128 w = static_cast<i128>(E.A) * (x * x) + static_cast<i128>(k) * (x * y) +
                 static_cast<i128>(E.C) * (y * y);
  if (w > INT64_MAX || w < INT64_MIN) return false;
  v = static_cast<int64_t>(w);
  return true;
}

bool Accepted(int64_t v, int64_t m) {
  return v > 2 && (v & 1) && WordGcd(static_cast<uint64_t>(v), static_cast<uint64_t>(m)) == 1;
}

// Rep of every entry: the first accepted candidate among a, c, (for true
// middle coefficients) a + b + c, then the values at x + y = s for s from
// SFirst to 1023, x ascending. With half middle coefficients a value counts
// only when 4 divides it, and then as its quarter. None raises (23, Code, 1).
void FormListRepresentedBy(TFormList& L, bool Half, int64_t m, int32_t Code) {
  const int64_t SFirst = Half ? 2 : 3;
  auto Candidate = [&](int64_t v, int64_t& Rep) {
    if (Half) {
      if ((v & 3) != 0) return false;
      v /= 4;
    }
    if (!Accepted(v, m)) return false;
    Rep = v;
    return true;
  };
  for (int32_t i = 0; i < L.Count; ++i) {
    TFormEntry& E = L.Items[i];
    const int64_t k = Half ? 2 * E.B : E.B;
    int64_t Rep = 0, v;
    if (Accepted(E.A, m)) {
      Rep = E.A;
    } else if (Accepted(E.C, m)) {
      Rep = E.C;
    } else if (!Half && FormValue(E, k, 1, 1, v) && Accepted(v, m)) {
      Rep = v;
    } else {
      for (int64_t s = SFirst; s <= 1023 && Rep == 0; ++s)
        for (int64_t x = 1; x < s; ++x)
          if (FormValue(E, k, x, s - x, v) && Candidate(v, Rep)) break;
    }
    if (Rep == 0) RaiseError(ModQuadForms, Code, 1);
    E.Rep = Rep;
  }
}

void FormListRepresented(TFormList& L) { FormListRepresentedBy(L, false, L.AbsD, 110); }

void FormListRepresentedEven(TFormList& L) { FormListRepresentedBy(L, true, L.D0, 111); }

}  // namespace

bool IntParityEven(uint32_t x) { return (__builtin_popcount(x) & 1) == 0; }

bool WalshSign(uint32_t i, uint32_t k) { return !IntParityEven((i & 31) & (k & 31)); }

void FormListInit(TFormList& List) { std::memset(&List, 0, sizeof(List)); }

void FormListClear(TFormList& List) {
  std::free(List.Items);
  FormListInit(List);
}

void FormListDone(TFormList& List) { FormListClear(List); }

void FormListGrow(TFormList& List) {
  const int32_t NewCap = List.Capacity < 64 ? 64 : 2 * List.Capacity;
  if (NewCap <= List.Capacity) throw std::bad_alloc();
  void* p = MemRealloc(List.Items, static_cast<size_t>(NewCap) * sizeof(TFormEntry));
  List.Items = static_cast<TFormEntry*>(p);
  std::memset(List.Items + List.Capacity, 0,
              static_cast<size_t>(NewCap - List.Capacity) * sizeof(TFormEntry));
  List.Capacity = NewCap;
}

namespace {
void Append(TFormList& L, int64_t a, int64_t b, int64_t c, bool Amb) {
  if (L.Count == L.Capacity) FormListGrow(L);
  TFormEntry& E = L.Items[L.Count++];
  E.A = a;
  E.B = b;
  E.C = c;
  E.Ambiguous = Amb ? 1 : 0;
  L.ClassCount += Amb ? 1 : 2;
  if (Amb) ++L.AmbiguousCount;
}
}  // namespace

void FormListAddAmbiguous(TFormList& List, int64_t a, int64_t b, int64_t c) {
  Append(List, a, b, c, true);
}

void FormListAddPair(TFormList& List, int64_t a, int64_t b, int64_t c) {
  Append(List, a, b, c, false);
}

void FormListBuild(TFormList& List, int64_t AbsD, ClassInvariantCode Code) {
  if ((AbsD & 3) == 1 || (AbsD & 3) == 2) RaiseError(ModQuadForms, 113, 1);
  if (AbsD < 3) RaiseError(ModQuadForms, 113, 2);
  FormListClear(List);
  List.AbsD = AbsD;
  List.D0 = (AbsD & 3) == 0 ? AbsD / 4 : AbsD;
  List.Code = Code;
  if (Code > 0 || (AbsD & 1) == 0) {
    List.TrueMiddle = true;
    FormListReducedOdd(List);
    if (Code < 0) {
      List.TrueMiddle = false;
      for (int32_t i = 0; i < List.Count; ++i) List.Items[i].B /= 2;
    }
  } else {
    List.TrueMiddle = false;
    FormListReducedEven(List);
  }
}

void FormListGenus(TFormList& List) {
  if (List.GenusDone) return;
  FormListSplitD(List);
  if (List.TrueMiddle)
    FormListRepresented(List);
  else
    FormListRepresentedEven(List);
  const int32_t t = List.PrimeDiscCount;
  for (int32_t i = 0; i < List.Count; ++i) {
    TFormEntry& E = List.Items[i];
    const uint64_t Rep = static_cast<uint64_t>(E.Rep);
    const bool Flip = JacobiIntWord(List.PrimeDisc[0], Rep) == -1;
    int32_t Genus = 0;
    for (int32_t j = 1; j < t; ++j) {
      int32_t chi = JacobiIntWord(List.PrimeDisc[j], Rep);
      if (Flip && j < List.NegPrimeDiscCount) chi = -chi;
      if (chi == -1) Genus |= int32_t{1} << (j - 1);
    }
    E.Genus = Genus;
  }
  List.GenusDone = true;
}

void FormListSubfields(TFormList& List) {
  if (List.SubfieldsDone) return;
  if (!List.GenusDone) RaiseError(ModQuadForms, 101, 1);
  const int32_t t = List.PrimeDiscCount;
  // The masks m run over subsets of the t prime discriminants; a table of
  // 32 subfields holds t <= 6.
  if (t > 6 || static_cast<int64_t>(List.AmbiguousCount) * 2 > (int64_t{1} << t))
    RaiseError(ModQuadForms, 101, 2);
  const uint32_t Mask = (uint32_t{1} << List.NegPrimeDiscCount) - 1;
  List.SubfieldD[0] = 1;
  List.SubfieldMask[0] = 0;
  int32_t k = 1;
  const int64_t Last = 2 * static_cast<int64_t>(List.AmbiguousCount) - 1;
  for (uint32_t m = 1; m <= Last; ++m) {
    if (!IntParityEven(Mask & m)) continue;
    int64_t p = 1;
    for (int32_t j = 0; j < t; ++j)
      if (m & (uint32_t{1} << j)) p *= List.PrimeDisc[j];
    List.SubfieldD[k] = p;
    List.SubfieldMask[k] = m;
    ++k;
  }
  List.SubfieldsDone = true;
}

}  // namespace kz
