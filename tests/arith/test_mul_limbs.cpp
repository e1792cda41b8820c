// Limb products and squares against GMP across every algorithm threshold,
// with canaries past the product area and past the work-area bound, inputs
// checked unchanged and a == b aliasing.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "arith/limbs_mul.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

constexpr uint64_t Canary = 0xC0FFEE0DDF00D5A5ULL;
constexpr int32_t CanaryLimbs = 4;

enum class Operand { Random, AllOnes, PowerOfB };

void Fill(TestRandom& rng, std::vector<uint64_t>& v, int32_t n, Operand kind) {
  v.assign(n, 0);
  switch (kind) {
    case Operand::Random: rng.Limbs(v.data(), n, LimbShape::Random); break;
    case Operand::AllOnes: std::fill(v.begin(), v.end(), ~0ULL); break;
    case Operand::PowerOfB: v[n - 1] = 1; break;  // B^(n-1)
  }
}

// Work-area limbs that a size may use: 2n + 530 (products) or 2n + 610
// (squares) up to the sizes handled by Toom-44 and Toom-4; above them the
// size the dispatch reports while it fits LimbScratch, else none of it (a
// heap block is used).
int32_t ScratchBound(int32_t n, bool square) {
  if (n < (square ? SqrToom6Threshold : MulToom6hThreshold))
    return 2 * n + (square ? SqrScratchExtra : MulScratchExtra);
  int32_t need = square ? LimbsSqrScratchSize(n) : LimbsMulScratchSize(n);
  return need > LimbScratchSize ? 0 : std::max(need, 2 * n + (square ? SqrScratchExtra : MulScratchExtra));
}

void CheckOne(int32_t n, const std::vector<uint64_t>& a, const std::vector<uint64_t>& b, bool square, bool alias) {
  std::vector<uint64_t> dst(2 * n + CanaryLimbs, Canary);
  std::vector<uint64_t> a0 = a, b0 = b;
  int32_t bound = ScratchBound(n, square);
  std::fill(LimbScratch + std::min(bound, LimbScratchSize), LimbScratch + LimbScratchSize, Canary);

  if (square)
    LimbsSqr(dst.data(), a.data(), n);
  else
    LimbsMulN(dst.data(), a.data(), alias ? a.data() : b.data(), n);

  Mpz za, zb, want, got;
  LimbsToMpz(za, a.data(), n);
  LimbsToMpz(zb, (square || alias) ? a.data() : b.data(), n);
  mpz_mul(want, za, zb);
  LimbsToMpz(got, dst.data(), 2 * n);
  ASSERT_EQ(mpz_cmp(want, got), 0) << "n=" << n << (square ? " square" : alias ? " a==b" : " product");
  for (int32_t i = 0; i < CanaryLimbs; i++) ASSERT_EQ(dst[2 * n + i], Canary) << "dst overrun, n=" << n;
  ASSERT_EQ(a, a0) << "input a changed, n=" << n;
  ASSERT_EQ(b, b0) << "input b changed, n=" << n;
  for (int32_t i = std::min(bound, LimbScratchSize); i < LimbScratchSize; i++)
    ASSERT_EQ(LimbScratch[i], Canary) << "work area past its bound written, n=" << n << " limb " << i;
}

void CheckSize(TestRandom& rng, int32_t n) {
  std::vector<uint64_t> a, b;
  for (Operand ka : {Operand::Random, Operand::AllOnes, Operand::PowerOfB}) {
    Fill(rng, a, n, ka);
    Fill(rng, b, n, ka == Operand::PowerOfB ? Operand::Random : ka);
    CheckOne(n, a, b, false, false);
    CheckOne(n, a, b, true, false);
    if (ka == Operand::Random) CheckOne(n, a, b, false, true);
  }
  // One all-ones operand against a random one, and the reverse.
  Fill(rng, a, n, Operand::AllOnes);
  Fill(rng, b, n, Operand::Random);
  CheckOne(n, a, b, false, false);
  CheckOne(n, b, a, false, false);
}

std::vector<int32_t> SampledLargeSizes() {
  std::vector<int32_t> sizes = {601, 640, 700, 777, 833, 960, 1023, 1024, 1025, 1331, 1500, 1664, 2047,
                                2048, 2595, 3000, 3791, 3792, 3831, 3832, 4000};
  return sizes;
}

}  // namespace

TEST(LimbsMul, EverySizeTo600AgainstGmp) {
  TestRandom rng(601);
  for (int32_t n = 1; n <= 600; n++) {
    CheckSize(rng, n);
    if (HasFatalFailure()) return;
  }
}

TEST(LimbsMul, SampledSizesTo4000AgainstGmp) {
  TestRandom rng(4000);
  for (int32_t n : SampledLargeSizes()) {
    CheckSize(rng, n);
    if (HasFatalFailure()) return;
  }
}

// The Toom-22 sign of |a0 - a1| |b0 - b1|: one factor negative, both, none,
// and a zero difference, on even and odd sizes.
TEST(LimbsMul, Toom22DifferenceSigns) {
  TestRandom rng(22);
  for (int32_t n : {28, 29, 40, 41, 80, 81}) {
    int32_t k = n - n / 2;
    for (int pattern = 0; pattern < 4; pattern++) {
      std::vector<uint64_t> a(n), b(n);
      rng.Limbs(a.data(), n, LimbShape::Random);
      rng.Limbs(b.data(), n, LimbShape::Random);
      // Order the halves by their top limbs: pattern bit 0 makes a0 < a1,
      // bit 1 makes b0 < b1 (the high half gets a larger top limb).
      a[k - 1] = (pattern & 1) ? 1 : ~0ULL;
      a[n - 1] = (pattern & 1) ? ~0ULL : 1;
      b[k - 1] = (pattern & 2) ? 1 : ~0ULL;
      b[n - 1] = (pattern & 2) ? ~0ULL : 1;
      if (n % 2 == 1) {
        // s = k - 1: the top limb of the low half decides first.
        a[k - 1] = (pattern & 1) ? 0 : a[k - 1];
        b[k - 1] = (pattern & 2) ? 0 : b[k - 1];
      }
      CheckOne(n, a, b, false, false);
    }
    std::vector<uint64_t> a(n), b(n);
    rng.Limbs(b.data(), n, LimbShape::Random);
    for (int32_t i = 0; i < n; i++) a[i] = (i < n - k) ? 7 : (i < k ? 0 : 7);  // equal halves when even
    CheckOne(n, a, b, false, false);
    if (HasFatalFailure()) return;
  }
}

TEST(LimbsMul, BasecaseUnbalancedShapes) {
  TestRandom rng(7);
  for (int32_t an : {1, 2, 3, 5, 17, 40}) {
    for (int32_t bn = 1; bn <= an; bn++) {
      std::vector<uint64_t> a(an), b(bn), dst(an + bn + CanaryLimbs, Canary);
      rng.Limbs(a.data(), an, LimbShape::Random);
      rng.Limbs(b.data(), bn, bn % 3 == 0 ? LimbShape::AllOnes : LimbShape::Random);
      LimbsMulBasecase(dst.data(), a.data(), b.data(), an, bn);
      Mpz za, zb, want, got;
      LimbsToMpz(za, a.data(), an);
      LimbsToMpz(zb, b.data(), bn);
      mpz_mul(want, za, zb);
      LimbsToMpz(got, dst.data(), an + bn);
      ASSERT_EQ(mpz_cmp(want, got), 0) << an << "x" << bn;
      for (int32_t i = 0; i < CanaryLimbs; i++) ASSERT_EQ(dst[an + bn + i], Canary);
    }
  }
}
