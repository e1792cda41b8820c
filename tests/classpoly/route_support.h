// Test helpers for the class-polynomial routes modulo N: primes N at which
// the class polynomial of D splits, form lists and systems with genus data,
// a job record of prime-discriminant roots, and GP scripts that check a
// polynomial modulo N.
#pragma once
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "arith/sqrtmod.h"
#include "classpoly/class_invariant.h"
#include "classpoly/class_poly_z.h"
#include "classpoly/double_eta.h"
#include "classpoly/genus_poly.h"
#include "classpoly/kz64_quadforms.h"
#include "classpoly/simple_eta.h"
#include "classpoly/zpoly.h"
#include "curveworker/shared/shared_block.h"
#include "tests/classpoly/float_oracle.h"
#include "tests/classpoly/zpoly_support.h"
#include "tests/support/gmp_support.h"

namespace kz::test {

// A prime N of about Bits bits with 4N = t^2 + |D| v^2 (so every class
// polynomial of D splits into linear factors modulo N), from a fixed seed.
inline Mpz CmPrime(int64_t AbsD, int Bits, uint64_t Seed) {
  TestRandom Rng(Seed);
  Mpz t, N, v;
  for (;;) {
    mpz_set_ui(t.z, 1);
    mpz_mul_2exp(t.z, t.z, static_cast<mp_bitcnt_t>(Bits / 2 + 1));
    mpz_add_ui(t.z, t.z, Rng.Word() >> 1);
    mpz_set_ui(v.z, 1 + (Rng.Word() & 0xFF));
    if (AbsD % 4 == 0 || AbsD % 8 == 7) {
      // N = t'^2 + d v^2 (d = |D|/4), or t^2 + |D| (2v)^2 with t odd.
      if (AbsD % 4 != 0) {
        if (mpz_even_p(t.z)) mpz_add_ui(t.z, t.z, 1);
        mpz_mul_2exp(v.z, v.z, 1);
      }
      mpz_mul(N.z, v.z, v.z);
      mpz_mul_ui(N.z, N.z, static_cast<unsigned long>(AbsD % 4 == 0 ? AbsD / 4 : AbsD));
      mpz_addmul(N.z, t.z, t.z);
    } else {
      // (t^2 + |D| v^2)/4 with t, v odd.
      if (mpz_even_p(t.z)) mpz_add_ui(t.z, t.z, 1);
      if (mpz_even_p(v.z)) mpz_add_ui(v.z, v.z, 1);
      mpz_mul(N.z, v.z, v.z);
      mpz_mul_ui(N.z, N.z, static_cast<unsigned long>(AbsD));
      mpz_addmul(N.z, t.z, t.z);
      mpz_fdiv_q_2exp(N.z, N.z, 2);
    }
    if (mpz_probab_prime_p(N.z, 30) != 0) return N;
  }
}

// The invariant the driver picks with the default settings (or with the
// given ones) for a class number h.
inline ClassInvariantCode DefaultCode(int64_t AbsD, int32_t h, bool Omega = true,
                                      bool DoubleEta = true, int32_t MaxJ = 3) {
  const int64_t d = AbsD % 4 == 0 ? AbsD / 4 : AbsD;
  if (h < 16) return ChooseClassInvariant(d, AbsD, 1, false, false);
  return ChooseClassInvariant(d, AbsD, MaxJ, Omega && h >= 128, DoubleEta);
}

// A polynomial record freed with the holder.
struct ZPolyOwned {
  PZPoly p = nullptr;
  ZPolyOwned() { ZPolyNew(p); }
  ~ZPolyOwned() { ZPolyFree(p); }
  ZPolyOwned(const ZPolyOwned&) = delete;
  ZPolyOwned& operator=(const ZPolyOwned&) = delete;
  operator PZPoly() const { return p; }
  PZPoly operator->() const { return p; }
};

// A form list with genus and subfield data, freed with the holder.
struct GenusList {
  TFormList L;
  explicit GenusList(int64_t AbsD, ClassInvariantCode Code, bool Genus = true) {
    FormListInit(L);
    FormListBuild(L, AbsD, Code);
    if (Genus) {
      FormListGenus(L);
      FormListSubfields(L);
    }
  }
  ~GenusList() { FormListDone(L); }
  GenusList(const GenusList&) = delete;
  GenusList& operator=(const GenusList&) = delete;
};

struct EtaSys {
  TEtaSystem S;
  explicit EtaSys(const TFormList& L) {
    EtaSystemInit(S);
    EtaSystemBuild(S, L);
  }
  ~EtaSys() { EtaSystemDone(S); }
  EtaSys(const EtaSys&) = delete;
  EtaSys& operator=(const EtaSys&) = delete;
};

struct DoubleEtaSys {
  TDoubleEtaSystem S;
  explicit DoubleEtaSys(const TFormList& L) {
    DoubleEtaSystemInit(S);
    DoubleEtaSystemBuild(S, L);
  }
  ~DoubleEtaSys() { DoubleEtaSystemDone(S); }
  DoubleEtaSys(const DoubleEtaSys&) = delete;
  DoubleEtaSys& operator=(const DoubleEtaSys&) = delete;
};

// A job record of prime-discriminant roots as a job file gives it: the
// prime discriminants of D (-4, -8 or 8 for the 2-part) in the given order,
// each with a square root modulo N. Owns its six records.
struct JobRoots {
  TPrimeDiscRoots Rec{};
  TestBigInt Store[MaxPrimeDiscs];
  JobRoots() {
    for (int32_t i = 0; i < MaxPrimeDiscs; ++i) Rec.Roots[i] = Store[i].get();
  }
  void Set(const std::vector<int64_t>& Discs, PBigInt N) {
    Rec.Count = static_cast<int32_t>(Discs.size());
    for (size_t i = 0; i < Discs.size(); ++i) {
      Rec.PrimeDiscs[i] = Discs[i];
      SqrtIntModP(Rec.Roots[i], N, Discs[i], nullptr);
    }
  }
};

// The prime discriminants of a list as a job names them (2-part times 4),
// the even one first.
inline std::vector<int64_t> JobPrimeDiscs(const TFormList& L) {
  std::vector<int64_t> v, odd;
  for (int32_t i = 0; i < L.PrimeDiscCount; ++i) {
    const int64_t p = L.PrimeDisc[i];
    if (p == -1 || p == -2 || p == 2)
      v.push_back(4 * p);
    else
      odd.push_back(p);
  }
  v.insert(v.end(), odd.begin(), odd.end());
  return v;
}

// P := the class polynomial (odd h) or its factor of genus 0 (even h) of
// the list's invariant, by the route the driver takes for that code: over Z
// (reduced modulo N here) or directly modulo N. The list must have genus
// and subfield data for even h. The working precision is restored.
inline void RoutePoly(PZPoly P, const TFormList& L, PBigInt N, PBigInt SqrtAux,
                      const TPrimeDiscRoots& Rec) {
  TBigFloatPrecisionGuard KeepPrecision;
  const ClassInvariantCode Code = L.Code;
  const bool Double = IsTwoPrimeInvariant(Code);
  const bool Omega = InvariantPrimeCoprime(Code, L.D0);
  if (L.ClassCount % 2 != 0) {
    if (Double) {
      DoubleEtaSys S(L);
      DoubleEtaClassPolyZ(P, S.S);
      ZPolyReduceCoefs(P, N);
    } else if (Omega) {
      EtaSys S(L);
      SimpleEtaPolyModN(P, L, S.S, N, SqrtAux, Rec);
    } else {
      ClassPolyZ(P, L);
      ZPolyReduceCoefs(P, N);
    }
  } else if (Double) {
    DoubleEtaSys S(L);
    DoubleEtaGenusPolyModN(P, L, S.S, N, SqrtAux, Rec);
  } else if (Omega) {
    EtaSys S(L);
    SimpleEtaGenusPolyModN(P, L, S.S, N, SqrtAux, Rec);
  } else {
    GenusClassPolyModN(P, L, N, SqrtAux, Rec);
  }
}

// P is monic of degree n and the route left every work table empty.
inline ::testing::AssertionResult IsRouteFactor(PZPoly P, int32_t n) {
  if (P->Degree != n) return ::testing::AssertionFailure() << "degree " << P->Degree << ", not " << n;
  if (!CoefIsPlusOne(P->Coefs[n])) return ::testing::AssertionFailure() << "not monic";
  for (int32_t g = 0; g < MaxGenera; ++g)
    if (GenusRealCoefs[g] != nullptr || GenusComplexCoefs[g] != nullptr ||
        GenusProducts[g] != nullptr || GenusScale[g] != nullptr)
      return ::testing::AssertionFailure() << "work table " << g << " left set";
  return ::testing::AssertionSuccess();
}

// P (monic) divides H modulo N.
inline bool DividesModN(PZPoly P, PZPoly H, PBigInt N) {
  ZPolyOwned R;
  ZPolyAssign(R, H);
  ZPolyReduceCoefs(R, N);
  ZPolyRemMonic(R, P, N);
  return R->Degree == -1;
}

// GP text of a polynomial from its coefficients (highest first).
inline std::string GpPol(const MpzPoly& p) {
  std::string s = "Pol([";
  for (size_t i = p.size(); i-- > 0;) s += p[i].Dec() + (i ? "," : "");
  return s + "])";
}

// GP preamble: memory and precision on separate lines.
inline std::string GpHeader() { return "default(parisizemax, 1000000000);\ndefault(realprecision, 100);\n"; }

}  // namespace kz::test
