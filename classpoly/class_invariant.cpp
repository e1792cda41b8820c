// The class-invariant table and the rules that choose an invariant for a
// discriminant, in their order of preference.
#include "classpoly/class_invariant.h"

#include <array>
#include <cstddef>

#include "arith/jacobi_lucas.h"
#include "arith/limbs.h"

namespace kz {

namespace {

// Squarefree kernels of class number one, as a bit set over 0..255.
constexpr std::array<uint64_t, 4> MakeClassNumberOneSet() {
  std::array<uint64_t, 4> S{};
  // Each code v sets bit v % 64 of word v / 64, so the four words cover 0..255; for example 163
  // sets bit 35 of word 2.
  for (int v : {1, 2, 3, 7, 11, 19, 43, 67, 163}) S[v / 64] |= uint64_t(1) << (v % 64);
  return S;
}
constexpr std::array<uint64_t, 4> ClassNumberOneSet = MakeClassNumberOneSet();

// The two-prime codes, as a bit set over 0..55.
constexpr uint64_t MakeTwoPrimeSet() {
  uint64_t S = 0;
  // Every code is below 64, so one word holds the set. The set's codes are exactly the table rows
  // with a nonzero Prime2.
  for (int v : {35, 39, 42, 45, 52, 54}) S |= uint64_t(1) << v;
  return S;
}
constexpr uint64_t TwoPrimeInvariantSet = MakeTwoPrimeSet();

// When the invariant's prime must be coprime to d.
enum class TCoprime { Never, Always, PrimeDoesNotDivide };

// One table row. SizeFactor is measured against the Hilbert polynomial's 10000, and Rule decides
// what InvariantPrimeCoprime answers.
struct TInvariantEntry {
  ClassInvariantCode Code;
  TClassInvariantParams Params;
  int32_t SizeFactor;
  TCoprime Rule;
};

// The table is searched by code, and each code appears once, so row order does not matter. Code 0
// has no row. For the two-prime rows 42, 45, 52 and 54 the Level differs from the code.
constexpr TInvariantEntry InvariantTable[] = {
    {-12, {0, 0, 0, 0}, 1667, TCoprime::Never},
    {-6, {0, 0, 0, 0}, 834, TCoprime::Never},
    {-4, {0, 0, 0, 0}, 556, TCoprime::Never},
    {-3, {0, 0, 0, 0}, 418, TCoprime::Never},
    {-2, {0, 0, 0, 0}, 278, TCoprime::Never},
    {-1, {0, 0, 0, 0}, 139, TCoprime::Never},
    {1, {1, 0, 0, 0}, 10000, TCoprime::Never},
    {2, {2, 0, 0, 0}, 3333, TCoprime::Never},
    {3, {3, 12, 3, 0}, 2500, TCoprime::PrimeDoesNotDivide},
    {5, {5, 6, 5, 0}, 1668, TCoprime::PrimeDoesNotDivide},
    {6, {6, 6, 3, 0}, 1251, TCoprime::Always},
    {7, {7, 4, 7, 0}, 1250, TCoprime::PrimeDoesNotDivide},
    {9, {9, 4, 3, 0}, 835, TCoprime::Never},
    {13, {13, 2, 13, 0}, 714, TCoprime::PrimeDoesNotDivide},
    {14, {14, 2, 7, 0}, 625, TCoprime::Always},
    {15, {15, 2, 5, 0}, 557, TCoprime::PrimeDoesNotDivide},
    {17, {17, 6, 17, 0}, 2222, TCoprime::PrimeDoesNotDivide},
    {18, {18, 2, 3, 0}, 420, TCoprime::Always},
    {19, {19, 4, 19, 0}, 1500, TCoprime::PrimeDoesNotDivide},
    {22, {22, 6, 11, 0}, 2083, TCoprime::Always},
    {29, {29, 6, 29, 0}, 2333, TCoprime::PrimeDoesNotDivide},
    {31, {31, 4, 31, 0}, 1562, TCoprime::PrimeDoesNotDivide},
    {33, {33, 4, 11, 0}, 1389, TCoprime::PrimeDoesNotDivide},
    {35, {35, 1, 5, 7}, 417, TCoprime::Never},
    {37, {37, 2, 37, 0}, 789, TCoprime::PrimeDoesNotDivide},
    {38, {38, 2, 19, 0}, 750, TCoprime::Always},
    {39, {39, 1, 3, 13}, 357, TCoprime::Never},
    {41, {41, 6, 41, 0}, 2381, TCoprime::PrimeDoesNotDivide},
    {42, {21, 2, 3, 7}, 626, TCoprime::Never},
    {43, {43, 4, 43, 0}, 1590, TCoprime::PrimeDoesNotDivide},
    {45, {15, 3, 3, 5}, 833, TCoprime::Never},
    {51, {51, 2, 17, 0}, 741, TCoprime::PrimeDoesNotDivide},
    {52, {26, 2, 2, 13}, 476, TCoprime::Never},
    {54, {9, 6, 3, 3}, 1668, TCoprime::Never},
    {61, {61, 2, 61, 0}, 806, TCoprime::PrimeDoesNotDivide},
    {62, {62, 2, 31, 0}, 781, TCoprime::Always},
    {66, {66, 2, 11, 0}, 694, TCoprime::Always},
    {73, {73, 2, 73, 0}, 811, TCoprime::PrimeDoesNotDivide},
    {86, {86, 2, 43, 0}, 795, TCoprime::Always},
    {87, {87, 2, 29, 0}, 777, TCoprime::PrimeDoesNotDivide},
    {97, {97, 2, 97, 0}, 816, TCoprime::PrimeDoesNotDivide},
    {109, {109, 2, 109, 0}, 818, TCoprime::PrimeDoesNotDivide},
    {123, {123, 2, 41, 0}, 794, TCoprime::PrimeDoesNotDivide},
};

// A linear scan over the table. It returns nullptr for code 0 and for any code not in the table,
// and each caller turns that into zeros or false.
const TInvariantEntry* FindInvariant(ClassInvariantCode Code) {
  for (const TInvariantEntry& E : InvariantTable)
    if (E.Code == Code) return &E;
  return nullptr;
}

// The Legendre symbol (D/p) of D = -d for an odd prime p: 0 ramified, 1
// split, -1 inert.
int32_t LegendreOfD(int64_t d, uint64_t p) {
  // In C++, d % sp keeps the sign of d, so adding sp and reducing again brings a into 0..p-1.
  const int64_t sp = static_cast<int64_t>(p);
  const uint64_t a = static_cast<uint64_t>(((d % sp) + sp) % sp);
  const int32_t j = WordJacobi(a, p);
  // (-d/p) = (-1/p)(d/p), and (-1/p) is 1 exactly when p = 1 mod 4. For example, d = 7 and p = 3
  // give a = 1 and j = 1; since 3 mod 4 is 3 the result is -1, so 3 is inert.
  return p % 4 == 1 ? j : -j;
}

}  // namespace

bool InClassNumberOneSet(int64_t d) {
  if (d < 0 || d > 255) return false;
  // The range check above keeps the word index d / 64 within 0..3.
  return (ClassNumberOneSet[static_cast<size_t>(d / 64)] >> (d % 64) & 1) != 0;
}

bool InTwoPrimeInvariantSet(int64_t Code) {
  if (Code < 0 || Code > 55) return false;
  return (TwoPrimeInvariantSet >> Code & 1) != 0;
}

ClassInvariantCode ChooseClassInvariant(int64_t d, int64_t AbsD, int32_t L, bool A, bool B) {
  // The class-number-one kernels need no invariant, so they return 0 before any symbol is
  // computed.
  if (InClassNumberOneSet(d)) return 0;

  // These four symbols are computed once because many rules below test them. The lambda e returns
  // them from here, uses the Kronecker symbol for 2, and computes any other prime on demand.
  const int32_t e3 = LegendreOfD(d, 3), e5 = LegendreOfD(d, 5);
  const int32_t e7 = LegendreOfD(d, 7), e13 = LegendreOfD(d, 13);
  const auto e = [&](uint64_t p) -> int32_t {
    switch (p) {
      case 3: return e3;
      case 5: return e5;
      case 7: return e7;
      case 13: return e13;
      case 2: return KroneckerInt(-AbsD, 2);
      default: return LegendreOfD(d, p);
    }
  };
  // m = d mod 8, kept in 0..7 even when d is negative.
  const int64_t m = ((d % 8) + 8) % 8;
  const int64_t r = (AbsD / 3) % 12;
  const bool Odd = (AbsD & 1) != 0;
  // Double eta quotients need permission B and room for degree 2 in j.
  const bool Double = B && L >= 2;

  // ok(p) holds when p is ramified, or when p splits and A allows split primes.
  const auto ok = [&](uint64_t p) {
    const int32_t ep = e(p);
    return ep == 0 || (A && ep == 1);
  };
  // two(p) needs A, an odd AbsD and a prime p that is not inert.
  const auto two = [&](uint64_t p) { return A && Odd && e(p) >= 0; };
  // pair needs neither prime inert and at least one of them split. mixed needs one prime ramified
  // and the other split.
  const auto pair = [&](uint64_t p, uint64_t q) {
    const int32_t ep = e(p), eq = e(q);
    return ep >= 0 && eq >= 0 && (ep == 1 || eq == 1);
  };
  const auto mixed = [&](uint64_t p, uint64_t q) {
    const int32_t ep = e(p), eq = e(q);
    return (ep == 0 && eq == 1) || (ep == 1 && eq == 0);
  };
  const bool m126 = m == 1 || m == 2 || m == 6;

  // The rules run in order of preference and the first match wins, so moving a line changes the
  // choice. For example, d = 5, AbsD = 20 with B false gives m = 5 and e3 = 1; every rule up to
  // the m == 5 test fails, so the result is -4.
  if (e3 != 0 && m == 7) return -1;
  if (e3 != 0 && m126) return -2;
  if (Double && mixed(3, 13)) return 39;
  if (Double && mixed(5, 7)) return 35;
  if (Double && e3 == 1 && e13 == 1) return 39;
  if (Double && e5 == 1 && e7 == 1) return 35;
  if (e3 == 0 && m == 7) return -3;
  if (A && e3 == 0 && r == 1) return 18;
  if (Double && pair(2, 13)) return 52;
  if (e3 != 0 && m == 5) return -4;
  if (e3 != 0 && ok(5)) return 15;
  if (two(7)) return 14;
  if (Double && pair(3, 7)) return 42;
  if (L >= 5 && e3 != 0 && two(11)) return 66;
  if (ok(13)) return 13;
  if (L >= 4 && e3 != 0 && ok(17)) return 51;
  if (L >= 3 && two(19)) return 38;
  if (L >= 7 && e3 != 0 && ok(29)) return 87;
  if (L >= 5 && two(31)) return 62;
  if (L >= 3 && ok(37)) return 37;
  if (L >= 10 && e3 != 0 && ok(41)) return 123;
  if (L >= 7 && two(43)) return 86;
  if (L >= 5 && ok(61)) return 61;
  if (L >= 6 && ok(73)) return 73;
  if (L >= 8 && ok(97)) return 97;
  if (L >= 9 && ok(109)) return 109;
  if (Double && pair(3, 5)) return 45;
  if (e3 == 0 && m126) return -6;
  if (e3 == 0 && r == 4) return 9;
  if (ok(7)) return 7;
  if (two(3)) return 6;
  if (L >= 5 && e3 != 0 && ok(11)) return 33;
  if (L >= 3 && ok(19)) return 19;
  if (L >= 5 && ok(31)) return 31;
  if (L >= 7 && ok(43)) return 43;
  if (e3 == 0 && m == 5) return -12;
  if (ok(5)) return 5;
  if (Double && e3 == 1) return 54;
  if (L >= 5 && two(11)) return 22;
  if (L >= 4 && ok(17)) return 17;
  if (L >= 7 && ok(29)) return 29;
  if (L >= 10 && ok(41)) return 41;
  if (ok(3)) return 3;
  // Kernels 3 mod 8 that reach this point get gamma2/32.
  if (m == 3) return 2;
  // If no rule matches, the result is 0, the same code used for class number one.
  return 0;
}

TClassInvariantParams ClassInvariantParams(ClassInvariantCode Code) {
  const TInvariantEntry* E = FindInvariant(Code);
  // An unknown code yields all-zero parameters, which is the same as the Weber rows.
  return E != nullptr ? E->Params : TClassInvariantParams{0, 0, 0, 0};
}

int32_t ClassInvariantSizeFactor(ClassInvariantCode Code) {
  const TInvariantEntry* E = FindInvariant(Code);
  return E != nullptr ? E->SizeFactor : 0;
}

bool InvariantPrimeCoprime(ClassInvariantCode Code, int64_t d) {
  const TInvariantEntry* E = FindInvariant(Code);
  if (E == nullptr) return false;
  switch (E->Rule) {
    case TCoprime::Never: return false;
    case TCoprime::Always: return true;
    // Every PrimeDoesNotDivide row has a nonzero Prime1, so this never divides by zero.
    case TCoprime::PrimeDoesNotDivide: return d % E->Params.Prime1 != 0;
  }
  // Reached only if Rule holds a value outside the three enumerators.
  return false;
}

// Agrees with the table, because the set's members are exactly the rows whose Prime2 is set.
bool IsTwoPrimeInvariant(ClassInvariantCode Code) { return InTwoPrimeInvariantSet(Code); }

}  // namespace kz
