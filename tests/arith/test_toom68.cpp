// Six- and eight-way Toom products and squares against GMP: through the
// dispatch for every size 400..700 and sampled sizes to 8,000, with canaries
// past dst and past the work-area bound; directly with a work area of exactly
// the bound at sizes where the dispatch takes a heap block; operands whose
// values at the negative points vanish or change sign; the evaluators' values
// and sign conventions.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "arith/limbs_mul.h"
#include "arith/limbs_toom68.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

// Records the size of array allocations while AllocWatch is set, to see the
// heap block of the largest sizes.
namespace {
bool AllocWatch = false;
std::vector<size_t> AllocSizes;
}  // namespace

void* operator new[](size_t n) {
  if (AllocWatch) {
    AllocWatch = false;  // the vector below allocates too
    AllocSizes.push_back(n);
    AllocWatch = true;
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr uint64_t Canary = 0x5EC0A11C0FFEE123ULL;
constexpr int32_t CanaryLimbs = 4;

int32_t Bound(int32_t n, bool square) { return 2 * n + (square ? SqrScratchExtra : MulScratchExtra); }

// Checks dst[0..2n) against GMP and the canaries after it.
void ExpectProduct(const std::vector<uint64_t>& dst, const std::vector<uint64_t>& a,
                   const std::vector<uint64_t>& b, int32_t n, bool square, const char* what) {
  Mpz za, zb, want, got;
  LimbsToMpz(za, a.data(), n);
  if (square) {
    mpz_mul(want, za, za);
  } else {
    LimbsToMpz(zb, b.data(), n);
    mpz_mul(want, za, zb);
  }
  LimbsToMpz(got, dst.data(), 2 * n);
  ASSERT_EQ(mpz_cmp(want, got), 0) << what << " n=" << n << (square ? " square" : " product");
  for (int32_t i = 0; i < CanaryLimbs; i++)
    ASSERT_EQ(dst[2 * n + i], Canary) << what << " dst overrun, n=" << n;
}

// Through LimbsMulN / LimbsSqr; LimbScratch is guarded past the bound when
// the dispatch works in it.
void CheckDispatch(int32_t n, const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                   bool square) {
  const int32_t bound = Bound(n, square);
  const bool inScratch = bound <= LimbScratchSize;
  if (inScratch) std::fill(LimbScratch + bound, LimbScratch + LimbScratchSize, Canary);
  std::vector<uint64_t> dst(2 * n + CanaryLimbs, Canary);
  const std::vector<uint64_t> a0 = a, b0 = b;
  if (square)
    LimbsSqr(dst.data(), a.data(), n);
  else
    LimbsMulN(dst.data(), a.data(), b.data(), n);
  ExpectProduct(dst, a, b, n, square, "dispatch");
  ASSERT_EQ(a, a0) << "input changed, n=" << n;
  ASSERT_EQ(b, b0) << "input changed, n=" << n;
  if (!inScratch) return;
  for (int32_t i = bound; i < LimbScratchSize; i++)
    ASSERT_EQ(LimbScratch[i], Canary) << "work area past 2n + extra written, n=" << n << " limb " << i;
}

enum class Routine { Mul6, Mul8, Sqr6, Sqr8 };

bool IsSquare(Routine r) { return r == Routine::Sqr6 || r == Routine::Sqr8; }
int32_t Pieces(Routine r) { return r == Routine::Mul6 || r == Routine::Sqr6 ? 6 : 8; }

// Calls one routine directly with a work area of exactly the bound, followed
// by canaries.
void CheckDirect(Routine r, int32_t n, const std::vector<uint64_t>& a, const std::vector<uint64_t>& b,
                 const char* what) {
  const bool square = IsSquare(r);
  const int32_t bound = Bound(n, square);
  std::vector<uint64_t> ws(bound + CanaryLimbs, Canary);
  std::vector<uint64_t> dst(2 * n + CanaryLimbs, Canary);
  switch (r) {
    case Routine::Mul6: LimbsMulToom6h(dst.data(), a.data(), b.data(), ws.data(), n); break;
    case Routine::Mul8: LimbsMulToom8h(dst.data(), a.data(), b.data(), ws.data(), n); break;
    case Routine::Sqr6: LimbsSqrToom6(dst.data(), a.data(), ws.data(), n); break;
    case Routine::Sqr8: LimbsSqrToom8(dst.data(), a.data(), ws.data(), n); break;
  }
  ExpectProduct(dst, a, b, n, square, what);
  for (int32_t i = 0; i < CanaryLimbs; i++)
    ASSERT_EQ(ws[bound + i], Canary) << what << " work area overrun, n=" << n;
}

std::vector<uint64_t> Random(TestRandom& rng, int32_t n) { return rng.Limbs(n, LimbShape::Random); }
std::vector<uint64_t> Ones(int32_t n) { return std::vector<uint64_t>(n, ~0ULL); }

// An operand of n limbs cut like the routine cuts it, each piece chosen by
// its own code: 0 zero, 1 all ones, 2 random, 3 one.
std::vector<uint64_t> Pieced(TestRandom& rng, int32_t n, int32_t pieces, const std::vector<int>& code) {
  const int32_t k = 1 + (n - 1) / pieces;
  std::vector<uint64_t> v(n);
  for (int32_t i = 0; i < n; i++) {
    switch (code[i / k]) {
      case 0: v[i] = 0; break;
      case 1: v[i] = ~0ULL; break;
      case 2: v[i] = rng.Word(); break;
      default: v[i] = (i % k == 0); break;
    }
  }
  return v;
}

// True when the evaluator picked by point (1: -1, 2: -2, 4: -4, -2: -1/2)
// gives exactly zero at the negative point of a.
bool VanishesAt(int32_t point, const std::vector<uint64_t>& a, int32_t pieces) {
  const int32_t n = int32_t(a.size()), q = pieces - 1, k = 1 + (n - 1) / pieces, hn = n - q * k;
  std::vector<uint64_t> xp(k + 1), xm(k + 1), tp(k + 1);
  switch (point) {
    case 1: LimbsToomEvalPm1(xp.data(), xm.data(), q, a.data(), k, hn, tp.data()); break;
    case 2: LimbsToomEvalPm2(xp.data(), xm.data(), q, a.data(), k, hn, tp.data()); break;
    case 4: LimbsToomEvalPm2Exp(xp.data(), xm.data(), q, a.data(), k, hn, tp.data(), 2); break;
    default: LimbsToomEvalPm2Rexp(xp.data(), xm.data(), q, a.data(), k, hn, tp.data(), 1); break;
  }
  return std::all_of(xm.begin(), xm.end(), [](uint64_t w) { return w == 0; });
}

}  // namespace

TEST(Toom68, EverySize400To700) {
  TestRandom rng(400700);
  for (int32_t n = 400; n <= 700; n++) {
    const auto a = Random(rng, n), b = Random(rng, n);
    CheckDispatch(n, a, b, false);
    CheckDispatch(n, a, b, true);
    if (HasFatalFailure()) return;
  }
}

// The thresholds, multiples of 6 and 8 with their neighbours, the last sizes
// in LimbScratch and the first with a heap block, and the largest slot size.
TEST(Toom68, SampledSizesTo8000) {
  TestRandom rng(8000);
  std::vector<int32_t> sizes = {418, 465, 466, 467, 472, 445, 446, 545, 546, 547, 1024, 2048, 2595,
                                3791, 3792, 3831, 3832, 4000, 8000};
  for (int32_t m : {1200, 1806, 2400, 4800, 6000, 7992})
    for (int32_t d : {-1, 0, 1}) sizes.push_back(m + d);
  for (int i = 0; i < 8; i++) sizes.push_back(701 + int32_t(rng.Below(7300)));
  for (int32_t n : sizes) {
    const auto a = Random(rng, n), b = Random(rng, n);
    CheckDispatch(n, a, b, false);
    CheckDispatch(n, a, b, true);
    if (HasFatalFailure()) return;
  }
}

// All limbs 2^64 - 1: every evaluation, carry and top limb at its largest.
TEST(Toom68, AllOnesOperands) {
  TestRandom rng(1);
  for (int32_t n : {418, 419, 465, 466, 467, 470, 480, 446, 545, 546, 1000, 2595, 3832}) {
    const auto a = Ones(n);
    CheckDispatch(n, a, a, false);
    CheckDispatch(n, a, a, true);
    CheckDispatch(n, a, Random(rng, n), false);
    if (HasFatalFailure()) return;
  }
}

// Work areas of exactly 2n + 530 / 2n + 610 limbs at sizes where the
// dispatch itself takes a heap block, and at the smallest sizes of each.
TEST(Toom68, DirectCallsStayInsideTheBound) {
  TestRandom rng(77);
  struct Case {
    Routine r;
    int32_t n;
  };
  const Case cases[] = {{Routine::Mul6, 418}, {Routine::Mul6, 465}, {Routine::Mul8, 466},
                        {Routine::Mul8, 3832}, {Routine::Mul8, 5000}, {Routine::Mul8, 8000},
                        {Routine::Sqr6, 446}, {Routine::Sqr6, 545}, {Routine::Sqr8, 546},
                        {Routine::Sqr8, 3792}, {Routine::Sqr8, 6001}, {Routine::Sqr8, 8000},
                        {Routine::Mul6, 37}, {Routine::Sqr6, 40}, {Routine::Mul8, 65},
                        {Routine::Sqr8, 71}};
  for (const Case& c : cases) {
    const auto a = Random(rng, c.n), b = Random(rng, c.n);
    CheckDirect(c.r, c.n, a, b, "random");
    const auto ones = Ones(c.n);
    CheckDirect(c.r, c.n, ones, ones, "all ones");
    if (HasFatalFailure()) return;
  }
}

// Sizes above LimbScratch take one heap block of exactly 2n + 530 (2n + 610)
// limbs; below they allocate nothing.
TEST(Toom68, HeapBlockOnlyPastLimbScratch) {
  TestRandom rng(5);
  struct Case {
    int32_t n;
    bool square;
    size_t limbs;  // 0: no allocation
  };
  const Case cases[] = {{3831, false, 0}, {3832, false, 8194}, {3791, true, 0}, {3792, true, 8194},
                        {5000, false, 10530}};
  for (const Case& c : cases) {
    const auto a = Random(rng, c.n), b = Random(rng, c.n);
    std::vector<uint64_t> dst(2 * c.n);
    AllocSizes.clear();
    AllocSizes.reserve(16);
    AllocWatch = true;
    if (c.square)
      LimbsSqr(dst.data(), a.data(), c.n);
    else
      LimbsMulN(dst.data(), a.data(), b.data(), c.n);
    AllocWatch = false;
    if (c.limbs == 0) {
      EXPECT_TRUE(AllocSizes.empty()) << "n=" << c.n;
    } else {
      ASSERT_EQ(AllocSizes.size(), 1u) << "n=" << c.n;
      EXPECT_EQ(AllocSizes[0], c.limbs * sizeof(uint64_t)) << "n=" << c.n;
    }
  }
}

// Operands whose value at a negative point is exactly zero, or whose pieces
// alternate between zero and all ones so that the signs at the negative
// points differ between a and b.
TEST(Toom68, VanishingAndSignedPointValues) {
  TestRandom rng(2024);
  for (Routine r : {Routine::Mul6, Routine::Mul8, Routine::Sqr6, Routine::Sqr8}) {
    const int32_t p = Pieces(r);
    for (int32_t n : {p * 70, p * 70 - 3, p * 83 + 1}) {
      const int32_t k = 1 + (n - 1) / p;
      const int32_t hn = n - (p - 1) * k;
      // Equal pieces of k limbs (A(-1) = 0 when the top piece is whole).
      std::vector<uint64_t> eq(n);
      for (int32_t i = 0; i < n; i++) eq[i] = 0x9E3779B97F4A7C15ULL * uint64_t(i % k + 1);
      if (hn == k) {
        ASSERT_TRUE(VanishesAt(1, eq, p)) << "fixture, n=" << n;
      }
      CheckDirect(r, n, eq, Random(rng, n), "equal pieces");
      CheckDirect(r, n, eq, eq, "equal pieces, both");
      // a0 = 2v, a1 = v: A(-2) = 0; a0 = 4v, a1 = v: A(-4) = 0;
      // a(q-1) = v, a(q) = 2v: the scaled value at -1/2 is 0.
      std::vector<uint64_t> v = Random(rng, std::min(k, hn));
      v.back() >>= 3;
      for (int variant = 0; variant < 3; variant++) {
        std::vector<uint64_t> z(n, 0);
        const int32_t lo = variant == 2 ? (p - 2) * k : 0, hi = variant == 2 ? (p - 1) * k : k;
        const uint64_t mlo = variant == 2 ? 1 : (variant == 0 ? 2 : 4), mhi = variant == 2 ? 2 : 1;
        Mpz zv, t;
        LimbsToMpz(zv, v.data(), int32_t(v.size()));
        mpz_mul_ui(t, zv, mlo);
        LimbsFromMpz(z.data() + lo, int32_t(v.size()), t);
        mpz_mul_ui(t, zv, mhi);
        LimbsFromMpz(z.data() + hi, int32_t(v.size()), t);
        ASSERT_TRUE(VanishesAt(variant == 0 ? 2 : variant == 1 ? 4 : -2, z, p)) << "fixture, n=" << n;
        CheckDirect(r, n, z, Random(rng, n), "vanishing point");
        CheckDirect(r, n, z, z, "vanishing point, both");
      }
      // Pieces alternately zero and all ones (or one and all ones) in many
      // patterns, a and b with different patterns.
      for (int32_t mask = 0; mask < (1 << p); mask += (p == 6 ? 1 : 3)) {
        std::vector<int> ca(p), cb(p);
        for (int32_t i = 0; i < p; i++) {
          ca[i] = (mask >> i) & 1 ? 1 : 0;
          cb[i] = ((mask * 37 + 11) >> i) & 1 ? 1 : 3;
        }
        CheckDirect(r, n, Pieced(rng, n, p, ca), Pieced(rng, n, p, cb), "piece pattern");
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Each evaluator against A(x) computed by GMP, with its sign rule: the value
// at -2 counts as negative when it is zero, the others only when below zero.
TEST(Toom68, EvaluatorsMatchTheirPoints) {
  TestRandom rng(9);
  enum Kind { Pm1, Pm2, Exp, Rexp };
  struct Case {
    Kind kind;
    uint32_t e;
  };
  const Case cases[] = {{Pm1, 0}, {Pm2, 1}, {Exp, 1}, {Exp, 2}, {Exp, 3},
                        {Rexp, 1}, {Rexp, 2}, {Rexp, 3}};
  for (int32_t q : {5, 7}) {
    for (int32_t k : {1, 5, 9}) {
      for (int32_t hn : {1, k}) {
        for (int shape = 0; shape < 4; shape++) {
          const int32_t n = q * k + hn;
          std::vector<uint64_t> a;
          if (shape == 0) a = Random(rng, n);
          if (shape == 1) a = Ones(n);
          if (shape == 2) {  // only the odd pieces: every negative value below zero
            a = Random(rng, n);
            for (int32_t i = 0; i < n; i++)
              if ((i / k) % 2 == 0) a[i] = 0;
          }
          if (shape == 3) a.assign(n, 0);  // zero everywhere
          for (const Case& c : cases) {
            if (c.kind == Exp && int32_t(c.e) * q > 21) continue;
            if (c.kind == Rexp && int32_t(c.e) * q > 21) continue;
            std::vector<uint64_t> xp(k + 1), xm(k + 1), tp(k + 1);
            int32_t neg = 0;
            switch (c.kind) {
              case Pm1: neg = LimbsToomEvalPm1(xp.data(), xm.data(), q, a.data(), k, hn, tp.data()); break;
              case Pm2: neg = LimbsToomEvalPm2(xp.data(), xm.data(), q, a.data(), k, hn, tp.data()); break;
              case Exp:
                neg = LimbsToomEvalPm2Exp(xp.data(), xm.data(), q, a.data(), k, hn, tp.data(), c.e);
                break;
              case Rexp:
                neg = LimbsToomEvalPm2Rexp(xp.data(), xm.data(), q, a.data(), k, hn, tp.data(), c.e);
                break;
            }
            // Expected: sum of a_i * w_i with w_i = 2^(e i) (or 2^(e (q - i))
            // for the reciprocal point) and the sign (-1)^i at the negative one.
            const uint32_t e = c.kind == Pm1 ? 0 : c.e;
            Mpz plus, minus, piece, term;
            for (int32_t i = 0; i <= q; i++) {
              LimbsToMpz(piece, a.data() + i * k, i == q ? hn : k);
              const uint32_t w = c.kind == Rexp ? e * uint32_t(q - i) : e * uint32_t(i);
              mpz_mul_2exp(term, piece, w);
              mpz_add(plus, plus, term);
              if (i % 2)
                mpz_sub(minus, minus, term);
              else
                mpz_add(minus, minus, term);
            }
            Mpz gotp, gotm;
            LimbsToMpz(gotp, xp.data(), k + 1);
            LimbsToMpz(gotm, xm.data(), k + 1);
            const int expectNeg = c.kind == Pm2 ? mpz_sgn(minus.z) <= 0 : mpz_sgn(minus.z) < 0;
            mpz_abs(minus.z, minus.z);
            ASSERT_EQ(mpz_cmp(gotp, plus), 0) << "q=" << q << " k=" << k << " hn=" << hn << " kind=" << c.kind << " e=" << c.e;
            ASSERT_EQ(mpz_cmp(gotm, minus), 0) << "q=" << q << " k=" << k << " hn=" << hn << " kind=" << c.kind << " e=" << c.e;
            ASSERT_EQ(neg, expectNeg) << "q=" << q << " k=" << k << " hn=" << hn << " kind=" << c.kind << " shape=" << shape;
          }
        }
      }
    }
  }
}
