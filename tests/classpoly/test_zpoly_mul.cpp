// Products and squares of integer polynomials: the three methods against an
// mpz schoolbook oracle over the integers and modulo m, across degrees and
// coefficient sizes that cross the recursion cases and the transform
// lengths; the method choice; the transform's pieces.
#include <gtest/gtest.h>

#include <functional>

#include "arith/bigint_addsub.h"
#include "arith/bigint_storage.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/classpoly/zpoly_support.h"

using namespace kz;
using namespace kz::test;

namespace {

using MulFn = void (*)(PZPoly, PZPoly, PBigInt);
using SqrFn = void (*)(PZPoly, PBigInt);

struct Method {
  const char* Name;
  MulFn Mul;
  SqrFn Sqr;
};
const Method Methods[] = {
    {"school", ZPolyMulSchool, ZPolySqrSchool},
    {"karatsuba", ZPolyMulKaratsuba, ZPolySqrKaratsuba},
    {"fft", ZPolyMulFFT, ZPolySqrFFT},
};

// Over the integers the degree is da + db even when the top cancels; here
// it never does, so the comparison with the trimmed oracle is exact.
void CheckProduct(const Method& M, const MpzPoly& a, const MpzPoly& b, mpz_srcptr m) {
  TZPolyHolder A, B;
  SetPoly(A, a);
  SetPoly(B, b);
  TestBigInt mm;
  if (m != nullptr) BigIntFromMpz(mm, m);
  int32_t mark = BigIntTempMark();
  M.Mul(A, B, m != nullptr ? mm.get() : nullptr);
  EXPECT_EQ(BigIntTempMark(), mark);
  MpzPoly expect = MulOracle(a, b);
  if (m != nullptr) ReduceOracle(expect, m);
  EXPECT_POLY(A, expect);
  EXPECT_EQ(ZPolyInvariantError(A), "");
  EXPECT_POLY(B, b);
}

void CheckSquare(const Method& M, const MpzPoly& a, mpz_srcptr m) {
  TZPolyHolder A;
  SetPoly(A, a);
  TestBigInt mm;
  if (m != nullptr) BigIntFromMpz(mm, m);
  M.Sqr(A, m != nullptr ? mm.get() : nullptr);
  MpzPoly expect = MulOracle(a, a);
  if (m != nullptr) ReduceOracle(expect, m);
  EXPECT_POLY(A, expect);
  // The product form with b = a squares too.
  SetPoly(A, a);
  M.Mul(A, A, m != nullptr ? mm.get() : nullptr);
  EXPECT_POLY(A, expect);
}

TEST(ZPolyMul, MethodsAgreeWithOracleOverIntegers) {
  TestRandom rng(101);
  const int32_t degrees[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 16, 17, 31, 32, 33, 64, 100};
  for (const Method& M : Methods) {
    for (int32_t da : degrees) {
      SCOPED_TRACE(std::string(M.Name) + " da=" + std::to_string(da));
      int32_t bits = 1 + static_cast<int32_t>(rng.Below(300));
      MpzPoly a = RandomPoly(rng, da, bits, true);
      CheckSquare(M, a, nullptr);
      for (int32_t db : {0, 1, 3, da / 3, da, da + 7}) {
        MpzPoly b = RandomPoly(rng, db, 1 + static_cast<int32_t>(rng.Below(300)), true);
        CheckProduct(M, a, b, nullptr);
      }
    }
  }
}

TEST(ZPolyMul, MethodsAgreeWithOracleModuloM) {
  TestRandom rng(202);
  for (int32_t limbs : {1, 4, 9}) {
    TestBigInt mt;
    rng.BigInt(mt, limbs, LimbShape::Random);
    Mpz m = ToMpz(mt);
    for (const Method& M : Methods) {
      for (int32_t da : {1, 6, 20, 45}) {
        SCOPED_TRACE(std::string(M.Name) + " limbs=" + std::to_string(limbs) +
                     " da=" + std::to_string(da));
        MpzPoly a = RandomPolyMod(rng, da, m, false);
        CheckSquare(M, a, m);
        MpzPoly b = RandomPolyMod(rng, da / 2 + 1, m, false);
        CheckProduct(M, a, b, m);
      }
    }
  }
}

TEST(ZPolyMul, LopsidedKaratsubaBlocks) {
  TestRandom rng(303);
  const int32_t pairs[][2] = {{20, 5}, {5, 20}, {6, 4}, {4, 6}, {13, 1}, {1, 13}, {40, 39}, {9, 0}};
  for (auto& p : pairs) {
    SCOPED_TRACE(std::to_string(p[0]) + "x" + std::to_string(p[1]));
    CheckProduct(Methods[1], RandomPoly(rng, p[0], 90, true), RandomPoly(rng, p[1], 70, true),
                 nullptr);
  }
}

TEST(ZPolyMul, ZeroOperandsAndSmallCases) {
  TestBigInt m("1000003");
  for (const Method& M : Methods) {
    SCOPED_TRACE(M.Name);
    TZPolyHolder A, B;
    SetPoly(A, {1, 2, 3});
    B->Degree = -1;
    M.Mul(A, B, m);
    EXPECT_EQ(A->Degree, -1);
    SetPoly(B, {1, 2, 3});
    M.Mul(A, B, m);
    EXPECT_EQ(A->Degree, -1);
    ZPolyMulMod(A, B, m);
    EXPECT_EQ(A->Degree, -1);
    // (X + 1)^2 and (X - 3)(X + 3) over the integers, with their signs.
    SetPoly(A, {1, 1});
    M.Sqr(A, nullptr);
    EXPECT_POLY(A, FromLongs({1, 2, 1}));
    EXPECT_EQ(A->Degree, 2);
    SetPoly(A, {-3, 1});
    SetPoly(B, {3, 1});
    M.Mul(A, B, nullptr);
    EXPECT_POLY(A, FromLongs({-9, 0, 1}));
  }
}

TEST(ZPolyMul, ResultNormalisedWhenTopVanishesModM) {
  // (2X + 1)(3X + 1) modulo 6 leaves 5X + 1.
  TestBigInt m("6");
  for (const Method& M : Methods) {
    TZPolyHolder A, B;
    SetPoly(A, {1, 2});
    SetPoly(B, {1, 3});
    M.Mul(A, B, m);
    EXPECT_POLY(A, FromLongs({1, 5})) << M.Name;
    // (3X^9 + 1)^2 modulo 9: the square's top coefficient 9 vanishes.
    std::vector<long> c(10, 0);
    c[0] = 1;
    c[9] = 3;
    SetPoly(A, c);
    TestBigInt nine("9");
    M.Sqr(A, nine);
    std::vector<long> e(10, 0);
    e[0] = 1;
    e[9] = 6;
    EXPECT_POLY(A, FromLongs(e)) << M.Name;
  }
}

TEST(ZPolyMul, LargeCoefficientsAcrossTransformLengths) {
  // Degrees around powers of two change the transform length; large
  // coefficients make the modulus 2^K + 1 span many limbs.
  TestRandom rng(404);
  for (int32_t d : {31, 32, 63, 64, 127, 130}) {
    SCOPED_TRACE(d);
    MpzPoly a = RandomPoly(rng, d, 2000, true);
    MpzPoly b = RandomPoly(rng, d - 3, 1500, true);
    CheckProduct(Methods[2], a, b, nullptr);
    CheckSquare(Methods[2], a, nullptr);
  }
  // All coefficients at the bound: the largest magnitudes the bit budget
  // must hold, of both signs.
  MpzPoly big(40), neg(40);
  for (int32_t i = 0; i < 40; i++) {
    mpz_ui_pow_ui(big[i].z, 2, 512);
    mpz_sub_ui(big[i].z, big[i].z, 1);
    mpz_neg(neg[i].z, big[i].z);
  }
  CheckProduct(Methods[2], big, big, nullptr);
  CheckProduct(Methods[2], big, neg, nullptr);
  CheckSquare(Methods[2], neg, nullptr);
}

TEST(ZPolyMul, MethodChoice) {
  EXPECT_EQ(ZPolySqrMethod(3, 100), 0);
  EXPECT_EQ(ZPolySqrMethod(10, 7), 0);
  EXPECT_EQ(ZPolySqrMethod(10, 300), 2);
  EXPECT_EQ(ZPolySqrMethod(30, 63), 2);
  EXPECT_EQ(ZPolySqrMethod(20, 63), 1);
  for (int32_t limbs = 4; limbs < 8192; limbs += 97) EXPECT_EQ(ZPolyMulMethod(limbs, 32, 33), 1);
  EXPECT_EQ(ZPolyMulMethod(100, 3, 500), 0);
  EXPECT_EQ(ZPolyMulMethod(4, 300, 300), 2);
  // Below 4 limbs: schoolbook up to the small-modulus degree, then the
  // transform.
  const int32_t t = ZPolySmallModulusTransformDegree;
  for (int32_t limbs : {1, 2, 3}) {
    EXPECT_EQ(ZPolySqrMethod(limbs, t - 1), 0);
    EXPECT_EQ(ZPolySqrMethod(limbs, t), 2);
    EXPECT_EQ(ZPolyMulMethod(limbs, t - 1, t - 1), 0);
    EXPECT_EQ(ZPolyMulMethod(limbs, t, t), 2);
    EXPECT_EQ(ZPolyMulMethod(limbs, 3, 5000), 0);
  }
  // Telling rows of the tables.
  const int32_t rows[][3] = {{21, 1576, 1312}, {24, 202, 178}, {31, 82, 64},  {32, 8192, 8192},
                             {33, 8192, 8192}, {34, 730, 978}, {36, 194, 168}, {48, 44, 38},
                             {63, 22, 20},     {64, 190, 168}, {96, 18, 18},   {127, 10, 12},
                             {128, 52, 54},    {192, 10, 12},  {255, 4, 6},    {256, 26, 26}};
  for (auto& r : rows) {
    EXPECT_EQ(ZPolySqrThreshold[r[0]], r[1]) << r[0];
    EXPECT_EQ(ZPolyMulThreshold[r[0]], r[2]) << r[0];
  }
  for (int32_t i = 1; i <= 20; i++) EXPECT_EQ(ZPolySqrThreshold[i], 8192);
  for (int32_t i = 232; i <= 255; i++) EXPECT_EQ(ZPolySqrThreshold[i], 4);
  for (int32_t i = 224; i <= 255; i++) EXPECT_EQ(ZPolyMulThreshold[i], 6);
  for (int32_t i = 22; i <= 255; i++) {
    if (i == 32 || i == 33 || i == 34 || i == 64 || i == 128) continue;
    EXPECT_LE(ZPolySqrThreshold[i], ZPolySqrThreshold[i - 1]) << i;
    EXPECT_LE(ZPolyMulThreshold[i], ZPolyMulThreshold[i - 1]) << i;
  }
}

TEST(ZPolyMul, DispatchersGiveTheSameResult) {
  // Sizes where the dispatcher takes each method.
  TestRandom rng(505);
  struct Case {
    int32_t limbs, da, db;
  };
  const Case cases[] = {{2, 40, 40}, {6, 40, 40}, {40, 40, 40}, {5, 300, 280}, {5, 12, 2}};
  for (const Case& c : cases) {
    TestBigInt mt;
    rng.BigInt(mt, c.limbs, LimbShape::Random);
    Mpz m = ToMpz(mt);
    MpzPoly a = RandomPolyMod(rng, c.da, m, false), b = RandomPolyMod(rng, c.db, m, false);
    TZPolyHolder A, B;
    SetPoly(A, a);
    SetPoly(B, b);
    ZPolyMulMod(A, B, mt);
    MpzPoly e = MulOracle(a, b);
    ReduceOracle(e, m);
    EXPECT_POLY(A, e);
    SetPoly(A, a);
    ZPolySqrMod(A, mt);
    e = MulOracle(a, a);
    ReduceOracle(e, m);
    EXPECT_POLY(A, e);
  }
  // Degree 0 squares modulo m; a zero result is the zero polynomial.
  TestBigInt m("10");
  TZPolyHolder A;
  SetPoly(A, {4});
  ZPolySqrMod(A, m);
  EXPECT_POLY(A, FromLongs({6}));
  SetPoly(A, {10});
  ZPolySqrMod(A, m);
  EXPECT_EQ(A->Degree, -1);
}

// The transform with several coefficients per point: modulo m of 1 to 8
// limbs and over the integers, across degrees where the packing factor
// grows, lopsided shapes, coefficients at their largest (m - 1) and a
// negative coefficient (one per point), all against the mpz oracle through
// the dispatcher and through the transform directly.
TEST(ZPolyTransform, PackedPointsAgreeWithOracle) {
  TestRandom rng(606);
  struct Case {
    int32_t limbs, da, db;
    bool Max;  // every coefficient m - 1
  };
  const Case cases[] = {{1, 200, 200, false}, {1, 1500, 1499, true}, {2, 700, 650, false},
                        {3, 1023, 1024, true}, {4, 2000, 1900, false}, {4, 1200, 37, false},
                        {8, 1000, 1000, true}, {1, 64, 4000, false}, {6, 520, 510, false}};
  int32_t packed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.limbs << " limbs " << c.da << "x" << c.db);
    TestBigInt mt;
    rng.BigInt(mt, c.limbs, LimbShape::Random);
    Mpz m = ToMpz(mt);
    MpzPoly a = RandomPolyMod(rng, c.da, m, false), b = RandomPolyMod(rng, c.db, m, false);
    if (c.Max) {
      for (auto* p : {&a, &b})
        for (auto& x : *p) mpz_sub_ui(x.z, m.z, 1);
    }
    const int32_t bits = static_cast<int32_t>(mpz_sizeinbase(m.z, 2));
    if (ZPolyTransformPacking(c.da, c.db, bits, bits, false) > 1) packed++;
    MpzPoly e = MulOracle(a, b);
    MpzPoly er = e;
    ReduceOracle(er, m);
    TZPolyHolder A, B;
    SetPoly(A, a);
    SetPoly(B, b);
    ZPolyMulMod(A, B, mt);
    EXPECT_POLY(A, er);
    SetPoly(A, a);
    ZPolyMulFFT(A, B, nullptr);  // over the integers: the exact product
    EXPECT_POLY(A, e);
    SetPoly(A, a);
    ZPolySqrFFT(A, mt);
    MpzPoly sq = MulOracle(a, a);
    ReduceOracle(sq, m);
    EXPECT_POLY(A, sq);
    // One negative coefficient keeps one coefficient per point.
    MpzPoly an = a;
    mpz_neg(an[c.da / 2].z, an[c.da / 2].z);
    SetPoly(A, an);
    ZPolyMulFFT(A, B, mt);
    MpzPoly en = MulOracle(an, b);
    ReduceOracle(en, m);
    EXPECT_POLY(A, en);
  }
  EXPECT_GE(packed, 6);
}

TEST(ZPolyTransform, CeilLog2AndPowersOfTwoModuloFermat) {
  EXPECT_EQ(CeilLog2(0), 0);
  EXPECT_EQ(CeilLog2(-5), 0);
  EXPECT_EQ(CeilLog2(1), 0);
  EXPECT_EQ(CeilLog2(2), 1);
  EXPECT_EQ(CeilLog2(3), 2);
  EXPECT_EQ(CeilLog2(1025), 11);
  EXPECT_EQ(CeilLog2(1 << 30), 30);
  ErrModule = ErrCode = ErrCheck = 0;
  EXPECT_THROW(CeilLog2((1 << 30) + 1), EKZ);
  EXPECT_EQ(ErrCode, 150);
  EXPECT_EQ(ErrCheck, 1);

  // x*2^e mod 2^K + 1 for every x of a small K, every e in 0..K-1.
  const int32_t K = 12;
  Mpz M, want, ex;
  mpz_ui_pow_ui(M.z, 2, K);
  mpz_add_ui(M.z, M.z, 1);
  TestBigInt Mt, x, t;
  BigIntFromMpz(Mt, M.z);
  for (uint32_t xv = 0; xv <= (1u << K); xv += 37) {
    for (int32_t e = 0; e < K; e++) {
      BigIntSetWord(x, xv);
      FermatMulPow2(x, Mt, t, e, K);
      mpz_set_ui(want.z, xv);
      mpz_mul_2exp(want.z, want.z, e);
      mpz_mod(want.z, want.z, M.z);
      BigIntToMpz(ex.z, x);
      // 2^K and 0 both stand for their residues; the result stays in [0, 2^K].
      mpz_mod(ex.z, ex.z, M.z);
      ASSERT_EQ(mpz_cmp(ex.z, want.z), 0) << xv << " " << e;
      ASSERT_LE(BigIntBitLength(x), K + 1);
      if (xv != 0) {
        ASSERT_NE(x->Count, 0);
      }
    }
  }
}

TEST(ZPolyTransform, SumOfTwoMinusOnesWhenKIs63Mod64) {
  // [-1, -1] modulo 2^63 + 1 transforms to [-2, 0] = [2^63 - 1, 0].
  TestBigInt Mt("9223372036854775809"), t1, t2, a("9223372036854775808"),
      b("9223372036854775808");
  PBigInt A[2] = {a, b};
  FermatFFT(A, 63, 0, Mt, t1, t2, 63);
  EXPECT_EQ(BigIntToDec(A[0]), "9223372036854775807");
  EXPECT_EQ(BigIntToDec(A[1]), "0");
  FermatFFTInverse(A, 63, 0, Mt, t1, t2, 63);
  EXPECT_EQ(BigIntToDec(A[0]), "9223372036854775807");  // 2 * (-1)
  EXPECT_EQ(BigIntToDec(A[1]), "9223372036854775807");
}

TEST(ZPolyTransform, ForwardThenInverseScalesByLength) {
  TestRandom rng(606);
  // (L, s): K = s*2^L of part of a limb and of whole limbs; the root 2^s has
  // order 2K/s = 2^(L+1), the length.
  // K = 63 mod 64 makes the sum 2^K + 2^K carry out of the top limb.
  for (auto [L, s] : {std::pair{3, 4}, {3, 16}, {5, 2}, {2, 48}, {0, 63}, {0, 191}}) {
    const int32_t n = 1 << (L + 1), K = s << L;
    SCOPED_TRACE("K=" + std::to_string(K));
    Mpz M;
    mpz_ui_pow_ui(M.z, 2, K);
    mpz_add_ui(M.z, M.z, 1);
    TestBigInt Mt, t1, t2;
    BigIntFromMpz(Mt, M.z);
    std::vector<TestBigInt> pts(n);
    std::vector<PBigInt> A(n);
    std::vector<Mpz> orig(n);
    for (int32_t i = 0; i < n; i++) {
      A[i] = pts[i].get();
      Mpz v;
      if (i == 1 || i == 2) {
        mpz_ui_pow_ui(v.z, 2, K);  // 2^K stands for -1
      } else if (i != 3) {
        TestBigInt r;
        rng.BigInt(r, (K + 63) / 64, rng.AnyShape());
        BigIntToMpz(v.z, r);
        mpz_fdiv_r(v.z, v.z, M.z);
      }
      BigIntFromMpz(A[i], v.z);
      mpz_set(orig[i].z, v.z);
    }
    FermatFFT(A.data(), s, L, Mt, t1, t2, K);
    // Output i in bit-reversed order is the value at root^rev(i).
    Mpz root, v, pw, term;
    mpz_ui_pow_ui(root.z, 2, s);
    for (int32_t i = 0; i < n; i++) {
      int32_t rev = 0;
      for (int32_t b = 0; b <= L; b++)
        if (i & (1 << b)) rev |= 1 << (L - b);
      mpz_set_ui(v.z, 0);
      for (int32_t j = 0; j < n; j++) {
        mpz_powm_ui(pw.z, root.z, static_cast<unsigned long>(rev) * j, M.z);
        mpz_mul(term.z, pw.z, orig[j].z);
        mpz_add(v.z, v.z, term.z);
      }
      mpz_mod(v.z, v.z, M.z);
      Mpz got = ToMpz(A[i]);
      EXPECT_LE(mpz_cmp(got.z, M.z), 0);
      mpz_mod(got.z, got.z, M.z);
      EXPECT_EQ(mpz_cmp(got.z, v.z), 0) << i;
    }
    FermatFFTInverse(A.data(), s, L, Mt, t1, t2, K);
    for (int32_t i = 0; i < n; i++) {
      Mpz got = ToMpz(A[i]), want;
      mpz_mul_ui(want.z, orig[i].z, n);
      mpz_mod(want.z, want.z, M.z);
      mpz_mod(got.z, got.z, M.z);
      EXPECT_EQ(mpz_cmp(got.z, want.z), 0) << i;
    }
  }
}

}  // namespace
