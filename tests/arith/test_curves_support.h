// Helpers of the elliptic-curve tests: owned records, the error triple of a
// raising call, and the affine text of a Jacobian result for comparison with
// PARI/GP's "X Y" / "0" output.
#pragma once
#include <gmp.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

namespace kz::curvetest {

using kz::test::BigIntFromDec;
using kz::test::BigIntToDec;
using kz::test::TestBigInt;

// A record set from decimal text.
inline void Set(PBigInt a, const std::string& Dec) { BigIntFromDec(a, Dec); }

// "m,c,k" of the EKZ raised by f, or "none".
inline std::string TripleOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKZ&) {
    return std::to_string(ErrModule) + "," + std::to_string(ErrCode) + "," + std::to_string(ErrCheck);
  }
  return "none";
}

// "0" for Z = 0, else "x y" with x = X/Z^2, y = Y/Z^3 reduced modulo N.
inline std::string AffineText(PBigInt X, PBigInt Y, PBigInt Z, PBigInt N) {
  if (Z->Count == 0) return "0";
  kz::test::Mpz x = kz::test::ToMpz(X), y = kz::test::ToMpz(Y), z = kz::test::ToMpz(Z),
                n = kz::test::ToMpz(N), zi, t;
  if (mpz_invert(zi, z, n) == 0) return "Z not invertible";
  mpz_mul(t, zi, zi);
  mpz_mul(x, x, t);
  mpz_mod(x, x, n);
  mpz_mul(t, t, zi);
  mpz_mul(y, y, t);
  mpz_mod(y, y, n);
  return x.Dec() + " " + y.Dec();
}

// Whitespace-separated words of a line.
inline std::vector<std::string> Words(const std::string& Line) {
  std::istringstream in(Line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

inline std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> out;
  std::istringstream in(Text);
  for (std::string s; std::getline(in, s);)
    if (!s.empty()) out.push_back(s);
  return out;
}

}  // namespace kz::curvetest

namespace kz::curvetest {

// GP functions shared by the point-test and curve-search tests.
//
// chk(N, a, b, x, K, Q): rebuilds the curve named by (a, b, x) (with
// f = x^3 + a x + b, the curve y^2 = x^3 + a f^2 x + b f^3 and the point
// (x f, f^2)) and prints "on card kP kqP j kron": the point lies on it, its
// order is K*Q, [K]P != O, [K*Q]P = O, its j-invariant modulo N, and the
// Jacobi symbol of f.
//
// cminst(D, bits): a prime N of about that many bits with 4N = T^2 + |D|V^2
// and N + 1 - T = K*Q, Q a probable prime of about bits - 8 bits and K
// small, built from the norm of alpha*beta + 1 in the order of
// discriminant D (alpha of prime norm Q times a random unit, beta small of
// norm K). Returns [N, K, Q, T, V].
inline const char* GpCurveFunctions = R"(
chk(N, a, b, x, K, Q) = {
  my(f = Mod(x^3 + a*x + b, N), E = ellinit([a*f^2, b*f^3]), P = [x*f, f^2]);
  print(ellisoncurve(E, P) + 0, " ", (ellcard(E) == K*Q) + 0, " ", (ellmul(E, P, K) != [0]) + 0, " ",
        (ellmul(E, P, K*Q) == [0]) + 0, " ", lift(E.j), " ", kronecker(lift(f), N));
}
cmprimes = prod(i = 2, 3000, prime(i));
cminst(D, bits) = {
  my(w = quadgen(D), f, Q, s, al, be, pi, N, u, nu);
  f = if(D % 4 == 0, Qfb(1, 0, -D/4), Qfb(1, 1, (1 - D)/4));
  nu = if(D == -3, 6, D == -4, 4, 2);
  u = if(D == -3 || D == -4, w, -1);
  while(1,
    \\ One Miller-Rabin round sieves the candidates; the survivor gets BPSW.
    Q = 2*random(2^(bits - 10)) + 2^(bits - 9) + 1;
    if(kronecker(D, Q) != 1 || gcd(Q, cmprimes) != 1 || !ispseudoprime(Q, 1) || !ispseudoprime(Q), next);
    s = qfbsolve(f, Q);
    al = (s[1] + s[2]*w) * u^random(nu);
    for(t = 1, 20000,
      be = (random(81) - 40) + (random(81) - 40)*w;
      if(norm(be) == 0 || norm(be) >= Q, next);
      pi = al*be + 1; N = norm(pi);
      if(gcd(N, cmprimes) == 1 && ispseudoprime(N, 1) && ispseudoprime(N),
        return([N, norm(be), Q, trace(pi), component(pi, 3)]))));
}
)";

}  // namespace kz::curvetest
