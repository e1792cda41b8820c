// Class polynomials of double eta quotients against PARI/GP's: for odd h the
// polynomial over Z equals polclass(D, 35) or polclass(D, 39), or the
// polynomial of the powers w^3, w^2, w^2, w^6 of the roots w of
// polclass(D, inv) for inv = 15, 21, 26, 9 (codes 45, 42, 52, 54); for even h
// the genus factor modulo N divides the polynomial over Z modulo N.
#include <gtest/gtest.h>

#include "classpoly/double_eta.h"
#include "classpoly/genus_poly.h"
#include "tests/classpoly/route_support.h"

namespace kz {
namespace {

using namespace kz::test;

class DoubleEtaTest : public FloatUnitTest {};

// GP's class polynomial of the double eta code: PARI's invariant and the
// power that maps its roots to this system's.
std::string GpDoubleEtaPoly(int64_t AbsD, ClassInvariantCode Code) {
  int inv = 0, k = 1;
  switch (Code) {
    case 35: inv = 35; break;
    case 39: inv = 39; break;
    case 45: inv = 15; k = 3; break;
    case 42: inv = 21; k = 2; break;
    case 52: inv = 26; k = 2; break;
    default: inv = 9; k = 6; break;
  }
  std::ostringstream s;
  s << "W=polclass(" << -AbsD << "," << inv << ",'y);Q=polresultant('x-'y^" << k
    << ",W,'y);Q=Q/pollead(Q);";
  return s.str();
}

struct DoubleCase {
  int64_t AbsD;
  int32_t h;
  ClassInvariantCode Code;
};

TEST_F(DoubleEtaTest, OddClassNumberEqualsGp) {
  const DoubleCase Cases[] = {{20011, 37, 35}, {1091, 17, 39}, {1811, 23, 39}, {2459, 19, 45},
                              {3323, 17, 42},  {5387, 23, 54}};
  for (const DoubleCase& C : Cases) {
    SCOPED_TRACE(C.AbsD);
    ASSERT_EQ(DefaultCode(C.AbsD, C.h), C.Code);
    GenusList G(C.AbsD, C.Code, false);
    ASSERT_EQ(G.L.ClassCount, C.h);
    DoubleEtaSys S(G.L);
    ZPolyOwned P;
    {
      TBigFloatPrecisionGuard KeepPrecision;
      DoubleEtaClassPolyZ(P, S.S);
    }
    ASSERT_EQ(P->Degree, C.h);
    std::ostringstream s;
    s << GpHeader() << GpDoubleEtaPoly(C.AbsD, C.Code) << "print(Q==" << GpPol(GetPoly(P)) << ")";
    EXPECT_EQ(RunGp(s.str()), "1") << "code " << C.Code;
  }
}

// Even h: the genus factor modulo N divides the whole polynomial over Z
// reduced modulo N, and that polynomial equals GP's where PARI accepts the
// discriminant for the invariant (it refuses some with a ramified prime).
// For some D PARI evaluates at the other system of representatives, whose
// values are -1/w: its polynomial is then that of x -> -1/x.
TEST_F(DoubleEtaTest, GenusFactorDividesTheClassPolynomial) {
  const DoubleCase Cases[] = {{471, 16, 39},  {399, 16, 39},  {591, 22, 35},   {759, 24, 35},
                              {2004, 16, 45}, {3131, 20, 45}, {2356, 16, 52},  {5524, 26, 52},
                              {2568, 16, 42}, {3443, 16, 42}, {5363, 16, 54},  {16907, 24, 54},
                              {110055, 144, 39}};
  int32_t Compared = 0;
  for (const DoubleCase& C : Cases) {
    SCOPED_TRACE(C.AbsD);
    ASSERT_EQ(DefaultCode(C.AbsD, C.h), C.Code);
    GenusList G(C.AbsD, C.Code);
    ASSERT_EQ(G.L.ClassCount, C.h);
    const int32_t n = C.h / G.L.AmbiguousCount;
    ZPolyOwned Hz;
    {
      DoubleEtaSys S(G.L);
      TBigFloatPrecisionGuard KeepPrecision;
      DoubleEtaClassPolyZ(Hz, S.S);
    }
    std::ostringstream s;
    s << GpHeader() << "iferr(" << GpDoubleEtaPoly(C.AbsD, C.Code) << "P=" << GpPol(GetPoly(Hz))
      << ";R=polrecip(subst(P,'x,-'x));print(Q==P||Q==R/pollead(R)),E,print(\"refused\"))";
    const std::string Gp = RunGp(s.str());
    if (Gp != "refused") {
      EXPECT_EQ(Gp, "1") << "code " << C.Code;
      ++Compared;
    }
    Mpz Nz = CmPrime(C.AbsD, 200, static_cast<uint64_t>(C.AbsD) + 9);
    TestBigInt N, aux;
    BigIntFromMpz(N, Nz.z);
    for (bool Supplied : {false, true}) {
      JobRoots Job;
      if (Supplied) Job.Set(JobPrimeDiscs(G.L), N);
      ZPolyOwned P;
      RoutePoly(P, G.L, N, aux, Job.Rec);
      ASSERT_TRUE(IsRouteFactor(P, n));
      EXPECT_TRUE(DividesModN(P, Hz, N)) << "code " << C.Code << " supplied " << Supplied;
    }
  }
  EXPECT_GE(Compared, 4);
}

}  // namespace
}  // namespace kz
