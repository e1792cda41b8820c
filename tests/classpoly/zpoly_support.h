// Test helpers for integer polynomials: building them from small values or
// mpz coefficients or from their roots, reading them back, record
// invariants, and plain mpz oracles for products and remainders.
#pragma once
#include <gmp.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

namespace kz::test {

using MpzPoly = std::vector<Mpz>;  // coefficient i of X^i, no trailing zeros

inline void Trim(MpzPoly& p) {
  while (!p.empty() && mpz_sgn(p.back().z) == 0) p.pop_back();
}

inline MpzPoly FromLongs(const std::vector<long>& c) {
  MpzPoly p;
  for (long v : c) p.emplace_back(v);
  Trim(p);
  return p;
}

// P := the polynomial with these coefficients (low first).
inline void SetPoly(PZPoly P, const MpzPoly& c) {
  int32_t d = static_cast<int32_t>(c.size()) - 1;
  if (d >= 0 && P->HighAlloc < d) ZPolyReserve(P, d);
  for (int32_t i = 0; i <= d; i++) BigIntFromMpz(P->Coefs[i], c[i].z);
  P->Degree = d;
  ZPolyNormalize(P);
}

inline void SetPoly(PZPoly P, const std::vector<long>& c) { SetPoly(P, FromLongs(c)); }
inline void SetPoly(PZPoly P, std::initializer_list<long> c) { SetPoly(P, FromLongs(c)); }

inline MpzPoly GetPoly(PZPoly P) {
  MpzPoly p(P->Degree + 1);
  for (int32_t i = 0; i <= P->Degree; i++) BigIntToMpz(p[i].z, P->Coefs[i]);
  return p;
}

inline std::string PolyText(const MpzPoly& p) {
  std::string s = "[";
  for (size_t i = 0; i < p.size(); i++) s += (i ? ", " : "") + p[i].Dec();
  return s + "]";
}

inline bool PolyEq(const MpzPoly& a, const MpzPoly& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (mpz_cmp(a[i].z, b[i].z) != 0) return false;
  return true;
}

// Record invariants: HighAlloc -1 or 8k - 1, Degree within it, a non-zero
// leading coefficient, every coefficient a valid TBigInt.
inline std::string ZPolyInvariantError(PZPoly P) {
  if (P->HighAlloc == -1) {
    if (P->Coefs != nullptr) return "Coefs without slots";
  } else if ((P->HighAlloc & 7) != 7) {
    return "HighAlloc not 8k-1";
  }
  if (P->Degree < -1 || P->Degree > P->HighAlloc) return "Degree out of range";
  if (P->Degree >= 0 && P->Coefs[P->Degree]->Count == 0) return "zero leading coefficient";
  for (int32_t i = 0; i <= P->Degree; i++) {
    std::string e = BigIntInvariantError(P->Coefs[i]);
    if (!e.empty()) return "slot " + std::to_string(i) + ": " + e;
  }
  return "";
}

inline ::testing::AssertionResult PolyIs(PZPoly P, const MpzPoly& expected) {
  MpzPoly got = GetPoly(P);
  if (PolyEq(got, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << PolyText(got) << " expected "
                                       << PolyText(expected);
}
#define EXPECT_POLY(P, expected) EXPECT_TRUE(::kz::test::PolyIs((P), (expected)))

// f raises EKZ with the triple (26, code, check).
inline void ExpectError(int32_t code, int32_t check, const std::function<void()>& f) {
  ErrModule = ErrCode = ErrCheck = 0;
  EXPECT_THROW(f(), EKZ);
  EXPECT_EQ(ErrModule, ModZPoly);
  EXPECT_EQ(ErrCode, code);
  EXPECT_EQ(ErrCheck, check);
}

// Oracles.
inline MpzPoly MulOracle(const MpzPoly& a, const MpzPoly& b) {
  if (a.empty() || b.empty()) return {};
  MpzPoly r(a.size() + b.size() - 1);
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = 0; j < b.size(); j++) mpz_addmul(r[i + j].z, a[i].z, b[j].z);
  Trim(r);
  return r;
}

inline void ReduceOracle(MpzPoly& a, mpz_srcptr m) {
  for (auto& c : a) mpz_fdiv_r(c.z, c.z, m);
  Trim(a);
}

// a mod f for a monic f, coefficients reduced modulo m.
inline MpzPoly RemOracle(MpzPoly a, const MpzPoly& f, mpz_srcptr m) {
  ReduceOracle(a, m);
  size_t n = f.size() - 1;
  Mpz q;
  while (a.size() > n) {
    size_t top = a.size() - 1;
    mpz_set(q.z, a[top].z);
    for (size_t j = 0; j <= n; j++) {
      mpz_submul(a[top - n + j].z, f[j].z, q.z);
      mpz_fdiv_r(a[top - n + j].z, a[top - n + j].z, m);
    }
    Trim(a);
  }
  return a;
}

// Quotient of a by the monic f, coefficients reduced modulo m.
inline MpzPoly QuotOracle(MpzPoly a, const MpzPoly& f, mpz_srcptr m) {
  ReduceOracle(a, m);
  size_t n = f.size() - 1;
  if (a.size() <= n) return {};
  MpzPoly q(a.size() - n);
  while (a.size() > n) {
    size_t top = a.size() - 1;
    mpz_set(q[top - n].z, a[top].z);
    for (size_t j = 0; j <= n; j++) {
      mpz_submul(a[top - n + j].z, f[j].z, q[top - n].z);
      mpz_fdiv_r(a[top - n + j].z, a[top - n + j].z, m);
    }
    Trim(a);
  }
  Trim(q);
  return q;
}

// Random polynomial of exact degree d with coefficients of the given bits
// (signed when asked); a leading coefficient of 1 when monic.
inline MpzPoly RandomPoly(TestRandom& rng, int32_t d, int32_t bits, bool Signed,
                          bool monic = false) {
  MpzPoly p(d + 1);
  TestBigInt t;
  for (int32_t i = 0; i <= d; i++) {
    if (bits > 0) {
      rng.BigIntBits(t, 1 + static_cast<int32_t>(rng.Below(bits)));
      BigIntToMpz(p[i].z, t);
      if (Signed && (rng.Word() & 1)) mpz_neg(p[i].z, p[i].z);
      if (rng.Below(8) == 0) mpz_set_ui(p[i].z, 0);
    }
  }
  if (monic)
    mpz_set_ui(p[d].z, 1);
  else if (mpz_sgn(p[d].z) == 0)
    mpz_set_ui(p[d].z, 1);
  return p;
}

// Random residues modulo m.
inline MpzPoly RandomPolyMod(TestRandom& rng, int32_t d, mpz_srcptr m, bool monic) {
  MpzPoly p(d + 1);
  TestBigInt t;
  int32_t limbs = static_cast<int32_t>(mpz_size(m)) + 1;
  for (int32_t i = 0; i <= d; i++) {
    rng.BigInt(t, limbs, LimbShape::Random);
    BigIntToMpz(p[i].z, t);
    mpz_fdiv_r(p[i].z, p[i].z, m);
  }
  if (monic) mpz_set_ui(p[d].z, 1);
  if (mpz_sgn(p[d].z) == 0) mpz_set_ui(p[d].z, 1);
  return p;
}

// Monic polynomial with these distinct roots, reduced modulo N.
inline MpzPoly FromRoots(const std::vector<Mpz>& roots, mpz_srcptr N) {
  MpzPoly p = FromLongs({1});
  for (const Mpz& r : roots) {
    MpzPoly lin(2);
    mpz_neg(lin[0].z, r.z);
    mpz_set_ui(lin[1].z, 1);
    p = MulOracle(p, lin);
    ReduceOracle(p, N);
  }
  return p;
}

// d distinct random residues modulo N.
inline std::vector<Mpz> RandomRoots(TestRandom& rng, int32_t d, mpz_srcptr N) {
  std::vector<Mpz> roots;
  TestBigInt t;
  while (static_cast<int32_t>(roots.size()) < d) {
    rng.BigInt(t, static_cast<int32_t>(mpz_size(N)) + 1, LimbShape::Random);
    Mpz r = ToMpz(t);
    mpz_fdiv_r(r.z, r.z, N);
    bool dup = false;
    for (const Mpz& x : roots) dup = dup || mpz_cmp(x.z, r.z) == 0;
    if (!dup) roots.push_back(r);
  }
  return roots;
}

}  // namespace kz::test
