// Limb-vector primitives against GMP, over lengths 0..40 and a few long
// vectors, with random, all-ones, zero and sparse limbs.
#include <gtest/gtest.h>

#include <vector>

#include "arith/limbs.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

using Vec = std::vector<uint64_t>;

// Converts n limbs (index 0 least significant) to an Mpz.
Mpz M(const uint64_t* p, int32_t n) {
  Mpz r;
  LimbsToMpz(r.z, p, n);
  return r;
}
// A negative n means the whole vector.
Mpz M(const Vec& v, int32_t n = -1) { return M(v.data(), n < 0 ? (int32_t)v.size() : n); }

// v * 2^(64 k) + w
Mpz Shifted(mpz_srcptr v, unsigned long bits) {
  // Returns v * 2^bits; the tests use it to put a returned carry word at weight 2^(64n) above an
  // n-limb result.
  Mpz r;
  mpz_mul_2exp(r.z, v, bits);
  return r;
}

// x mod 2^bits, non-negative.
Mpz ModPow2(mpz_srcptr x, unsigned long bits) {
  // mpz_fdiv_r_2exp rounds toward minus infinity, so a negative value wraps to 2^bits plus the
  // value, which is what a borrowing limb subtraction leaves behind; for example, bits = 64 and x
  // = -1 give 2^64 - 1.
  Mpz r;
  mpz_fdiv_r_2exp(r.z, x, bits);
  return r;
}

// Compares two Mpz values and prints both in decimal on a mismatch.
#define EXPECT_MPZ_EQ(a, b) EXPECT_EQ(mpz_cmp((a).z, (b).z), 0) << (a).Dec() << " != " << (b).Dec()

const LimbShape kShapes[] = {LimbShape::Random, LimbShape::AllOnes, LimbShape::Zero, LimbShape::Sparse};

// Every length from `from` to 40, plus 63, 100 and 257, so that long loops are exercised too.
std::vector<int32_t> Lengths(int32_t from = 0) {
  std::vector<int32_t> v;
  for (int32_t n = from; n <= 40; ++n) v.push_back(n);
  v.push_back(63);
  v.push_back(100);
  v.push_back(257);
  return v;
}

// Calls f(n, a, b) for every length and every pair of shapes, plus extra
// random pairs.
template <class F>
void ForPairs(int32_t from, F f) {
  // A fixed seed makes failures reproducible.
  TestRandom rng(0xC0FFEE);
  for (int32_t n : Lengths(from)) {
    for (LimbShape sa : kShapes) {
      for (LimbShape sb : kShapes) {
        // Fresh a and b are drawn for each of the 16 shape pairs at every length.
        Vec a = rng.Limbs(n, sa), b = rng.Limbs(n, sb);
        f(n, a, b, rng);
      }
    }
  }
}

}  // namespace

TEST(Limbs, AddAndSubtractOverEqualLengths) {
  ForPairs(0, [](int32_t n, const Vec& a, const Vec& b, TestRandom& rng) {
    SCOPED_TRACE(n);
    const unsigned long bits = 64ul * n;
    Mpz A = M(a), Bv = M(b), sum, diff;
    mpz_add(sum.z, A.z, Bv.z);
    mpz_sub(diff.z, A.z, Bv.z);
    // A borrow is expected exactly when the true difference is negative.
    uint64_t diffBorrow = mpz_sgn(diff.z) < 0;
    Mpz diffMod = ModPow2(diff.z, bits);

    Vec p = a;
    uint64_t c = LimbsAddN(p.data(), b.data(), n);
    Mpz got = M(p);
    // The n-limb result plus carry * 2^(64n) must equal the exact sum.
    mpz_add(got.z, got.z, Shifted(M(&c, 1).z, bits).z);
    EXPECT_MPZ_EQ(got, sum);
    EXPECT_LE(c, 1u);

    // Carry-in values of 3 and 2 show that only the low bit of cin counts: the expected sum adds
    // cin & 1, and with n = 0 the carry out is cin & 1 (3 gives 1, 2 gives 0).
    for (uint64_t cin : {0UL, 1UL, 3UL, 2UL}) {
      p = a;
      c = LimbsAddNC(p.data(), b.data(), n, cin);
      Mpz expect;
      mpz_add_ui(expect.z, sum.z, cin & 1);
      Mpz g = M(p);
      mpz_add(g.z, g.z, Shifted(M(&c, 1).z, bits).z);
      EXPECT_MPZ_EQ(g, expect);
      if (n == 0) {
        EXPECT_EQ(c, cin & 1);
      }
    }

    Vec d(n);
    // Two calls into the same d must return the same carry, so the result cannot depend on what d
    // held before.
    EXPECT_EQ(LimbsAddN3(d.data(), a.data(), b.data(), n), c = LimbsAddN3(d.data(), a.data(), b.data(), n));
    Mpz g3 = M(d);
    mpz_add(g3.z, g3.z, Shifted(M(&c, 1).z, bits).z);
    EXPECT_MPZ_EQ(g3, sum);

    p = a;
    EXPECT_EQ(LimbsSubN(p.data(), b.data(), n), diffBorrow);
    EXPECT_MPZ_EQ(M(p), diffMod);
    EXPECT_EQ(LimbsSubN3(d.data(), a.data(), b.data(), n), diffBorrow);
    EXPECT_MPZ_EQ(M(d), diffMod);
    p = b;
    // The reversed form subtracts the vector in p from a and stores into p, so it gives the same
    // borrow and wrapped value as a - b.
    EXPECT_EQ(LimbsRSubN(p.data(), a.data(), n), diffBorrow);
    EXPECT_MPZ_EQ(M(p), diffMod);

    // In place with both operands the same vector.
    p = a;
    // With dst and both operands the same vector, the sum is 2a.
    c = LimbsAddN(p.data(), p.data(), n);
    Mpz twice;
    mpz_mul_2exp(twice.z, A.z, 1);
    Mpz g2 = M(p);
    mpz_add(g2.z, g2.z, Shifted(M(&c, 1).z, bits).z);
    EXPECT_MPZ_EQ(g2, twice);
    (void)rng;
  });
}

TEST(Limbs, AddAndSubtractOverUnequalLengths) {
  TestRandom rng(7);
  for (int32_t an : Lengths(0)) {
    for (int32_t bn : {0, 1, an / 2, an - 1, an}) {
      // Skips the bn = -1 that an - 1 produces when an = 0.
      if (bn < 0 || bn > an) continue;
      for (LimbShape sa : kShapes) {
        Vec a = rng.Limbs(an, sa), b = rng.Limbs(bn, rng.AnyShape());
        Mpz A = M(a), Bv = M(b), sum, diff;
        mpz_add(sum.z, A.z, Bv.z);
        mpz_sub(diff.z, A.z, Bv.z);
        const unsigned long bits = 64ul * an;
        Vec d(an);
        uint64_t c = LimbsAdd(d.data(), a.data(), an, b.data(), bn);
        Mpz g = M(d);
        mpz_add(g.z, g.z, Shifted(M(&c, 1).z, bits).z);
        EXPECT_MPZ_EQ(g, sum);
        Vec p = a;
        // The destination may be a itself, and the result must match the separate-destination
        // result.
        c = LimbsAdd(p.data(), p.data(), an, b.data(), bn);
        EXPECT_EQ(p, d) << "dst may equal a";
        p = a;
        // Subtracts the shorter b from a in place, with the borrow as the return value.
        uint64_t br = LimbsSub(p.data(), b.data(), an, bn);
        EXPECT_EQ(br, (uint64_t)(mpz_sgn(diff.z) < 0));
        EXPECT_MPZ_EQ(M(p), ModPow2(diff.z, bits));
      }
    }
  }
}

TEST(Limbs, AddAndSubtractAWord) {
  TestRandom rng(8);
  for (int32_t n : Lengths(0)) {
    for (LimbShape s : kShapes) {
      for (uint64_t w : {0UL, 1UL, ~0UL, rng.Word()}) {
        Vec a = rng.Limbs(n, s);
        const unsigned long bits = 64ul * n;
        Mpz A = M(a), sum, diff;
        mpz_add_ui(sum.z, A.z, w);
        mpz_sub_ui(diff.z, A.z, w);
        Vec p = a;
        uint64_t c = LimbsAdd1(p.data(), n, w);
        // With no limbs there is nothing to add to, so the whole word comes back as the carry; the
        // same holds for the borrow below.
        if (n == 0) {
          EXPECT_EQ(c, w);
        } else {
          EXPECT_LE(c, 1u);
          Mpz g = M(p);
          mpz_add(g.z, g.z, Shifted(M(&c, 1).z, bits).z);
          EXPECT_MPZ_EQ(g, sum);
        }
        Vec d(n);
        // The copying variant must match the in-place result and carry.
        EXPECT_EQ(LimbsCopyAdd1(d.data(), a.data(), n, w), c);
        EXPECT_EQ(d, p);
        p = a;
        uint64_t b = LimbsSub1(p.data(), n, w);
        if (n == 0) {
          EXPECT_EQ(b, w);
        } else {
          EXPECT_EQ(b, (uint64_t)(mpz_sgn(diff.z) < 0));
          EXPECT_MPZ_EQ(M(p), ModPow2(diff.z, bits));
        }
      }
    }
  }
}

// These routines take no length: they propagate until the carry or borrow is absorbed, so the
// caller must make sure some limb absorbs it; here a run of all-ones limbs ends in a 5 that
// becomes 6 and then 5 again.
TEST(Limbs, IncrAndDecrPropagateWithoutBound) {
  for (int32_t run : {0, 1, 5, 37}) {
    Vec p(run + 2, ~0UL);
    p[run + 1] = 5;
    LimbsIncr(p.data(), 1);
    for (int32_t i = 0; i <= run; ++i) EXPECT_EQ(p[i], 0u);
    EXPECT_EQ(p[run + 1], 6u);
    LimbsDecr(p.data(), 1);
    for (int32_t i = 0; i <= run; ++i) EXPECT_EQ(p[i], ~0UL);
    EXPECT_EQ(p[run + 1], 5u);
  }
  Vec q = {10, 3};
  LimbsIncr(q.data(), 7);
  EXPECT_EQ(q, (Vec{17, 3}));
  // {17, 3} minus 20 wraps the low limb to 2^64 - 3 and takes 1 from the high limb.
  LimbsDecr(q.data(), 20);
  EXPECT_EQ(q, (Vec{~0UL - 2, 2}));
}

TEST(Limbs, AddAndSubtractShiftedVectors) {
  ForPairs(0, [](int32_t n, const Vec& a, const Vec& b, TestRandom& rng) {
    SCOPED_TRACE(n);
    const unsigned long bits = 64ul * n;
    Mpz A = M(a), Bv = M(b);
    for (uint32_t s : {1u, 2u, 31u, 63u, (uint32_t)(1 + rng.Below(63))}) {
      Mpz expect = Shifted(Bv.z, s);
      mpz_add(expect.z, expect.z, A.z);
      Vec d(n);
      // r holds the bits of b shifted out above 64n together with the carry of the addition.
      uint64_t r = LimbsAddLshN(d.data(), a.data(), b.data(), n, s);
      Mpz g = M(d);
      mpz_add(g.z, g.z, Shifted(M(&r, 1).z, bits).z);
      EXPECT_MPZ_EQ(g, expect);
      Vec p = a;
      EXPECT_EQ(LimbsAddLshN(p.data(), p.data(), b.data(), n, s), r);
      EXPECT_EQ(p, d);
    }
    if (n == 0) return;
    struct {
      int shift;
      uint64_t (*fn)(PQWord, const uint64_t*, const uint64_t*, int32_t);
    } adds[] = {{1, LimbsAddLsh1N}, {2, LimbsAddLsh2N}};
    for (auto& op : adds) {
      Mpz expect = Shifted(Bv.z, op.shift);
      mpz_add(expect.z, expect.z, A.z);
      Vec d(n);
      uint64_t r = op.fn(d.data(), a.data(), b.data(), n);
      EXPECT_LE(r, (uint64_t)(1 << op.shift));
      Mpz g = M(d);
      mpz_add(g.z, g.z, Shifted(M(&r, 1).z, bits).z);
      EXPECT_MPZ_EQ(g, expect);
      Vec pa = a, pb = b;
      // The destination may alias either operand.
      EXPECT_EQ(op.fn(pa.data(), pa.data(), b.data(), n), r);
      EXPECT_EQ(op.fn(pb.data(), a.data(), pb.data(), n), r);
      EXPECT_EQ(pa, d);
      EXPECT_EQ(pb, d);
    }
    // a - 2b = dst - r * B^n
    Mpz expect = Shifted(Bv.z, 1);
    mpz_sub(expect.z, A.z, expect.z);
    Vec d(n);
    uint64_t r = LimbsSubLsh1N(d.data(), a.data(), b.data(), n);
    EXPECT_LE(r, 2u);
    Mpz g = M(d);
    mpz_sub(g.z, g.z, Shifted(M(&r, 1).z, bits).z);
    EXPECT_MPZ_EQ(g, expect);
    Vec pa = a;
    EXPECT_EQ(LimbsSubLsh1N(pa.data(), pa.data(), b.data(), n), r);
    EXPECT_EQ(pa, d);
  });
}

TEST(Limbs, AddLshWithoutLimbsReadsNothing) {
  // n = 0: the result is the carry alone, b is never read.
  uint64_t dst = 0;
  EXPECT_EQ(LimbsAddLshN(&dst, nullptr, nullptr, 0, 5), 0u);
}

// Declared ahead so that the test can run the same case body under both settings of the multiply
// flag.
void MultiplyByAWordCases();

TEST(Limbs, MultiplyByAWord) {
  // Both product loops: with mulx/adcx/adox (where the processor has them)
  // and without.
  const bool hasMulxAdx = CPUHasMulxAdx;
  for (bool useMulxAdx : {false, true}) {
    if (useMulxAdx && !hasMulxAdx) continue;
    CPUHasMulxAdx = useMulxAdx;
    MultiplyByAWordCases();
  }
  CPUHasMulxAdx = hasMulxAdx;
}

void MultiplyByAWordCases() {
  ForPairs(0, [](int32_t n, const Vec& a, const Vec& b, TestRandom& rng) {
    SCOPED_TRACE(n);
    const unsigned long bits = 64ul * n;
    Mpz A = M(a), Bv = M(b);
    for (uint64_t w : {0UL, 1UL, ~0UL, rng.Word()}) {
      Mpz prod;
      mpz_mul(prod.z, Bv.z, M(&w, 1).z);
      Vec d(n);
      // Writes n limbs of b * w and returns the high word at weight 2^(64n).
      uint64_t c = LimbsMul1(d.data(), b.data(), n, w);
      Mpz g = M(d);
      mpz_add(g.z, g.z, Shifted(M(&c, 1).z, bits).z);
      EXPECT_MPZ_EQ(g, prod);
      Vec p = b;
      EXPECT_EQ(LimbsMul1InPlace(p.data(), n, w), c);
      EXPECT_EQ(p, d);
      if (n >= 1) {
        // Destination one limb below the source.
        Vec buf(n + 1);
        for (int32_t i = 0; i < n; ++i) buf[i + 1] = b[i];
        EXPECT_EQ(LimbsMul1(buf.data(), buf.data() + 1, n, w), c);
        EXPECT_EQ(Vec(buf.begin(), buf.begin() + n), d);

        Mpz expect;
        mpz_add(expect.z, A.z, prod.z);
        p = a;
        // a += b * w returns a carry word; the subtracting form returns a borrow word, so result -
        // borrow * 2^(64n) must equal a - b * w.
        c = LimbsAddMul1(p.data(), b.data(), n, w);
        g = M(p);
        mpz_add(g.z, g.z, Shifted(M(&c, 1).z, bits).z);
        EXPECT_MPZ_EQ(g, expect);

        mpz_sub(expect.z, A.z, prod.z);
        p = a;
        c = LimbsSubMul1(p.data(), b.data(), n, w);
        g = M(p);
        mpz_sub(g.z, g.z, Shifted(M(&c, 1).z, bits).z);
        EXPECT_MPZ_EQ(g, expect);
      }
      if (n >= 2) {
        // A two-word multiplier: n + 1 limbs are written, and the returned top limb sits at weight
        // 2^(64(n+1)).
        uint64_t v[2] = {w, rng.Word()};
        Mpz prod2;
        mpz_mul(prod2.z, Bv.z, M(v, 2).z);
        Vec d2(n + 1);
        uint64_t top = LimbsMul2(d2.data(), b.data(), n, v);
        Mpz g2 = M(d2);
        mpz_add(g2.z, g2.z, Shifted(M(&top, 1).z, bits + 64).z);
        EXPECT_MPZ_EQ(g2, prod2);
      }
    }
  });
}

TEST(Limbs, Shifts) {
  for (bool fast : {false, true}) {
    // Forcing the flag runs both shift paths; it is reset to false afterwards.
    CPUFastSSE2 = fast;
    TestRandom rng(9);
    for (int32_t n : Lengths(1)) {
      for (LimbShape sh : kShapes) {
        Vec a = rng.Limbs(n, sh);
        Mpz A = M(a);
        const unsigned long bits = 64ul * n;
        Vec d(n);
        uint64_t r = LimbsShl1(d.data(), a.data(), n);
        Mpz g = M(d);
        mpz_add(g.z, g.z, Shifted(M(&r, 1).z, bits).z);
        EXPECT_MPZ_EQ(g, Shifted(A.z, 1));
        Vec p = a;
        EXPECT_EQ(LimbsShl1InPlace(p.data(), n), r);
        EXPECT_EQ(p, d);

        for (uint32_t s : {1u, 2u, 3u, 32u, 63u, (uint32_t)(2 + rng.Below(62))}) {
          // LimbsShl is called only for s >= 2; a shift by 1 goes through LimbsShl1.
          if (s >= 2) {
            r = LimbsShl(d.data(), a.data(), n, s);
            g = M(d);
            mpz_add(g.z, g.z, Shifted(M(&r, 1).z, bits).z);
            EXPECT_MPZ_EQ(g, Shifted(A.z, s));
            // Overlapping, destination above the source.
            for (int32_t k : {0, 1, 3}) {
              Vec buf(n + k);
              for (int32_t i = 0; i < n; ++i) buf[i] = a[i];
              EXPECT_EQ(LimbsShl(buf.data() + k, buf.data(), n, s), r);
              EXPECT_EQ(Vec(buf.begin() + k, buf.end()), d);
            }
          }
          // The bits shifted out come back in the top s bits of r: r >> (64 - s) must equal A mod
          // 2^s, and the low 64 - s bits of r must be zero.
          r = LimbsShr(d.data(), a.data(), n, s);
          Mpz q, lowBits;
          mpz_fdiv_q_2exp(q.z, A.z, s);
          EXPECT_MPZ_EQ(M(d), q);
          mpz_fdiv_r_2exp(lowBits.z, A.z, s);
          Mpz out = M(&r, 1);
          mpz_fdiv_q_2exp(out.z, out.z, 64 - s);
          EXPECT_MPZ_EQ(out, lowBits);
          EXPECT_EQ(r & ((1UL << (64 - s)) - 1), 0u);
          for (int32_t k : {0, 1, 3}) {
            Vec buf(n + k);
            // Here the destination lies below an overlapping source.
            for (int32_t i = 0; i < n; ++i) buf[i + k] = a[i];
            EXPECT_EQ(LimbsShr(buf.data(), buf.data() + k, n, s), r);
            EXPECT_EQ(Vec(buf.begin(), buf.begin() + n), d);
          }
        }
      }
    }
  }
  CPUFastSSE2 = false;
  // One limb: the top s bits come back in the low bits of the result.
  uint64_t x = 0xF00000000000000FUL;
  EXPECT_EQ(LimbsShl(&x, &x, 1, 4), 0xFu);
  EXPECT_EQ(x, 0xF0UL);
  x = 0xF00000000000000FUL;
  EXPECT_EQ(LimbsShr(&x, &x, 1, 4), 0xF000000000000000UL);
  EXPECT_EQ(x, 0x0F00000000000000UL);
}

TEST(Limbs, HalvedSumAndDifference) {
  // Starts at length 1.
  ForPairs(1, [](int32_t n, const Vec& a, const Vec& b, TestRandom&) {
    SCOPED_TRACE(n);
    const unsigned long bits = 64ul * n;
    Mpz A = M(a), Bv = M(b), sum, diff;
    mpz_add(sum.z, A.z, Bv.z);
    mpz_sub(diff.z, A.z, Bv.z);
    // The difference is taken modulo 2^(64n + 1), so a negative a - b keeps its borrow as the top
    // bit, which halving moves into the top result bit; for n = 1, a = 1 and b = 3 the difference
    // -2 becomes 2^65 - 2, the half is 2^64 - 1 and the low bit is 0, as the final check expects.
    diff = ModPow2(diff.z, bits + 1);
    struct {
      uint64_t (*fn)(PQWord, const uint64_t*, const uint64_t*, int32_t);
      Mpz* fUL;
    } ops[] = {{LimbsRsh1AddN, &sum}, {LimbsRsh1SubN, &diff}};
    for (auto& op : ops) {
      Vec d(n);
      uint64_t low = op.fn(d.data(), a.data(), b.data(), n);
      Mpz half;
      mpz_fdiv_q_2exp(half.z, op.fUL->z, 1);
      EXPECT_MPZ_EQ(M(d), half);
      // The return value is the bit shifted out of the full sum or difference.
      EXPECT_EQ(low, mpz_tstbit(op.fUL->z, 0));
      Vec pa = a, pb = b;
      EXPECT_EQ(op.fn(pa.data(), pa.data(), b.data(), n), low);
      EXPECT_EQ(op.fn(pb.data(), a.data(), pb.data(), n), low);
      EXPECT_EQ(pa, d);
      EXPECT_EQ(pb, d);
    }
  });
  uint64_t a = 1, b = 3, d = 0;
  EXPECT_EQ(LimbsRsh1SubN(&d, &a, &b, 1), 0u);
  EXPECT_EQ(d, ~0UL);
}

TEST(Limbs, CompareAndScan) {
  ForPairs(0, [](int32_t n, const Vec& a, const Vec& b, TestRandom&) {
    int c = mpz_cmp(M(a).z, M(b).z);
    EXPECT_EQ(LimbsCmp(a.data(), b.data(), n), (c > 0) - (c < 0));
    EXPECT_EQ(LimbsCmp(a.data(), a.data(), n), 0);
    Mpz A = M(a);
    // Expects the index of the lowest set bit, or -1 for a zero or empty vector.
    int32_t expect = mpz_sgn(A.z) == 0 ? -1 : (int32_t)mpz_scan1(A.z, 0);
    EXPECT_EQ(LimbsScan1(a.data(), n), expect);
  });
  Vec z(70, 0);
  z[69] = 1UL << 17;
  // Bit 17 of limb 69 is bit 69 * 64 + 17 = 4433; with only 69 limbs that bit is outside the
  // range, so the result is -1.
  EXPECT_EQ(LimbsScan1(z.data(), 70), 69 * 64 + 17);
  EXPECT_EQ(LimbsScan1(z.data(), 69), -1);
}

TEST(Limbs, CopyFillAndBitwise) {
  for (bool fast : {false, true}) {
    CPUFastSSE2 = fast;
    TestRandom rng(10);
    for (int32_t n : Lengths(0)) {
      Vec a = rng.Limbs(n, LimbShape::Random), b = rng.Limbs(n, LimbShape::Sparse);
      Vec d(n);
      LimbsCopy(d.data(), a.data(), n);
      EXPECT_EQ(d, a);
      for (int32_t k : {1, 2, 5}) {
        Vec buf(n + k);
        for (int32_t i = 0; i < n; ++i) buf[i + k] = a[i];
        LimbsCopy(buf.data(), buf.data() + k, n);
        EXPECT_EQ(Vec(buf.begin(), buf.begin() + n), a) << "copy down onto a lower address";
        Vec up(n + k);
        for (int32_t i = 0; i < n; ++i) up[i] = a[i];
        LimbsCopyDown(up.data() + k, up.data(), n);
        EXPECT_EQ(Vec(up.begin() + k, up.end()), a) << "copy onto a higher address";
      }
      LimbsFill(d.data(), n, 0x5A5AUL);
      EXPECT_EQ(d, Vec(n, 0x5A5AUL));
      Vec o = a, x = a;
      LimbsOr(o.data(), b.data(), n);
      LimbsXor(x.data(), b.data(), n);
      for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(o[i], a[i] | b[i]);
        EXPECT_EQ(x[i], a[i] ^ b[i]);
      }
    }
  }
  CPUFastSSE2 = false;
}

TEST(Limbs, DivideByAWord) {
  TestRandom rng(11);
  for (int32_t n : Lengths(0)) {
    for (LimbShape sh : kShapes) {
      for (uint64_t d : {1UL, 3UL, 10UL, ~0UL, 1UL << 63, (1UL << 63) + 1, rng.Word() >> rng.Below(64),
                         rng.Word() | (1UL << 63)}) {
        // A random word shifted right can be 0, so it is replaced by 7 to keep the divisor
        // nonzero.
        if (d == 0) d = 7;
        Vec a = rng.Limbs(n, sh);
        Mpz A = M(a), q, r;
        mpz_fdiv_qr(q.z, r.z, A.z, M(&d, 1).z);
        Vec p = a;
        // The quotient replaces p and the remainder is returned; with n = 0 the remainder is
        // expected to be 0.
        uint64_t rem = LimbsDivRem1(p.data(), n, d);
        EXPECT_MPZ_EQ(M(p), q);
        EXPECT_EQ(rem, n == 0 ? 0 : mpz_get_ui(r.z));
      }
    }
  }
  uint64_t one = 5;
  // 5 / 9 leaves a quotient of 0 and a remainder of 5.
  EXPECT_EQ(LimbsDivRem1(&one, 1, 9), 5u);
  EXPECT_EQ(one, 0u);
}

TEST(Limbs, ExactDivision) {
  TestRandom rng(12);
  for (int32_t n : Lengths(1)) {
    for (LimbShape sh : kShapes) {
      // d is odd so that it has an inverse modulo 2^64; about one time in three it is 3.
      uint64_t d = rng.Word() | 1;
      if (rng.Below(3) == 0) d = 3;
      uint64_t dinv = d;  // Newton: inverse modulo 2^64
      // Starting from d, which is already right to 3 bits for odd d because d*d = 1 mod 8, each
      // step doubles the correct bits, so six steps give 192 >= 64.
      for (int i = 0; i < 6; ++i) dinv *= 2 - d * dinv;
      ASSERT_EQ(d * dinv, 1u);
      // p := q * d truncated to n limbs (an exact multiple of d modulo B^n
      // is what the routines divide; build a true multiple that fits).
      Vec q = rng.Limbs(n, sh);
      q[n - 1] >>= 2;
      Mpz Q = M(q), P;
      mpz_mul(P.z, Q.z, M(&d, 1).z);
      mpz_fdiv_q_2exp(P.z, P.z, 0);
      Mpz fit;
      // fit = floor(2^(64n) / d); reducing Q below fit makes Q * d fit in n limbs.
      mpz_fdiv_q(fit.z, Shifted(Mpz(1L).z, 64ul * n).z, M(&d, 1).z);
      if (mpz_cmp(Q.z, fit.z) >= 0) mpz_fdiv_r(Q.z, Q.z, fit.z);
      mpz_mul(P.z, Q.z, M(&d, 1).z);
      Vec p(n);
      LimbsFromMpz(p.data(), n, P.z);
      Vec w = p;
      LimbsDivExact1(w.data(), n, d, dinv);
      EXPECT_MPZ_EQ(M(w), Q);
      Mpz P3;
      mpz_mul_ui(P3.z, Q.z, 3);
      // Division by 3 is tested only when 3Q fits in n limbs.
      if (mpz_sizeinbase(P3.z, 2) <= 64ul * n) {
        LimbsFromMpz(w.data(), n, P3.z);
        LimbsDivExactBy3(w.data(), n);
        EXPECT_MPZ_EQ(M(w), Q);
      }
      for (uint32_t s : {0u, 1u, 17u, 63u}) {
        // src = P * 2^s + junk below 2^s, inside n limbs.
        Mpz S = Shifted(P.z, s);
        if (mpz_sizeinbase(S.z, 2) > 64ul * n) continue;
        // The random bits below 2^s must be ignored by the shifted division.
        mpz_add_ui(S.z, S.z, s == 0 ? 0 : rng.Word() & ((1UL << s) - 1));
        Vec src(n), dst(n);
        LimbsFromMpz(src.data(), n, S.z);
        LimbsDivExact1Shift(dst.data(), src.data(), n, s, d, dinv);
        EXPECT_MPZ_EQ(M(dst), Q);
        // The same call in place must give the same quotient.
        LimbsDivExact1Shift(src.data(), src.data(), n, s, d, dinv);
        EXPECT_EQ(src, dst);
      }
    }
  }
}

TEST(Limbs, ModThree) {
  TestRandom rng(13);
  for (int32_t n : Lengths(0)) {
    for (LimbShape sh : kShapes) {
      Vec a = rng.Limbs(n, sh);
      // Checked against GMP's remainder by 3, including zero length.
      EXPECT_EQ(LimbsMod3(a.data(), n), mpz_fdiv_ui(M(a).z, 3));
    }
  }
}

TEST(Limbs, WordJacobi) {
  struct {
    uint64_t a, b;
    int32_t j;
  } cases[] = {{5, 1, 0}, {0, 1, 0}, {0, 7, 0}, {2, 7, 1}, {2, 3, -1}, {6, 9, 0}, {1, 9, 1}, {~0UL, 3, 0}};
  for (auto& c : cases) EXPECT_EQ(WordJacobi(c.a, c.b), c.j) << c.a << "/" << c.b;
  TestRandom rng(14);
  for (int i = 0; i < 20000; ++i) {
    // An odd b of random bit length.
    uint64_t b = (rng.Word() >> rng.Below(64)) | 1;
    uint64_t a = i % 3 == 0 ? rng.Word() : rng.Word() >> rng.Below(64);
    // As in the table, b = 1 is expected to give 0 rather than GMP's 1.
    int expect = b == 1 ? 0 : mpz_jacobi(M(&a, 1).z, M(&b, 1).z);
    ASSERT_EQ(WordJacobi(a, b), expect) << a << "/" << b;
  }
}
