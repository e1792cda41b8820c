// The modular relations of the eta quotients: each relation of the table
// proven by its truncated q-series identity modulo 61-bit primes (with this
// test's own eta products and j), the fixed cases, and CM points against
// PARI/GP: roots of class polynomials of the invariants give roots of the
// Hilbert class polynomial.
#include <algorithm>
#include <sstream>

#include "arith/bigint_storage.h"
#include "classpoly/zpoly.h"
#include "relations/eta_relations.h"
#include "relations/invariant_to_j.h"
#include "relations/relation_table.h"
#include "tests/relations/relations_support.h"

namespace kz::test {
namespace {

// ---- Power series modulo a 61-bit prime, in Montgomery form ----

struct Field {
  uint64_t P, PInv, R2;  // PInv = -P^-1 mod 2^64, R2 = 2^128 mod P
  explicit Field(uint64_t p) : P(p) {
    uint64_t inv = 1;
    for (int i = 0; i < 6; ++i) inv *= 2 - p * inv;
    PInv = 0 - inv;
    unsigned __int128 r = (((unsigned __int128)1) << 64) % p;
    R2 = static_cast<uint64_t>(r * r % p);
  }
  uint64_t Redc(unsigned __int128 t) const {
    uint64_t m = static_cast<uint64_t>(t) * PInv;
    uint64_t r = static_cast<uint64_t>((t + (unsigned __int128)m * P) >> 64);
    return r >= P ? r - P : r;
  }
  uint64_t Mul(uint64_t a, uint64_t b) const { return Redc((unsigned __int128)a * b); }
  uint64_t Add(uint64_t a, uint64_t b) const { return a + b >= P ? a + b - P : a + b; }
  uint64_t Sub(uint64_t a, uint64_t b) const { return a >= b ? a - b : a + P - b; }
  uint64_t From(int64_t v) const {
    uint64_t u = static_cast<uint64_t>(v < 0 ? -v : v) % P;
    u = Mul(u, R2);
    return v < 0 ? Sub(0, u) : u;
  }
  uint64_t FromMpz(mpz_srcptr z) const {
    return Mul(mpz_fdiv_ui(z, P), R2);
  }
  uint64_t Pow(uint64_t a, uint64_t e) const {
    uint64_t r = From(1);
    for (; e; e >>= 1, a = Mul(a, a))
      if (e & 1) r = Mul(r, a);
    return r;
  }
};

using Series = std::vector<uint64_t>;  // q^0 .. q^(L-1)

Series Mul(const Field& F, const Series& a, const Series& b) {
  const size_t L = a.size();
  size_t va = 0, vb = 0;
  while (va < L && a[va] == 0) ++va;
  while (vb < L && b[vb] == 0) ++vb;
  Series c(L, 0);
  for (size_t i = va; i + vb < L; ++i) {
    if (a[i] == 0) continue;
    for (size_t j = vb; i + j < L; ++j) c[i + j] = F.Add(c[i + j], F.Mul(a[i], b[j]));
  }
  return c;
}

Series Inverse(const Field& F, const Series& a) {
  const size_t L = a.size();
  Series r(L, 0);
  const uint64_t inv0 = F.Pow(a[0], F.P - 2);
  for (size_t n = 0; n < L; ++n) {
    uint64_t s = n == 0 ? F.From(1) : 0;
    for (size_t i = 1; i <= n; ++i) s = F.Sub(s, F.Mul(a[i], r[n - i]));
    r[n] = F.Mul(s, inv0);
  }
  return r;
}

// prod_{n >= 1} (1 - q^(e n)) = sum_n (-1)^n q^(e n(3n -+ 1)/2), n >= 0.
Series EtaProduct(const Field& F, int64_t e, size_t L) {
  Series r(L, 0);
  r[0] = F.From(1);
  for (int64_t n = 1;; ++n) {
    const uint64_t g1 = static_cast<uint64_t>(e * n * (3 * n - 1) / 2);
    const uint64_t g2 = static_cast<uint64_t>(e * n * (3 * n + 1) / 2);
    if (g1 >= L) break;
    const uint64_t t = (n & 1) ? F.Sub(0, F.From(1)) : F.From(1);
    r[g1] = F.Add(r[g1], t);
    if (g2 < L) r[g2] = F.Add(r[g2], t);
  }
  return r;
}

// q j(q) = E4^3 / prod (1 - q^n)^24.
Series QTimesJ(const Field& F, size_t L) {
  Series e4(L, 0);
  e4[0] = F.From(1);
  for (size_t n = 1; n < L; ++n) {
    uint64_t sigma = 0;
    for (size_t d = 1; d <= n; ++d)
      if (n % d == 0) sigma = F.Add(sigma, F.From(static_cast<int64_t>(d * d * d)));
    e4[n] = F.Mul(F.From(240), sigma);
  }
  Series p = EtaProduct(F, 1, L);
  Series p2 = Mul(F, p, p), p4 = Mul(F, p2, p2), p8 = Mul(F, p4, p4), p16 = Mul(F, p8, p8);
  Series delta = Mul(F, p16, p8);
  return Mul(F, Mul(F, Mul(F, e4, e4), e4), Inverse(F, delta));
}

// Coefficients modulo P of the relation: Polys[i][a] is the coefficient of
// X^a J^i, i = 0 .. DegreeJ (the top one the leading -X or X^m).
using Relation = std::vector<std::vector<uint64_t>>;

Relation RelationModP(const Field& F, const TJRelation& R) {
  Relation out;
  TZPolyHolder f;
  for (int32_t i = 0; i < R.DegreeJ; ++i) {
    JRelationLoadPoly(f, R, i);
    std::vector<uint64_t> c;
    for (int32_t a = 0; a <= f->Degree; ++a) c.push_back(F.FromMpz(ToMpz(f->Coefs[a]).z));
    out.push_back(c);
  }
  std::vector<uint64_t> lead(R.LeadPower + 1, 0);
  lead[R.LeadPower] = R.Prime2 ? F.From(1) : F.From(-1);
  out.push_back(lead);
  return out;
}

// Index of the first non-zero coefficient of q^E Phi(x(q), j(q)) below its
// bound, or -1 when all vanish. For a simple quotient of level p, x = q^k
// X~ and E = k; Phi = O(q^(k(p+1)+1)) makes it vanish identically (its pole
// at the cusp 0 has order at most k(p+1)). For a double one x = X~/q and E =
// psi; it is checked up to q^(psi + 2m + 2 psi).
int64_t FirstNonZero(const Field& F, const TJRelation& R, const Relation& Phi) {
  const bool dbl = R.Prime2 != 0;
  const int64_t p1 = R.Prime1, p2 = R.Prime2, s = R.Power, K = R.DegreeJ;
  int64_t E, vx, bound;
  if (!dbl) {
    const int64_t k = s * (p1 - 1) / 24;
    E = k;
    vx = k;
    bound = k + k * (p1 + 1) + 1;
  } else {
    const int64_t psi = R.Degrees[0], m = R.LeadPower;
    E = psi;
    vx = -1;
    bound = psi + 2 * m + 2 * psi + 1;
  }
  const size_t L = static_cast<size_t>(bound);
  Series xt;  // X~
  if (!dbl) {
    Series r = Mul(F, EtaProduct(F, p1, L), Inverse(F, EtaProduct(F, 1, L)));
    xt = Series(L, 0);
    xt[0] = F.Pow(F.From(p1), static_cast<uint64_t>(s / 2));
    for (int64_t t = 0; t < s; ++t) xt = Mul(F, xt, r);
  } else {
    Series num = Mul(F, EtaProduct(F, p1, L), EtaProduct(F, p2, L));
    Series den = Mul(F, EtaProduct(F, 1, L), EtaProduct(F, p1 * p2, L));
    Series r = Mul(F, num, Inverse(F, den));
    xt = r;
    for (int64_t t = 1; t < s; ++t) xt = Mul(F, xt, r);
  }
  int32_t maxA = 0;
  for (const auto& c : Phi) maxA = std::max<int32_t>(maxA, static_cast<int32_t>(c.size()) - 1);
  std::vector<Series> xpow(maxA + 1);
  xpow[0] = Series(L, 0);
  xpow[0][0] = F.From(1);
  for (int32_t a = 1; a <= maxA; ++a) xpow[a] = Mul(F, xpow[a - 1], xt);
  const Series jt = QTimesJ(F, L);
  Series jpow(L, 0), total(L, 0);
  jpow[0] = F.From(1);
  for (int64_t i = 0; i <= K; ++i) {
    // sum_a c_a x^a j^i q^E = sum_a c_a X~^a q^(E + a vx - i) (q j)^i
    Series S(L, 0);
    for (size_t a = 0; a < Phi[i].size(); ++a) {
      if (Phi[i][a] == 0) continue;
      const int64_t sh = E + static_cast<int64_t>(a) * vx - i;
      EXPECT_GE(sh, 0);
      for (size_t n = 0; n + sh < L; ++n)
        S[n + sh] = F.Add(S[n + sh], F.Mul(Phi[i][a], xpow[a][n]));
    }
    S = Mul(F, S, jpow);
    for (size_t n = 0; n < L; ++n) total[n] = F.Add(total[n], S[n]);
    jpow = Mul(F, jpow, jt);
  }
  for (size_t n = 0; n < L; ++n)
    if (total[n]) return static_cast<int64_t>(n);
  return -1;
}

TEST(EtaRelations, EveryRelationIsTheQSeriesIdentity) {
  Mpz p2;
  mpz_set_ui(p2.z, 3);
  mpz_mul_2exp(p2.z, p2.z, 59);
  mpz_nextprime(p2.z, p2.z);
  const Field fields[] = {Field((uint64_t(1) << 61) - 1), Field(mpz_get_ui(p2.z))};
  for (const TJRelation& R : JRelationTable) {
    for (const Field& F : fields) {
      const Relation Phi = RelationModP(F, R);
      EXPECT_EQ(FirstNonZero(F, R, Phi), -1) << "relation " << R.Code << " mod " << F.P;
    }
    // One coefficient off by one breaks the identity.
    Relation bad = RelationModP(fields[0], R);
    auto& poly = bad[R.DegreeJ / 2];
    uint64_t& c = poly[poly.size() / 2];
    c = fields[0].Add(c, fields[0].From(1));
    EXPECT_GE(FirstNonZero(fields[0], R, bad), 0) << "relation " << R.Code;
  }
}

// ---- Fixed cases ----

std::vector<long> Longs(const TRootList& L) {
  std::vector<long> out;
  for (const Mpz& x : ListValues(L)) out.push_back(mpz_get_si(x.z));
  return out;
}

TEST(EtaRelations, FixedCasesModulo103) {
  TestBigInt N("103"), aux;
  {
    // Phi_19(11, J) has the roots 1, 24, 31; a = 2 splits off (J - 24)(J - 31).
    TestBlock block;
    TestRootList L;
    BigIntSetInt(L.List[0], 11);
    JRootsSimpleEta19(L.List, N, aux);
    EXPECT_EQ(Longs(L.List), (std::vector<long>{-79, 31, -102}));
    EXPECT_EQ(block->StageInfo, 2);
  }
  {
    // The same through the dispatcher from other representatives of x.
    for (long x : {11L + 103L, 11L - 103L}) {
      TestRootList L;
      BigIntSetInt(L.List[0], x);
      ClassInvariantRootToJ(L.List, N, aux, 1, 19);
      EXPECT_EQ(Longs(L.List), (std::vector<long>{-79, 31, -102})) << x;
    }
  }
  {
    TestBlock block;
    TestRootList L;
    BigIntSetInt(L.List[0], 6);
    ClassInvariantRootToJ(L.List, N, aux, 1, 54);
    EXPECT_EQ(Longs(L.List), (std::vector<long>{-81, 19}));
    // Every double eta code writes StageInfo 2.
    EXPECT_EQ(block->StageInfo, 2);
    EXPECT_EQ(block->Changed, 1);
  }
  {
    // P(1) = 2^30, Q(1) = 2^16: a double root, -32768 mod 103.
    TestRootList L;
    BigIntSetInt(L.List[0], 1);
    JRootsDoubleEta3_3(L.List[0], L.List[1], N, aux);
    EXPECT_EQ(Longs(L.List), (std::vector<long>{-14, -14}));
  }
  // x = 0: no root for the simple relations (the list is empty), (20, E, 1)
  // with x kept for the double ones.
  for (int32_t code : {22, 17, 19, 29, 31, 37, 41, 43, 61, 73, 97, 109}) {
    TestRootList L;
    ClassInvariantRootToJ(L.List, N, aux, 1, code);
    EXPECT_TRUE(ListValues(L.List).empty()) << code;
  }
  const std::pair<int32_t, int32_t> errors[] = {{54, 109}, {45, 115}, {42, 121},
                                                {52, 126}, {35, 135}, {39, 139}};
  for (const auto& e : errors) {
    const int32_t code = e.first, err = e.second;
    TestBlock block;
    TestRootList L;
    BigIntSetInt(L.List[0], 103);
    ExpectRelError(err, 1, [&] { ClassInvariantRootToJ(L.List, N, aux, 1, code); });
    EXPECT_EQ(mpz_get_si(ToMpz(L.List[0]).z), 103) << code;
    EXPECT_EQ(block->StageInfo, 2) << code;
  }
}

// A relation without a root modulo N leaves an empty list, not x.
TEST(EtaRelations, NoRootLeavesTheListEmpty) {
  TestBigInt N("103"), aux;
  int empty = 0;
  for (long x = 1; x < 103; ++x) {
    TestRootList L;
    BigIntSetInt(L.List[0], x);
    JRootsSimpleEta19(L.List, N, aux);
    const std::vector<Mpz> v = ListValues(L.List);
    if (v.empty()) {
      ++empty;
      EXPECT_EQ(L.List[0]->Count, 0) << x;
    }
    EXPECT_LE(v.size(), 3u) << x;
  }
  EXPECT_GT(empty, 0);
}

// ---- CM points against PARI/GP ----

struct CmCase {
  int32_t Code;
  int64_t D;      // discriminant
  std::string Poly;  // GP expression of the class polynomial, or "" (PARI's)
  int m;          // the root passed is an m-th root of a root of Poly
  int Bits;
};

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

bool Contains(const std::vector<Mpz>& v, const Mpz& x) {
  return std::any_of(v.begin(), v.end(), [&](const Mpz& y) { return mpz_cmp(x.z, y.z) == 0; });
}

// Runs the cases in one GP session; for each, every x0 gives candidates of
// which at least one (double eta and Weber: every one) is a root of the
// Hilbert class polynomial of D modulo N.
void CheckCmCases(const std::vector<CmCase>& cases) {
  std::ostringstream gp;
  gp << "default(realprecision, 300)\n"
     << "read(\"" << KZ_SOURCE_DIR << "/tests/relations/cm_oracle.gp\");\n";
  for (const CmCase& c : cases) {
    if (c.Poly.empty())
      gp << "dblcase(" << c.Code << ", " << c.D << ", " << c.Bits << ");\n";
    else
      gp << "cmcase(" << c.D << ", " << c.Poly << ", " << c.Bits << ", " << c.m << ");\n";
  }
  const std::vector<std::string> out = Lines(RunGp(gp.str()));
  ASSERT_EQ(out.size(), 3 * cases.size());
  for (size_t n = 0; n < cases.size(); ++n) {
    const CmCase& c = cases[n];
    const std::string& Nd = out[3 * n];
    const std::vector<Mpz> xs = ParseNumbers(out[3 * n + 1]), H = ParseNumbers(out[3 * n + 2]);
    const std::string tag = "code " + std::to_string(c.Code) + ", D = " + std::to_string(c.D);
    ASSERT_FALSE(xs.empty()) << tag;
    Mpz N(Nd.c_str());
    const int64_t AbsD = -c.D;
    const int64_t d = AbsD % 4 == 0 ? AbsD / 4 : AbsD;
    for (const Mpz& x : xs) {
      std::vector<Mpz> cand = RawCandidates(x, Nd.c_str(), c.Code, d);
      int hits = 0;
      for (Mpz& j : cand) {
        mpz_mod(j.z, j.z, N.z);
        hits += Contains(H, j);
      }
      if (c.Poly.empty() || c.Code < 0) {
        EXPECT_EQ(hits, static_cast<int>(cand.size())) << tag;
      }
      EXPECT_GE(hits, 1) << tag << ", x0 = " << x.Dec();
    }
  }
}

TEST(EtaRelations, DoubleEtaAtCmPoints) {
  // PARI's invariants: 54 = w(3,3)^6 (polclass(D, 9)), 45 = w(3,5)^3 (15),
  // 42 = w(3,7)^2 (21), 52 = w(2,13)^2 (26), 35 = w(5,7) and 39 = w(3,13).
  CheckCmCases({{54, -23, "", 1, 100},  {54, -59, "", 1, 200},  {45, -71, "", 1, 100},
                {45, -155, "", 1, 160}, {42, -47, "", 1, 100},  {42, -87, "", 1, 200},
                {52, -39, "", 1, 100},  {52, -56, "", 1, 160},  {35, -55, "", 1, 100},
                {35, -199, "", 1, 200}, {39, -143, "", 1, 100}, {39, -179, "", 1, 160}});
}

TEST(EtaRelations, SimpleEtaAtCmPoints) {
  // The class polynomial of (eta(tau/p)/eta(tau))^s, from its values at the
  // reduced forms moved as the class-invariant values move them (group 1:
  // p divides B; group 3: 3p divides B), for a D that p divides.
  auto poly = [](int64_t D, int p, int s, int grp) {
    return "etapoly(" + std::to_string(D) + ", " + std::to_string(p) + ", " + std::to_string(s) +
           ", " + std::to_string(grp) + ")";
  };
  CheckCmCases({
      {17, -51, poly(-51, 17, 6, 1), 1, 100},
      {19, -95, poly(-95, 19, 4, 1), 1, 160},
      {29, -87, poly(-87, 29, 6, 1), 1, 100},
      {31, -155, poly(-155, 31, 4, 1), 1, 200},
      {37, -111, poly(-111, 37, 2, 1), 1, 100},
      {41, -123, poly(-123, 41, 6, 1), 1, 160},
      {43, -215, poly(-215, 43, 4, 1), 1, 100},
      {61, -183, poly(-183, 61, 2, 1), 1, 200},
      {73, -219, poly(-219, 73, 2, 1), 1, 100},
      {97, -291, poly(-291, 97, 2, 1), 1, 160},
      {109, -327, poly(-327, 109, 2, 1), 1, 100},
      // Codes p m through an m-th root of the level-p invariant.
      {22, -55, poly(-55, 11, 12, 1), 2, 100},
      {66, -55, poly(-55, 11, 12, 1), 6, 160},
      {38, -95, poly(-95, 19, 4, 1), 2, 100},
      {62, -155, poly(-155, 31, 4, 1), 2, 100},
      {86, -215, poly(-215, 43, 4, 1), 2, 100},
      // Level 3p invariants over the integers.
      {33, -187, "x^2 + 726*x + 121", 1, 100},
      {51, -187, "x^2 - 34*x + 17", 1, 160},
      {87, -203, poly(-203, 29, 2, 3), 1, 100},
      {123, -328, "x^4 - 41*x^3 - 328*x^2 - 1681*x + 1681", 1, 200},
  });
}

// The Weber codes with d = 7 mod 8 give roots of H(-4d).
TEST(EtaRelations, WeberSevenModEightGivesRootsOfH4d) {
  CheckCmCases({{-1, -92, "x^3 - x - 1", 1, 100},
                {-1, -124, "x^3 - x^2 - 1", 1, 160},
                {-1, -188, "x^5 - x^3 - 2*x^2 - 2*x - 1", 1, 200},
                {-3, -60, "x^2 - x - 1", 1, 100}});
}

}  // namespace
}  // namespace kz::test
