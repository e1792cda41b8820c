// Class polynomials of simple eta quotients with coefficients in Z[omega]:
// omega modulo N, and the polynomial (odd h) or its genus factor (even h)
// modulo N, whose roots x give through x' = p^(e/2) / x^(e/s) and the level-p
// relation the roots of PARI/GP's Hilbert class polynomial modulo N.
#include <gtest/gtest.h>

#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "classpoly/genus_poly.h"
#include "classpoly/simple_eta.h"
#include "tests/classpoly/route_support.h"

namespace kz {
namespace {

using namespace kz::test;

class SimpleEtaTest : public FloatUnitTest {};

TEST_F(SimpleEtaTest, OmegaModN) {
  for (int64_t AbsD : {20LL, 23LL, 84LL, 83819LL}) {
    SCOPED_TRACE(AbsD);
    Mpz Nz = CmPrime(AbsD, 150, 77);
    TestBigInt N, aux, w;
    BigIntFromMpz(N, Nz.z);
    GenusList G(AbsD, 1);
    JobRoots None, Job;
    Job.Set(JobPrimeDiscs(G.L), N);
    for (const JobRoots* J : {&None, &Job}) {
      OmegaModN(w, N, aux, AbsD, J->Rec);
      ASSERT_LT(BigIntCompare(w, N), 0);
      Mpz W = ToMpz(w), v;
      // |D| = 4d: w^2 = -d; |D| = 3 mod 4: w^2 - w + (|D| + 1)/4 = 0.
      mpz_mul(v.z, W.z, W.z);
      if (AbsD % 4 == 0) {
        mpz_add_ui(v.z, v.z, static_cast<unsigned long>(AbsD / 4));
      } else {
        mpz_sub(v.z, v.z, W.z);
        mpz_add_ui(v.z, v.z, static_cast<unsigned long>((AbsD + 1) / 4));
      }
      EXPECT_TRUE(mpz_divisible_p(v.z, Nz.z));
    }
  }
}

struct OmegaCase {
  int64_t AbsD;
  int32_t h;
  ClassInvariantCode Code;
  bool Forced;  // not the default choice: t = 6 with a prime prime to d
};

// For p = 3, 5, 7, 13: GP's rational function j = R_p(x) of
// x = p^(e/2) (eta(p tau)/eta(tau))^e, e = 24/(p - 1).
std::string GpRelation(int32_t p) {
  switch (p) {
    case 3:
      return "R(x)=(x+27)*(x+3)^3/x\n";
    case 5:
      return "R(x)=(x^2+10*x+5)^3/x\n";
    case 7:
      return "R(x)=(x^2+13*x+49)*(x^2+5*x+1)^3/x\n";
    default:
      return "R(x)=(x^2+5*x+13)*(x^4+7*x^3+20*x^2+19*x+1)^3/x\n";
  }
}

// "roots good": the distinct roots of P modulo N and how many of them lead
// to a root of the Hilbert class polynomial of D.
std::string RootsToJ(PZPoly P, const Mpz& N, int64_t AbsD, ClassInvariantCode Code) {
  const TClassInvariantParams Par = ClassInvariantParams(Code);
  const int32_t p = Par.Prime1, e = 24 / (p - 1);
  std::ostringstream s;
  s << GpHeader() << "N=" << N.Dec() << ";P=Mod(1,N)*" << GpPol(GetPoly(P)) << ";"
    << GpRelation(p) << "H=polclass(" << -AbsD << ");r=polrootsmod(P);ok=0;"
    << "for(i=1,#r,y=" << p << "^" << e / 2 << "/r[i]^" << e / Par.Power << ";"
    << "if(subst(H,'x,R(y))==0,ok++));print(#r,\" \",ok)";
  return RunGp(s.str());
}

// The polynomial modulo N has h (or h/f) distinct roots, each of which maps
// to a root of the Hilbert class polynomial, with the prime-discriminant
// roots computed and taken from the job.
TEST_F(SimpleEtaTest, RootsMapToHilbertRoots) {
  const OmegaCase Cases[] = {{80819, 129, 15, false},
                             {83819, 130, 15, false},
                             {2000003, 357, 14, false},
                             {157080, 128, 13, true}};
  for (const OmegaCase& C : Cases) {
    SCOPED_TRACE(C.AbsD);
    const ClassInvariantCode Code = C.Code;
    if (!C.Forced) {
      ASSERT_EQ(DefaultCode(C.AbsD, C.h), Code);
    }
    GenusList G(C.AbsD, Code);
    ASSERT_EQ(G.L.ClassCount, C.h);
    ASSERT_TRUE(InvariantPrimeCoprime(Code, G.L.D0)) << Code;
    const int32_t Deg = C.h % 2 == 0 ? C.h / G.L.AmbiguousCount : C.h;
    Mpz Nz = CmPrime(C.AbsD, 200, static_cast<uint64_t>(C.AbsD) + 5);
    TestBigInt N, aux;
    BigIntFromMpz(N, Nz.z);
    for (bool Supplied : {false, true}) {
      JobRoots Job;
      if (Supplied) Job.Set(JobPrimeDiscs(G.L), N);
      ZPolyOwned P;
      RoutePoly(P, G.L, N, aux, Job.Rec);
      ASSERT_TRUE(IsRouteFactor(P, Deg));
      const std::string n = std::to_string(Deg);
      EXPECT_EQ(RootsToJ(P, Nz, C.AbsD, Code), n + " " + n) << "code " << Code << " supplied "
                                                          << Supplied;
    }
  }
}

}  // namespace
}  // namespace kz
