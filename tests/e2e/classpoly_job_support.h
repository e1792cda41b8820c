// Instances of job -4 made by GP (N, K, Q with N + 1 - t = K*Q for a curve
// of D, and the prime-discriminant roots) and the GP check of a result.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tests/arith/test_curves_support.h"
#include "tests/support/gmp_support.h"
#include "tests/support/test_tree.h"

namespace kz::e2e {

using curvetest::Lines;
using curvetest::Words;

// GP helpers.
//
// cmgen(D, bits): [N, K, Q, roots] with N prime of about that many bits, the
// norm of pi = alpha*beta + 1 in the order of discriminant D, alpha of prime
// norm Q (about bits - 8 bits) and beta small of norm K, so that
// N + 1 - trace(pi) = K*Q; roots holds square roots modulo N of the prime
// discriminants of D (pd(D), the even one first, as the genus routes read
// the job file).
//
// chk(N, j, X, K, Q, P): "r on kP kqP" for the result j, X of a job: j is a
// root of P modulo N, and on the curve that (a, b, X) encodes (a = 3j(1728 -
// j), b = 2j(1728 - j)^2, f = X^3 + aX + b, the curve y^2 = x^3 + a f^2 x +
// b f^3 with the point (X f, f^2)) [K]P != O and [K*Q]P = O. With j a root of
// a class polynomial of D the curve has order N + 1 -+ t; the prime Q, far
// above 2|t|, cannot divide both, so these facts give the order K*Q without
// counting points.
inline const char* GpJobFunctions = R"(
pd(D) = {
  my(f = factor(-D), v = [], o, r);
  for(i = 1, #f~, my(p = f[i, 1]); if(p > 2, v = concat(v, if(p % 4 == 1, p, -p))));
  o = prod(i = 1, #v, v[i]); r = D / o;
  if(r != 1, v = concat([r], v));
  v;
}
cmprimes = prod(i = 2, 3000, prime(i));
\\ A cheap sieve (small factors, one Miller-Rabin round) before BPSW.
cmprp(n) = gcd(n, cmprimes) == 1 && ispseudoprime(n, 1) && ispseudoprime(n);
cmgen(D, bits) = {
  my(w = quadgen(D), al, be, pi, N, Q, hb = (bits - 8) \ 2, r);
  while(1,
    al = random(2^hb) + (random(2^(hb - 4)) + 1) * w; Q = norm(al);
    if(!cmprp(Q), next);
    for(t = 1, 20000,
      be = (random(81) - 40) + (random(81) - 40) * w;
      if(norm(be) == 0, next);
      pi = al * be + 1; N = norm(pi);
      if(N > Q && cmprp(N),
        r = apply(p -> lift(sqrt(Mod(p, N))), pd(D));
        return([N, norm(be), Q, r]))));
}
chk(N, j, X, K, Q, P) = {
  my(a = Mod(3*j*(1728 - j), N), b = Mod(2*j*(1728 - j)^2, N), f, E, Pt);
  f = X^3 + a*X + b; E = ellinit([a*f^2, b*f^3]); Pt = [X*f, f^2];
  print(subst(P, x, Mod(j, N)) == 0, " ", ellisoncurve(E, Pt) + 0, " ",
        (ellmul(E, Pt, K) != [0]) + 0, " ", (ellmul(E, Pt, K*Q) == [0]) + 0);
}
)";

struct TInstance {
  long long AbsD;
  int32_t Digits;
  std::string N, K, Q;
  std::vector<std::string> PrimeDiscs, Roots;
};

// The instances of Cases (|D| and the digits of N) from the given seed; in
// the sanitizer tree N has at most test::SanitizerTreeDigits digits.
inline std::vector<TInstance> MakeInstances(const std::vector<std::pair<long long, int32_t>>& Cases,
                                     int Seed) {
  std::string S = std::string(GpJobFunctions) + "default(parisizemax, 1000000000);\nsetrand(" +
                  std::to_string(Seed) + ");\n";
  for (const auto& [d, digits] : Cases) {
    const int bits = (test::SweepDigits(digits) * 3322 + 999) / 1000;
    S += "v=cmgen(" + std::to_string(-d) + "," + std::to_string(bits) +
         ");print(v[1],\" \",v[2],\" \",v[3]);p=pd(" + std::to_string(-d) +
         ");print(#p);for(i=1,#p,print(p[i],\" \",v[4][i]));\n";
  }
  const std::vector<std::string> L = Lines(test::RunGp(S));
  std::vector<TInstance> Out;
  size_t k = 0;
  for (const auto& [d, digits] : Cases) {
    if (k + 2 > L.size()) break;
    const std::vector<std::string> W = Words(L[k++]);
    if (W.size() != 3) break;
    TInstance In{d, test::SweepDigits(digits), W[0], W[1], W[2], {}, {}};
    const size_t n = std::stoul(L[k++]);
    for (size_t i = 0; i < n && k < L.size(); ++i) {
      const std::vector<std::string> R = Words(L[k++]);
      In.PrimeDiscs.push_back(R.at(0));
      In.Roots.push_back(R.at(1));
    }
    Out.push_back(In);
  }
  return Out;
}

}  // namespace kz::e2e
