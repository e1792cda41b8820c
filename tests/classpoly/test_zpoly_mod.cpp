// Integer polynomials modulo (f, m): evaluation, making monic, remainder and
// quotient, gcd, the Newton reciprocal and its remainder, the powers of X and
// X + c, and over the integers the pseudo-remainder and the discriminant
// (against PARI/GP).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/classpoly/zpoly_support.h"

using namespace kz;
using namespace kz::test;

namespace {

// A prime of about the given bits.
Mpz PrimeOfBits(TestRandom& rng, int32_t bits) {
  TestBigInt t;
  rng.BigIntBits(t, bits, true);
  Mpz p = ToMpz(t);
  mpz_nextprime(p.z, p.z);
  return p;
}

// X^e or (X + c)^e modulo (f, m) by plain square and multiply.
MpzPoly PowOracle(mpz_srcptr c, mpz_srcptr e, const MpzPoly& f, mpz_srcptr m) {
  MpzPoly base(2), r;
  mpz_set(base[0].z, c);
  mpz_set_ui(base[1].z, 1);
  Trim(base);
  r.emplace_back(1L);
  r = RemOracle(r, f, m);
  for (int64_t bit = static_cast<int64_t>(mpz_sizeinbase(e, 2)) - 1; bit >= 0; bit--) {
    r = RemOracle(MulOracle(r, r), f, m);
    if (mpz_tstbit(e, bit)) r = RemOracle(MulOracle(r, base), f, m);
  }
  if (mpz_sgn(e) == 0) r = RemOracle(FromLongs({1}), f, m);
  return r;
}

TEST(ZPolyMod, EvalAndMakeMonic) {
  TestBigInt r, x("5"), m7("7"), m15("15");
  TZPolyHolder P;
  SetPoly(P, {1, 2, 3});
  ZPolyEvalMod(r, x, m7, P);
  EXPECT_EQ(BigIntToDec(r), "2");
  SetPoly(P, {9});
  ZPolyEvalMod(r, x, m7, P);
  EXPECT_EQ(BigIntToDec(r), "9");
  P->Degree = -1;
  ZPolyEvalMod(r, x, m7, P);
  EXPECT_EQ(BigIntToDec(r), "0");
  // Negative coefficients come back in [0, m).
  SetPoly(P, {-100, 0, -1});
  ZPolyEvalMod(r, x, m7, P);
  EXPECT_EQ(BigIntToDec(r), "1");

  SetPoly(P, {1, 2, 3});
  EXPECT_TRUE(ZPolyMakeMonic(P, m15));
  EXPECT_POLY(P, FromLongs({8, 1}));
  SetPoly(P, {1, 3});
  EXPECT_TRUE(ZPolyMakeMonic(P, m7));
  EXPECT_POLY(P, FromLongs({5, 1}));
  SetPoly(P, {-3, 22, 1});  // already monic: left unreduced
  EXPECT_TRUE(ZPolyMakeMonic(P, m7));
  EXPECT_POLY(P, FromLongs({-3, 22, 1}));
  SetPoly(P, {3, 3, 0, 6});  // nothing invertible modulo 3; the zero is passed over too
  EXPECT_FALSE(ZPolyMakeMonic(P, TestBigInt("3").get()));
  EXPECT_EQ(P->Degree, -1);
  SetPoly(P, {1, -1});
  EXPECT_TRUE(ZPolyMakeMonic(P, m7));
  EXPECT_POLY(P, FromLongs({6, 1}));
}

TEST(ZPolyMod, RemainderAndExactQuotient) {
  TestBigInt m("11");
  TZPolyHolder A, B;
  SetPoly(A, {0, 0, 0, 1});
  SetPoly(B, {-1, 1});
  ZPolyRemMonic(A, B, m);
  EXPECT_POLY(A, FromLongs({1}));
  SetPoly(A, {-5});
  ZPolyRemMonic(A, B, m);  // lower degree: untouched, not reduced
  EXPECT_POLY(A, FromLongs({-5}));
  ZPolyRemMonic(B, B, m);
  EXPECT_EQ(B->Degree, -1);
  SetPoly(A, {-1, 0, 1});
  SetPoly(B, {1, 1});
  ZPolyDivExactMonic(A, B, m);
  EXPECT_POLY(A, FromLongs({10, 1}));
  SetPoly(A, {1, 1});
  SetPoly(B, {1, 0, 1});
  ZPolyDivExactMonic(A, B, m);
  EXPECT_EQ(A->Degree, -1);
  SetPoly(A, {3, 4, 5});
  SetPoly(B, {1});
  ZPolyDivExactMonic(A, B, m);  // by 1: unchanged
  EXPECT_POLY(A, FromLongs({3, 4, 5}));
  SetPoly(A, {3, 4, 1});
  ZPolyDivExactMonic(A, A, m);
  EXPECT_POLY(A, FromLongs({1}));

  SetPoly(B, {1, 2});
  ExpectError(20, 2, [&] { ZPolyRemMonic(A, B, m); });
  ExpectError(2, 2, [&] { ZPolyDivExactMonic(A, B, m); });
  B->Degree = -1;
  ExpectError(20, 1, [&] { ZPolyRemMonic(A, B, m); });
  ExpectError(2, 1, [&] { ZPolyDivExactMonic(A, B, m); });

  // Random sizes against the oracle, with unreduced signed dividends.
  TestRandom rng(11);
  Mpz p = PrimeOfBits(rng, 200);
  TestBigInt pt;
  BigIntFromMpz(pt, p.z);
  for (int32_t db : {1, 2, 5, 17}) {
    for (int32_t da : {db, db + 1, 3 * db + 4}) {
      MpzPoly a = RandomPoly(rng, da, 260, true), f = RandomPolyMod(rng, db, p, true);
      SetPoly(A, a);
      SetPoly(B, f);
      ZPolyRemMonic(A, B, pt);
      EXPECT_POLY(A, RemOracle(a, f, p));
      SetPoly(A, a);
      ZPolyDivExactMonic(A, B, pt);
      EXPECT_POLY(A, QuotOracle(a, f, p));
    }
  }
}

TEST(ZPolyMod, GcdModuloPrime) {
  TestBigInt m("101");
  TZPolyHolder A, B;
  SetPoly(A, {-1, 0, 1});
  SetPoly(B, {2, -3, 1});
  ZPolyGcdMod(A, B, m);
  EXPECT_POLY(A, FromLongs({100, 1}));
  EXPECT_POLY(B, FromLongs({2, -3, 1}));
  SetPoly(A, {1, 0, 1});
  SetPoly(B, {0, 1});
  ZPolyGcdMod(A, B, m);
  EXPECT_POLY(A, FromLongs({1}));
  // Zero operands: the other one made monic.
  A->Degree = -1;
  SetPoly(B, {4, 2});
  ZPolyGcdMod(A, B, m);
  EXPECT_POLY(A, FromLongs({2, 1}));
  B->Degree = -1;
  SetPoly(A, {6, 3});
  ZPolyGcdMod(A, B, m);
  EXPECT_POLY(A, FromLongs({2, 1}));
  // A common factor of degree 7 hidden in products with coprime cofactors.
  TestRandom rng(12);
  Mpz p = PrimeOfBits(rng, 150);
  TestBigInt pt;
  BigIntFromMpz(pt, p.z);
  for (int32_t round = 0; round < 4; round++) {
    MpzPoly g = RandomPolyMod(rng, 7, p, true);
    MpzPoly u = RandomPolyMod(rng, 5 + round, p, false), v = RandomPolyMod(rng, 9, p, false);
    MpzPoly a = MulOracle(g, u), b = MulOracle(g, v);
    ReduceOracle(a, p);
    ReduceOracle(b, p);
    SetPoly(A, a);
    SetPoly(B, b);
    ZPolyGcdMod(A, B, pt);
    EXPECT_POLY(A, g);
  }
  // Modulo 4 the divisor 2X + 2 has nothing invertible.
  SetPoly(A, {1, 0, 1});
  SetPoly(B, {2, 2});
  ExpectError(10, 1, [&] { ZPolyGcdMod(A, B, TestBigInt("4").get()); });
}

TEST(ZPolyMod, HighProduct) {
  TestRandom rng(13);
  TestBigInt mt;
  for (int32_t limbs : {1, 6}) {
    rng.BigInt(mt, limbs, LimbShape::Random);
    Mpz m = ToMpz(mt);
    for (auto [da, db, s] : {std::tuple{10, 10, 10}, {40, 39, 40}, {30, 5, 33}, {300, 300, 290},
                             {3, 3, 6}, {3, 3, 0}}) {
      MpzPoly a = RandomPolyMod(rng, da, m, false), b = RandomPolyMod(rng, db, m, false);
      MpzPoly full = MulOracle(a, b);
      ReduceOracle(full, m);
      MpzPoly high(full.begin() + std::min<size_t>(s, full.size()), full.end());
      TZPolyHolder A, B;
      SetPoly(A, a);
      SetPoly(B, b);
      ZPolyMulHigh(A, B, s, mt);
      EXPECT_POLY(A, high) << da << " " << db << " " << s;
    }
  }
  TZPolyHolder A, B;
  SetPoly(A, {1, 1});
  SetPoly(B, {1, 1});
  ZPolyMulHigh(A, B, 3, mt);
  EXPECT_EQ(A->Degree, -1);
  ExpectError(22, 1, [&] { ZPolyMulHigh(A, B, -1, mt); });
}

TEST(ZPolyMod, NewtonReciprocal) {
  TestRandom rng(14);
  TestBigInt mt;
  for (int32_t limbs : {1, 5}) {
    rng.BigInt(mt, limbs, LimbShape::Random);
    Mpz m = ToMpz(mt);
    for (int32_t n : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 33, 100}) {
      MpzPoly f = RandomPolyMod(rng, n, m, true);
      MpzPoly x2n(2 * n + 1);
      mpz_set_ui(x2n[2 * n].z, 1);
      TZPolyHolder F, R;
      SetPoly(F, f);
      ZPolyNewtonInverse(R, F, mt);
      EXPECT_POLY(R, QuotOracle(x2n, f, m)) << "n=" << n;
      EXPECT_POLY(F, f);
      // The remainder through the reciprocal, for a of degree < 2n and far above.
      TZPolyHolder A, T;
      for (int32_t da : {n, 2 * n - 1, 5 * n + 3}) {
        MpzPoly a = RandomPolyMod(rng, da, m, false);
        SetPoly(A, a);
        ZPolyRemPre(A, F, R, T, n, mt);
        EXPECT_POLY(A, RemOracle(a, f, m)) << "n=" << n << " da=" << da;
      }
    }
  }
  TZPolyHolder F, R;
  SetPoly(F, {5});
  ExpectError(40, 1, [&] { ZPolyNewtonInverse(R, F, mt); });
  // A divisor that is not monic cannot lower the degree: refused, not a loop.
  TZPolyHolder A, T;
  SetPoly(F, {1, 1, 1});
  ZPolyNewtonInverse(R, F, mt);
  BigIntSetWord(F->Coefs[2], 2);
  SetPoly(A, {1, 2, 3, 4, 5});
  EXPECT_THROW(ZPolyRemPre(A, F, R, T, 2, mt), EKZ);
}

TEST(ZPolyMod, PowersOfXAndXPlusC) {
  TestRandom rng(15);
  TZPolyHolder A, F;
  TestBigInt e, c, m;
  // Small fixed cases.
  BigIntSetWord(m, 7);
  SetPoly(F, {1, 0, 1});
  BigIntSetWord(e, 0);
  ZPolyPowXMod(A, e, F, m);
  EXPECT_POLY(A, FromLongs({1}));
  SetPoly(F, {3});
  BigIntSetWord(e, 5);
  ZPolyPowXMod(A, e, F, m);
  EXPECT_EQ(A->Degree, -1);
  for (uint64_t p : {3u, 7u, 11u, 1000003u}) {
    BigIntSetWord(m, p);
    BigIntSetWord(e, p);
    SetPoly(F, {1, 0, 1});
    ZPolyPowXMod(A, e, F, m);
    EXPECT_POLY(A, FromLongs({0, static_cast<long>(p - 1)})) << p;
  }
  BigIntSetWord(m, 13);
  BigIntSetWord(e, 1);
  SetPoly(F, {5, 1});  // degree 1: X mod (X + 5) = 8
  ZPolyPowXMod(A, e, F, m);
  EXPECT_POLY(A, FromLongs({8}));
  F->Degree = -1;
  ExpectError(34, 1, [&] { ZPolyPowXMod(A, e, F, m); });
  BigIntSetWord(c, 2);
  ExpectError(35, 1, [&] { ZPolyPowXPlusAMod(A, c, e, F, m); });

  // Random cases on both reduction paths (m of 1 and of 5 limbs, f of
  // degree below and above 8) against square and multiply.
  for (int32_t limbs : {1, 5}) {
    rng.BigInt(m, limbs, LimbShape::Random);
    BigIntSetBit(m, 0);
    Mpz mz = ToMpz(m);
    for (int32_t n : {2, 7, 8, 13, 40}) {
      MpzPoly f = RandomPolyMod(rng, n, mz, true);
      SetPoly(F, f);
      rng.BigInt(e, 3, LimbShape::Random);
      Mpz ez = ToMpz(e);
      Mpz zero;
      ZPolyPowXMod(A, e, F, m);
      EXPECT_POLY(A, PowOracle(zero, ez, f, mz)) << limbs << " " << n;
      rng.BigInt(c, limbs, LimbShape::Random);
      Mpz cz = ToMpz(c);
      ZPolyPowXPlusAMod(A, c, e, F, m);
      EXPECT_POLY(A, PowOracle(cz, ez, f, mz)) << limbs << " " << n;
      EXPECT_POLY(F, f);
      // A power of that power by a word: (X + c)^(e k).
      for (uint64_t k : {uint64_t{1}, uint64_t{6}, uint64_t{37}, (uint64_t{1} << 40) + 5}) {
        TZPolyHolder B;
        ZPolyAssign(B, A);
        ZPolyPowMod(B, k, F, m);
        Mpz ek;
        mpz_mul_ui(ek.z, ez.z, k);
        EXPECT_POLY(B, PowOracle(cz, ek, f, mz)) << limbs << " " << n << " k " << k;
      }
    }
  }
  ZPolyPowMod(A, 0, F, m);
  EXPECT_POLY(A, FromLongs({1}));
  F->Degree = -1;
  ExpectError(36, 1, [&] { ZPolyPowMod(A, 3, F, m); });
  // The reciprocal path refuses a divisor that is not monic, as the plain
  // path does.
  rng.BigInt(m, 5, LimbShape::Random);
  std::vector<long> nm(10, 1);
  nm[9] = 3;
  SetPoly(F, nm);
  BigIntSetWord(e, 1000);
  ExpectError(20, 2, [&] { ZPolyPowXMod(A, e, F, m); });
}

TEST(ZPolyIntegers, PseudoRemainder) {
  TestRandom rng(16);
  TestBigInt t;
  for (auto [da, db] : {std::pair{5, 2}, {3, 3}, {8, 0}, {12, 7}}) {
    MpzPoly a = RandomPoly(rng, da, 60, true), b = RandomPoly(rng, db, 40, true);
    if (mpz_cmp_ui(b.back().z, 1) == 0) mpz_set_si(b.back().z, -3);
    TZPolyHolder A, B;
    SetPoly(A, a);
    SetPoly(B, b);
    ZPolyPseudoRem(A, B, t);
    // lc(b)^(da-db+1) a - q b has degree below db for the exact quotient q.
    std::ostringstream gp;
    auto poly = [](const MpzPoly& p) {
      std::string s = "Pol([";
      for (size_t i = p.size(); i-- > 0;) s += p[i].Dec() + (i ? "," : "");
      return s + "])";
    };
    gp << "a=" << poly(a) << ";b=" << poly(b) << ";r=lift(Mod(pollead(b)^" << (da - db + 1)
       << "*a,b));print(Vecrev(r))";
    std::string want = RunGp(gp.str());
    MpzPoly got = GetPoly(A);
    std::string have = "[";
    for (size_t i = 0; i < got.size(); i++) have += (i ? ", " : "") + got[i].Dec();
    have += "]";
    if (got.empty()) have = "[]";
    EXPECT_EQ(have, want) << da << " " << db;
  }
}

TEST(ZPolyIntegers, DiscriminantAgainstGp) {
  TestBigInt r;
  TZPolyHolder F;
  struct Case {
    std::vector<long> f;
    const char* disc;
  };
  const Case fixed[] = {
      {{1, 3, 2}, "1"},       {{1, -2, 1}, "0"},      {{7, 3}, "0"},
      {{9}, "0"},             {{5, 3, 1}, "-11"},     {{-3, 0, 0, 4, 0, 0, 3}, nullptr},
      {{2, -1, 0, 1}, "-104"}, {{1, 0, 0, 0, 0, 1}, "3125"},
  };
  for (const Case& k : fixed) {
    SetPoly(F, k.f);
    ZPolyDiscriminant(r, F);
    if (k.disc != nullptr) {
      EXPECT_EQ(BigIntToDec(r), k.disc) << PolyText(FromLongs(k.f));
    } else {
      // A remainder sequence that skips degrees.
      std::string want = RunGp("print(poldisc(3*x^6+4*x^3-3))");
      EXPECT_EQ(BigIntToDec(r), want);
    }
  }
  // Random polynomials, including non-monic ones with a content and gaps.
  TestRandom rng(17);
  std::string script;
  std::vector<MpzPoly> polys;
  for (int32_t d : {2, 3, 4, 5, 6, 8, 11}) {
    for (int32_t k = 0; k < 3; k++) {
      MpzPoly f = RandomPoly(rng, d, k == 0 ? 8 : 40, true);
      if (k == 2)
        for (auto& c : f) mpz_mul_ui(c.z, c.z, 6);
      if (k == 1)
        for (int32_t i = 1; i < d; i += 2) mpz_set_ui(f[i].z, 0);
      polys.push_back(f);
      script += "print(poldisc(Pol([";
      for (size_t i = f.size(); i-- > 0;) script += f[i].Dec() + (i ? "," : "");
      script += "])));";
    }
  }
  std::istringstream want(RunGp(script));
  for (const MpzPoly& f : polys) {
    std::string line;
    std::getline(want, line);
    SetPoly(F, f);
    ZPolyDiscriminant(r, F);
    EXPECT_EQ(BigIntToDec(r), line) << PolyText(f);
  }
}

}  // namespace
