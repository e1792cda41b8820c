// GP functions that make instances of the curve job for a discriminant D:
//
// pd(D): the prime discriminants whose product is D, the even one first (as
// the genus routes read the job file).
//
// cmgen(D, bits): [N, K, Q, roots] with N prime of about that many bits, the
// norm of pi = alpha*beta + 1 in the order of discriminant D, alpha of prime
// norm Q (about bits - 8 bits) and beta small of norm K, so that
// N + 1 - trace(pi) = K*Q; roots holds square roots modulo N of the prime
// discriminants of D (pd(D)); cmprp sieves out small factors and runs one
// Miller-Rabin round before BPSW.
#pragma once

namespace kz::test {

inline constexpr const char* GpCmFunctions = R"(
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
)";

}  // namespace kz::test
