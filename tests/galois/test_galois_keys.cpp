// Towers of real keys against GP: GP rebuilds each tower from the
// invariant's values (given to it at four times the entry's precision) at
// 3000 digits, with its own arithmetic, and the base polynomial, every level
// polynomial and every denominator must equal ours at the entry's precision.
// Then the descent modulo a prime N must give a j that is a root of GP's
// Hilbert class polynomial modulo N (of D, or of 4D for |D| = 7 mod 8).
#include <gtest/gtest.h>

#include <sstream>

#include "classpoly/bigcomplex.h"
#include "classpoly/class_number.h"
#include "classpoly/galois_tower.h"
#include "classpoly/galois_values.h"
#include "tests/classpoly/float_oracle.h"
#include "tests/galois/galois_test_support.h"
#include "tests/support/gmp_support.h"
#include "tools/galois/galois_generate.h"

namespace kz {
namespace {

std::string FloatText(PBigFloat x) {
  return "(" + test::BigIntToDec(BigFloatMant(x)) + ")*2^(" + std::to_string(x->Exponent) + ")";
}

// The same construction as the tower builder, in GP's reals.
const char* GpTowerScript = R"(
default(realprecision, 3000);
L = #Deg; h = #V; m = vector(L + 1); m[1] = 1; for(k = 1, L, m[k + 1] = m[k] * Deg[k]);
P = factor(d)[, 1];
out = vector(L);
{forstep(k = L, 2, -1,
  n1 = m[k]; n2 = Deg[k]; e = E[k];
  C = vector(n1, j, my(Q = prod(s = 0, n2 - 1, x - V[j + s * n1])); vector(n2 + 1, l, polcoeff(Q, l - 1) * if((l - 1) % 2 == 0, -1, 1)));
  th = vector(n1, j, C[j][e + 1]);
  A = Vec(prod(j = 1, n1, x - th[j]));
  if(vecmax(apply(c -> abs(real(c) - round(real(c))), A)) > 2^-100, error("base not integral"));
  outer = Pol(apply(c -> round(real(c)), A));
  D = abs(poldisc(outer)); for(i = 1, #P, if(valuation(D, P[i]) % 2, D /= P[i])); if(!issquare(D, &D), error("no square"));
  F = prod(j = 1, n1, x - th[j]); Fd = deriv(F);
  lev = vector(n2, l, my(Q = sum(j = 1, n1, C[j][l] / subst(Fd, x, th[j]) * (F \ (x - th[j]))));
    my(c = Vec(Q * D)); if(vecmax(apply(z -> abs(real(z) - round(real(z))), c)) > 2^-100, error("level not integral"));
    my(R = Pol(apply(z -> round(real(z)), c)) / D * if((l - 1) % 2 == 0, -1, 1));
    my(den = if(R == 0, 1, denominator(content(R)))); [den, R * den]);
  out[k] = lev;
  for(j = 1, n1, V[j] = th[j]);
)};
pr(Q) = my(v = if(Q == 0, [], Vecrev(Q))); print1("["); for(i = 1, #v, print1(if(i > 1, ",", ""), v[i])); print1("]");
pr(outer); print();
for(k = 2, L, for(l = 1, Deg[k], print1(out[k][l][1], " "); pr(out[k][l][2]); print()));
)";

using GaloisKeys = test::FloatUnitTest;

TEST_F(GaloisKeys, TowersMatchGpAndDescendToHilbertRoots) {
  SetDefaultSettings();
  // d and a forced coefficient index for the top level (-1: the generator's).
  const struct {
    int64_t d;
    int32_t e;
  } Keys[] = {{199, 0}, {199, 2}, {983, -1}, {3299, -1}, {4027, -1}, {5495, -1}, {1301, -1}};
  int32_t Run = 0;
  for (const auto& K : Keys) {
    SCOPED_TRACE("d = " + std::to_string(K.d));
    TGaloisTableLine Line;
    std::string Why;
    ASSERT_TRUE(GenerateGaloisEntry(K.d, Line, Why)) << Why;
    ++Run;
    TGaloisEntry& E = Line.Entry;
    if (K.e >= 0) E.CoefIndexes[E.LevelCount - 2] = K.e;
    TGaloisRec Rec{};
    TGaloisRecGuard Guard(Rec);
    Rec.InvariantCode = E.InvariantCode;
    Rec.Basis = E.Basis;
    const TGaloisValueSource Values = [&](PBigComplex* V, int32_t h) {
      GaloisValues(V, K.d, h, E.InvariantCode, E.Basis);
    };
    GaloisTowerBuild(Rec, K.d, E, E.PrecisionWords, Values);

    std::ostringstream S;
    {
      TBigFloatPrecisionGuard Precision;
      TBigComplexTempGuard Temps;
      BigFloatSetPrecision(4 * 64 * E.PrecisionWords);
      std::vector<PBigComplex> V(static_cast<size_t>(Line.h));
      BigComplexTempGetN(V.data(), Line.h);
      Values(V.data(), Line.h);
      S << "d = " << K.d << "; V = [";
      for (int32_t i = 0; i < Line.h; ++i)
        S << (i ? "," : "") << FloatText(V[i]->Re) << "+I*" << FloatText(V[i]->Im);
      S << "]; Deg = [";
      for (int32_t k = 0; k < E.LevelCount; ++k) S << (k ? "," : "") << E.LevelDegrees[k];
      S << "]; E = [0";
      for (int32_t k = 0; k + 1 < E.LevelCount; ++k) S << "," << E.CoefIndexes[k];
      S << "];\n" << GpTowerScript;
    }
    EXPECT_EQ(test::TowerText(Rec), test::RunGp(S.str()));

    std::string NText, JText;
    ASSERT_TRUE(VerifyGaloisEntry(Line, 7 + static_cast<uint64_t>(K.d), Why, &NText, &JText)) << Why;
    const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(K.d)));
    EXPECT_EQ(test::RunGp("N = " + NText + "; j = Mod(" + JText + ", N); D = -" +
                          std::to_string(AbsD) + "; print(subst(polclass(D), x, j) == 0 || (D % 8 == 1 && subst(polclass(4 * D), x, j) == 0))"),
              "1");
  }
  EXPECT_EQ(Run, static_cast<int32_t>(std::size(Keys)));
}

}  // namespace
}  // namespace kz
