// Products and squares of integer polynomials modulo m side by side with a
// GMP product by Kronecker substitution (pack the coefficients into one
// integer, mpz_mul, unpack and reduce modulo m), in one run: degrees 10 to
// 5,000 and coefficients of 64 to 8,000 bits. For each shape it prints the
// method the dispatcher chose, the time per call of both and the ratio
// ours/GMP. Each figure is the best of several rounds, the rounds of the two
// interleaved.
//
//   build/bench/bench_zpoly_mul [rounds] [maxdegree]
#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "arith/bigint_div.h"
#include "arith/bigint_mul.h"
#include "classpoly/zpoly.h"
#include "bench/bench_timing.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

using Result = kz::bench::TCompare;

// Microseconds per call of both.
Result Compare(const std::function<void()>& ours, const std::function<void()>& gmp, int rounds) {
  Result r = kz::bench::Compare(ours, gmp, rounds);
  return {r.ours / 1000, r.gmp / 1000};
}

// Kronecker substitution: coefficients in [0, m) packed into limb slots
// wide enough for every product coefficient, one mpz_mul, and each slot of
// the product read in place and reduced modulo m.
struct Kronecker {
  std::vector<mp_limb_t> a, b, p;
  size_t na, nb, w;  // coefficient counts and limbs per slot
  mpz_t m, r;
  std::vector<mpz_t> out;
  Kronecker(const std::vector<TBigInt*>& ca, const std::vector<TBigInt*>& cb, PBigInt mm)
      : na(ca.size()), nb(cb.size()) {
    mpz_inits(m, r, nullptr);
    BigIntToMpz(m, mm);
    size_t bits = 2 * mpz_sizeinbase(m, 2) + 64 - __builtin_clzll(std::min(na, nb)) + 1;
    w = (bits + 63) / 64;
    auto pack = [&](std::vector<mp_limb_t>& v, const std::vector<TBigInt*>& c) {
      v.assign(c.size() * w, 0);
      for (size_t i = 0; i < c.size(); i++)
        std::copy(c[i]->Limbs, c[i]->Limbs + c[i]->Count, v.begin() + i * w);
    };
    pack(a, ca);
    pack(b, cb);
    p.assign((na + nb) * w, 0);
    out = std::vector<mpz_t>(na + nb - 1);
    for (auto& x : out) mpz_init(x);
  }
  ~Kronecker() {
    for (auto& x : out) mpz_clear(x);
    mpz_clears(m, r, nullptr);
  }
  void Run(bool square) {
    size_t la = na * w, lb = nb * w;
    if (square)
      mpn_sqr(p.data(), a.data(), la);
    else
      mpn_mul(p.data(), a.data(), la, b.data(), lb);
    size_t n = square ? 2 * na - 1 : na + nb - 1;
    for (size_t i = 0; i < n; i++) {
      mpz_t slot;
      mpz_roinit_n(slot, p.data() + i * w, static_cast<mp_size_t>(w));
      mpz_mod(out[i], slot, m);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  int maxdeg = argc > 2 ? std::atoi(argv[2]) : 5000;
  TestRandom rng(2024);
  std::printf("%6s %6s %5s %-9s %12s %12s %8s\n", "degree", "bits", "kind", "method", "ours us",
              "gmp us", "ratio");
  for (int32_t d : {10, 30, 100, 300, 1000, 5000}) {
    if (d > maxdeg) break;
    for (int32_t bits : {64, 256, 1000, 8000}) {
      if (static_cast<int64_t>(d) * bits > 5000LL * 2000) continue;  // keep the run short
      TestBigInt m;
      rng.BigIntBits(m, bits, true);
      PZPoly A0, B0, W;
      ZPolyNew(A0);
      ZPolyNew(B0);
      ZPolyNew(W);
      ZPolyReserve(A0, d);
      ZPolyReserve(B0, d);
      for (int32_t i = 0; i <= d; i++) {
        rng.BigIntBits(A0->Coefs[i], bits);
        rng.BigIntBits(B0->Coefs[i], bits);
        BigIntMod(A0->Coefs[i], m);
        BigIntMod(B0->Coefs[i], m);
      }
      BigIntSetOne(A0->Coefs[d]);
      BigIntSetOne(B0->Coefs[d]);
      A0->Degree = B0->Degree = d;
      std::vector<TBigInt*> ca(A0->Coefs, A0->Coefs + d + 1), cb(B0->Coefs, B0->Coefs + d + 1);
      Kronecker k(ca, cb, m);
      static const char* names[] = {"school", "karatsuba", "transform"};
      for (bool square : {false, true}) {
        int32_t method =
            square ? ZPolySqrMethod(m->Count, d) : ZPolyMulMethod(m->Count, d, d);
        Result r = Compare(
            [&] {
              ZPolyAssign(W, A0);
              if (square)
                ZPolySqrMod(W, m);
              else
                ZPolyMulMod(W, B0, m);
            },
            [&] { k.Run(square); }, rounds);
        std::printf("%6d %6d %5s %-9s %12.1f %12.1f %8.2f\n", d, bits, square ? "sqr" : "mul",
                    names[method], r.ours, r.gmp, r.ours / r.gmp);
        std::fflush(stdout);
      }
      ZPolyFree(A0);
      ZPolyFree(B0);
      ZPolyFree(W);
    }
  }
  return 0;
}
