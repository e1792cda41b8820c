\\ CM-point oracle for the modular relations: primes N modulo which the class
\\ polynomials of D split, roots modulo N of class polynomials of the eta
\\ quotients (PARI's double eta invariants, or the simple ones computed here
\\ from their values at the reduced forms), and the roots of the Hilbert
\\ class polynomial.

\\ A prime N near 2^bits with 4N = t^2 + |D| v^2, v = 1 or 2: N is the norm
\\ of a principal prime of the maximal order, so every class polynomial of D
\\ splits into linear factors modulo N. Start shifts the search.
cmprime(D, bits, start = 0) =
{
  my(t = 2^(bits \ 2) + start);
  while (1,
    for (v = 1, 2, my(n = t^2 - D * v^2); if (n % 4 == 0 && isprime(n / 4), return(n / 4)));
    t++);
}

\\ Reduced primitive forms [a, b, c] of discriminant D < 0, b >= 0 only
\\ where -b gives the same class; listed with b >= 0 and their mirror.
redforms(D) =
{
  my(L = List());
  for (a = 1, sqrtint(-D \ 3),
    forstep (b = -a + 1, a, 1,
      if ((b^2 - D) % (4 * a) == 0,
        my(c = (b^2 - D) / (4 * a));
        if (c >= a && gcd([a, b, c]) == 1 && !(b < 0 && c == a), listput(L, [a, b, c])))));
  Vec(L);
}

\\ Values of x = (eta(tau/p)/eta(tau))^s at a reduced form (A, B, C) moved
\\ so that p (and 3 for group 3) divides B and not A, tau = (B + i sqrt(|D|))
\\ / (2A). Group 1: one prime p; group 3: the primes 3 and p.
moveform(f, p, grp) =
{
  my([A, B, C] = f, P = if (grp == 3, 3 * p, p), bad(n) = if (grp == 3, n % 3 == 0 || n % p == 0, n % p == 0));
  if (grp == 1,
    if (A % p == 0, [A, B] = [C, -B]);
    while (B % p, B += 2 * A),
    if (bad(A), while (bad(C), [C, B] = [A + B + C, B + 2 * A]); [A, B] = [C, -B]);
    while (B % P, B += 2 * A));
  [A, B];
}

\\ The class polynomial of the invariant over the integers, from the values
\\ at all reduced forms; fails unless every coefficient is close to an
\\ integer.
etapoly(D, p, s, grp) =
{
  my(pol = prod(i = 1, #F = redforms(D),
    my([A, B] = moveform(F[i], p, grp), tau = (B + I * sqrt(-D)) / (2 * A));
    'x - (eta(tau / p, 1) / eta(tau, 1))^s));
  my(r = round(real(pol), &e));
  if (e > -40 || normlp(imag(pol)) > 1e-40, error("etapoly: not integral for ", [D, p, s, grp]));
  r;
}

\\ Roots modulo N, as a vector of integers in [0, N).
rootsmod(P, N) = [lift(r) | r <- polrootsmod(P, N)];

\\ Prints N, roots x0 of P modulo N (at most three) and the roots of the
\\ Hilbert class polynomial of D. With m > 1: in place of x0, an m-th root
\\ y of x0 (y^m = x0), the first N that has one.
cmcase(D, P, bits, m = 1) =
{
  for (start = 0, 10^6,
    my(N = cmprime(D, bits, start), X = rootsmod(P, N));
    if (m > 1, X = concat([rootsmod('y^m - x0, N) | x0 <- X]));
    if (#X,
      print(N); print(X[1..min(3, #X)]); print(rootsmod(polclass(D), N));
      return));
}

\\ PARI's double eta invariants: code -> [PARI invariant, power].
DoubleInvariants = [[54, 9, 6], [45, 15, 3], [42, 21, 2], [52, 26, 2], [35, 35, 1], [39, 39, 1]];
dblinv(code) = DoubleInvariants[select(r -> r[1] == code, DoubleInvariants, 1)[1]][2..3];

dblcase(code, D, bits) =
{
  my([inv, e] = dblinv(code), N = cmprime(D, bits), X = rootsmod(polclass(D, inv), N));
  print(N); print([lift(Mod(x0, N)^e) | x0 <- X[1..min(3, #X)]]); print(rootsmod(polclass(D), N));
}
