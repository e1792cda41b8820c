// Products and squares of integer polynomials modulo m side by side with a
// GMP product by Kronecker substitution (pack the coefficients into one
// integer, mpz_mul, unpack and reduce modulo m) and with PARI/GP's product
// of polynomials over Z/mZ, in one run: degrees 10 to 5,000 and
// coefficients of 64 to 8,000 bits. For each shape it prints the method the
// dispatcher chose (with the number of coefficients per transform point),
// the time per call of ours, GMP and PARI and the ratios ours/GMP and
// ours/PARI. Each figure is the best of several rounds, the rounds of ours
// and GMP interleaved; PARI runs the same shapes (its own random
// coefficients) in one gp process, the mean of repeated calls.
//
// The small-modulus crossover (ZPolySmallModulusTransformDegree) and the
// packing model (ZPolyButterflyCost) were measured with these shapes and the
// "cross" mode, which times the three methods themselves:
//
//   build/bench/bench_zpoly_mul [rounds] [maxdegree]
//   build/bench/bench_zpoly_mul cross
#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "arith/bigint_addsub.h"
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

const int32_t Degrees[] = {10, 30, 100, 300, 1000, 2000, 5000};
const int32_t Bits[] = {64, 256, 1000, 8000};

bool Measured(int32_t d, int32_t bits) { return static_cast<int64_t>(d) * bits <= 5000LL * 2000; }

// PARI/GP's microseconds per product and per square for each shape, from
// one gp run; empty when gp is missing.
std::map<std::pair<int32_t, int32_t>, std::pair<double, double>> PariTimes(int maxdeg) {
  std::ostringstream g;
  g << "default(parisizemax, 2*10^9);\n";
  g << "T(f)=my(r=1,t);while(1,t=getabstime();for(i=1,r,f());t=getabstime()-t;"
       "if(t>=100,return(1000.*t/r));r*=4);\n";
  for (int32_t d : Degrees) {
    if (d > maxdeg) break;
    for (int32_t bits : Bits) {
      if (!Measured(d, bits)) continue;
      g << "m=nextprime(2^" << bits - 1 << ");a=Pol(vector(" << d + 1
        << ",i,random(m)))*Mod(1,m);b=Pol(vector(" << d + 1 << ",i,random(m)))*Mod(1,m);"
        << "print(" << d << ",\" \"," << bits << ",\" \",T(()->a*b),\" \",T(()->a^2));\n";
    }
  }
  std::string out;
  try {
    out = RunGp(g.str());
  } catch (...) {
  }
  std::map<std::pair<int32_t, int32_t>, std::pair<double, double>> r;
  std::istringstream in(out);
  int32_t d, bits;
  double mul, sqr;
  while (in >> d >> bits >> mul >> sqr) r[{d, bits}] = {mul, sqr};
  return r;
}

// The three methods on the same operands, for the crossovers.
void Crossovers() {
  TestRandom rng(7);
  std::printf("%6s %5s %12s %12s %12s %5s\n", "degree", "limbs", "school us", "karatsuba us",
              "transform us", "g");
  for (int32_t d : {64, 96, 128, 200, 256, 300, 600, 1000, 2000, 5000}) {
    for (int32_t limbs : {1, 2, 3, 4, 6, 8, 16, 32}) {
      TestBigInt m;
      rng.BigIntBits(m, limbs * 64, true);
      TZPolyHolder A, B, W;
      ZPolyReserve(A, d);
      ZPolyReserve(B, d);
      for (int32_t i = 0; i <= d; i++) {
        rng.BigIntBits(A->Coefs[i], limbs * 64);
        rng.BigIntBits(B->Coefs[i], limbs * 64);
        BigIntMod(A->Coefs[i], m);
        BigIntMod(B->Coefs[i], m);
      }
      A->Degree = B->Degree = d;
      double t[3] = {0, 0, 0};
      for (int32_t method = 0; method < 3; method++) {
        if (method == 0 && static_cast<int64_t>(d) * d * limbs * limbs > 4000000) continue;
        auto f = [&] {
          ZPolyAssign(W, A);
          if (method == 0)
            ZPolyMulSchool(W, B, m);
          else if (method == 1)
            ZPolyMulKaratsuba(W, B, m);
          else
            ZPolyMulFFT(W, B, m);
        };
        int64_t reps = kz::bench::Calibrate(f);
        t[method] = 1e300;
        for (int k = 0; k < 3; k++) t[method] = std::min(t[method], kz::bench::TimeRound(f, reps) / 1000);
      }
      std::printf("%6d %5d %12.1f %12.1f %12.1f %5d\n", d, limbs, t[0], t[1], t[2],
                  ZPolyTransformPacking(d, d, limbs * 64, limbs * 64, false));
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "cross") {
    Crossovers();
    return 0;
  }
  int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  int maxdeg = argc > 2 ? std::atoi(argv[2]) : 5000;
  TestRandom rng(2024);
  const auto pari = PariTimes(maxdeg);
  std::printf("%6s %6s %5s %-12s %12s %12s %12s %8s %8s\n", "degree", "bits", "kind", "method",
              "ours us", "gmp us", "pari us", "/gmp", "/pari");
  for (int32_t d : Degrees) {
    if (d > maxdeg) break;
    for (int32_t bits : Bits) {
      if (!Measured(d, bits)) continue;  // keep the run short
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
        std::string name = names[method];
        if (method == 2) {
          const int32_t mb = BigIntBitLength(m);
          name += " g=" + std::to_string(ZPolyTransformPacking(d, d, mb, mb, square));
        }
        auto it = pari.find({d, bits});
        double p = it == pari.end() ? 0 : (square ? it->second.second : it->second.first);
        std::printf("%6d %6d %5s %-12s %12.1f %12.1f %12.1f %8.2f %8.2f\n", d, bits,
                    square ? "sqr" : "mul", name.c_str(), r.ours, r.gmp, p, r.ours / r.gmp,
                    p > 0 ? r.ours / p : 0.0);
        std::fflush(stdout);
      }
      ZPolyFree(A0);
      ZPolyFree(B0);
      ZPolyFree(W);
    }
  }
  return 0;
}
