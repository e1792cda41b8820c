// Genus factors of class polynomials modulo N: the square roots of the prime
// discriminants (computed or from the job), the subfield products, the
// division by 2^k, and the factor of genus 0 against PARI/GP's factors over
// the genus field (t = 2) and against the class polynomial over Z (t up to
// 6).
#include <gtest/gtest.h>

#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "classpoly/class_poly_z.h"
#include "classpoly/genus_poly.h"
#include "tests/classpoly/route_support.h"
#include "tests/relations/relations_support.h"

namespace kz {
namespace {

using namespace kz::test;

class GenusPolyTest : public FloatUnitTest {};

// x^2 = v (mod N).
bool IsSqrtOf(PBigInt x, int64_t v, PBigInt N) {
  TestBigInt s, w;
  BigIntMulMod(s, x, x, N);
  BigIntSetInt(w, v);
  BigIntMod(w, N);
  return BigIntEqual(s, w);
}

// Fills the prime-discriminant roots and the subfield products for a list,
// with the job record Rec, and checks G[k]^2 = d_k for every subfield.
void CheckProducts(const TFormList& L, PBigInt N, const TPrimeDiscRoots& Rec) {
  TBigIntTempGuard Keep;
  const int32_t t = L.PrimeDiscCount, f = 1 << (t - 1);
  BigIntTempGetN(PrimeDiscSqrtTab, t);
  BigIntTempGetN(GenusProducts, f);
  TestBigInt aux;
  PrimeDiscSqrts(N, aux, L, Rec);
  for (int32_t i = 0; i < t; ++i)
    EXPECT_TRUE(IsSqrtOf(PrimeDiscSqrtTab[i], L.PrimeDisc[i], N)) << L.AbsD << " p" << i;
  ComputeGenusProducts(L, N);
  for (int32_t k = 0; k < f; ++k) {
    EXPECT_TRUE(IsSqrtOf(GenusProducts[k], L.SubfieldD[k], N)) << L.AbsD << " k" << k;
    EXPECT_EQ(L.SubfieldMask[k] >> 1, k);
  }
}

TEST_F(GenusPolyTest, DivisionByPowersOfTwo) {
  TestBigInt x, N;
  BigIntSetInt(N, 7);
  BigIntSetInt(x, 1);
  DivPow2ModN(x, 1, N);
  EXPECT_EQ(BigIntToDec(x), "4");
  BigIntSetInt(x, 6);
  DivPow2ModN(x, 2, N);
  EXPECT_EQ(BigIntToDec(x), "5");
  BigIntSetInt(x, 6);
  DivPow2ModN(x, 0, N);
  EXPECT_EQ(BigIntToDec(x), "6");
  // An even modulus has no halves: adding it never clears the low bit.
  for (const char* Even : {"0", "2", "1000000000000000000000000000000"}) {
    BigIntSetInt(x, 3);
    TestBigInt M(Even);
    ExpectRaises([&] { DivPow2ModN(x, 1, M); }, ModClassPoly, ErrHalvingModulus, 1);
  }
  // Random odd moduli of 1 to 5 limbs and k across a limb: x * 2^k = input.
  TestRandom Rng(3133);
  for (int32_t trial = 0; trial < 60; ++trial) {
    TestBigInt in, back, two;
    Rng.BigInt(N, 1 + trial % 5, LimbShape::Random);
    N->Limbs[0] |= 1;
    Rng.BigInt(in, 1 + trial % 5, Rng.AnyShape());
    BigIntMod(in, N);
    const int32_t k = static_cast<int32_t>(Rng.Below(130));
    BigIntAssign(x, in);
    DivPow2ModN(x, k, N);
    EXPECT_LT(BigIntCompare(x, N), 0);
    BigIntAssign(back, x);
    BigIntShl(back, static_cast<uint32_t>(k));
    BigIntMod(back, N);
    EXPECT_TRUE(BigIntEqual(back, in)) << trial;
  }
}

// Square roots of the prime discriminants and of the subfield discriminants,
// for t = 2 to 6, computed and taken from a job record; the 2-part supplied
// as -4, -8 or 8 in the first entry is halved into a root of -1, -2 or 2.
TEST_F(GenusPolyTest, SubfieldRootsComputedAndSupplied) {
  for (int64_t AbsD : {56LL, 84LL, 20LL, 1155LL, 3315LL, 15015LL, 120120LL, 5460LL, 408LL}) {
    GenusList G(AbsD, 1);
    Mpz Nz = CmPrime(AbsD, 160, static_cast<uint64_t>(AbsD));
    TestBigInt N;
    BigIntFromMpz(N, Nz.z);
    JobRoots None;
    CheckProducts(G.L, N, None.Rec);
    JobRoots Job;
    Job.Set(JobPrimeDiscs(G.L), N);
    CheckProducts(G.L, N, Job.Rec);
  }
}

TEST_F(GenusPolyTest, EvenPrimeDiscriminantMustComeFirst) {
  GenusList G(84, 1);  // -4 * -3 * -7 ... stored as -1, -3, -7
  Mpz Nz = CmPrime(84, 160, 84);
  TestBigInt N, aux;
  BigIntFromMpz(N, Nz.z);
  std::vector<int64_t> Discs = JobPrimeDiscs(G.L);
  ASSERT_EQ(Discs.front(), -4);
  std::swap(Discs.front(), Discs.back());
  JobRoots Job;
  Job.Set(Discs, N);
  TBigIntTempGuard Keep;
  BigIntTempGetN(PrimeDiscSqrtTab, G.L.PrimeDiscCount);
  ExpectRaises([&] { PrimeDiscSqrts(N, aux, G.L, Job.Rec); }, ModClassPoly, ErrGenusRootMissing, 1);
}

struct GenusCase {
  int64_t AbsD;
  int32_t h;
  ClassInvariantCode Code;  // the default choice (checked), or forced
  bool Forced;
  bool NfFactor;  // compare with GP's factors over Q(sqrt(d1))
};

// The factor of genus 0 modulo N: monic of degree h/f, a divisor of the
// class polynomial over Z reduced modulo N, and for t = 2 one of GP's
// factors of that polynomial over the genus field mapped to F_N. The job's
// roots and the computed ones both give such a factor.
TEST_F(GenusPolyTest, GenusFactorDividesTheClassPolynomial) {
  const GenusCase Cases[] = {
      {56, 4, -2, false, true},        {84, 4, 9, false, false},
      {1155, 8, 7, false, false},      {3315, 8, 13, false, false},
      {430963, 60, 13, false, true},   {1000007, 630, -1, false, false},
      {15015, 96, -3, true, false},    {120120, 128, -6, true, false},
  };
  for (const GenusCase& C : Cases) {
    SCOPED_TRACE(C.AbsD);
    if (!C.Forced) {
      ASSERT_EQ(DefaultCode(C.AbsD, C.h), C.Code);
    }
    GenusList G(C.AbsD, C.Code);
    ASSERT_EQ(G.L.ClassCount, C.h);
    const int32_t f = G.L.AmbiguousCount, n = C.h / f;
    ZPolyOwned Hz, P;
    {
      TBigFloatPrecisionGuard KeepPrecision;
      ClassPolyZ(Hz, G.L);
    }
    Mpz Nz = CmPrime(C.AbsD, 200, static_cast<uint64_t>(C.AbsD) + 1);
    TestBigInt N, aux;
    BigIntFromMpz(N, Nz.z);
    for (bool Supplied : {false, true}) {
      JobRoots Job;
      if (Supplied) Job.Set(JobPrimeDiscs(G.L), N);
      RoutePoly(P, G.L, N, aux, Job.Rec);
      ASSERT_TRUE(IsRouteFactor(P, n));
      EXPECT_TRUE(DividesModN(P, Hz, N)) << "supplied " << Supplied;
      if (C.NfFactor && !Supplied) {
        ASSERT_EQ(G.L.PrimeDiscCount, 2);
        std::ostringstream s;
        s << GpHeader() << "N=" << Nz.Dec() << ";H=" << GpPol(GetPoly(Hz)) << ";"
          << "P=Mod(1,N)*" << GpPol(GetPoly(P)) << ";"
          << "K=nfinit(y^2-" << G.L.SubfieldD[1] << ");F=nffactor(K,H);r=sqrt(Mod("
          << G.L.SubfieldD[1] << ",N));ok=0;"
          << "for(i=1,#F~,g=F[i,1];m=Pol(apply(c->subst(lift(c),y,r),Vec(g)));"
          << "if(m==P,ok++));print(#F~,\" \",ok)";
        EXPECT_EQ(RunGp(s.str()), std::to_string(f) + " 1");
      }
    }
  }
}

// From h = 1024 on a route reports the precision estimate and its values:
// per-form Progress up to 100 and SubStage -1 last; below, at a precision
// under 4096 bits, it writes nothing.
TEST_F(GenusPolyTest, ProgressFromClassNumber1024) {
  for (const auto& [AbsD, h] : {std::pair<int64_t, int32_t>{3000167, 1076}, {430963, 60}}) {
    SCOPED_TRACE(AbsD);
    TestBlock Block;
    GenusList G(AbsD, DefaultCode(AbsD, h));
    ASSERT_EQ(G.L.ClassCount, h);
    Mpz Nz = CmPrime(AbsD, 128, 5);
    TestBigInt N, aux;
    BigIntFromMpz(N, Nz.z);
    JobRoots None;
    ZPolyOwned P;
    RoutePoly(P, G.L, N, aux, None.Rec);
    EXPECT_TRUE(IsRouteFactor(P, h / G.L.AmbiguousCount));
    EXPECT_EQ(Block->SubStage, h >= 1024 ? -1 : 0);
    EXPECT_EQ(Block->Progress, h >= 1024 ? 100 : 0);
    EXPECT_EQ(Block->Changed, h >= 1024 ? 1 : 0);
  }
}

}  // namespace
}  // namespace kz
