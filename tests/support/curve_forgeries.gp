\\ Forged curve steps (tests only, read by tests/support/curve_forgeries.cpp):
\\ composite N = p r on which a scalar multiplication that loses track of
\\ the point modulo one factor of N accepts [Q]([K]P) = O. Modulo the large
\\ prime r the step is genuine (a curve with complex multiplication and K Q
\\ points); modulo the small prime p the curve has a prime number o of
\\ points, and o is chosen from the scalar schedule of CurveMul for Q: the
\\ multiplication by Q meets the point at infinity modulo p alone at its
\\ second-to-last addition (kind 1: Z is 0 modulo p from then on, and the
\\ genuine P + (-P) of the last addition modulo r makes it 0 modulo N), or
\\ its last addition adds two points equal modulo p alone (kind 2: H = 0
\\ modulo N, and R = 0 modulo p only makes the sum look like P + (-P)).
\\ Every value is built and checked here; the schedule below must follow
\\ CurveMul's (arith/curves.cpp), or the forgeries lose their point.

\\ Window width of CurveMul for a scalar of b bits (1: signed binary).
fg_width(b) = 1 + #select(l -> l < b, [16, 32, 69, 196, 538, 1433, 3714, 9399, 23290]);

\\ The additions of CurveMul's schedule for k >= 2, in order: [accumulator
\\ before the addition, signed odd addend].
fg_adds(k) = {
  my(w = fg_width(#binary(k)), R = List(), acc);
  if (w == 1,
    my(k3 = 3*k, h = bitxor(k, k3));
    acc = 1;
    forstep (i = #binary(k3) - 2, 1, -1,
      acc *= 2;
      if (bittest(h, i), my(v = if (bittest(k3, i), 1, -1)); listput(R, [acc, v]); acc += v)),
    my(pos = #binary(k) - w, v, s, bits = (p, n) -> (k >> p) % (1 << n));
    v = bits(pos, w);
    while (v % 2 == 0, v >>= 1; pos++);
    acc = v;
    while (pos > 0,
      s = 0;
      while (pos > 0 && !bittest(k, pos - 1), s++; pos--);
      if (pos == 0, acc <<= s; break);
      if (pos < w, w = pos; v = bits(0, w); pos = 0, pos -= w; v = bits(pos, w));
      s += w;
      while (v % 2 == 0, v >>= 1; s--; pos++);
      acc <<= s;
      listput(R, [acc, v]);
      acc += v));
  if (acc != k, error("fg_adds: schedule of ", k));
  Vec(R);
}

\\ The first addition of schedule S whose operands are opposite (kind 1) or
\\ equal (kind 2) modulo o: [index, kind], or [0, 0].
fg_event(S, o) = {
  for (i = 1, #S, my(b = S[i][1] % o, v = S[i][2] % o);
    if (b == (-v) % o, return([i, 1]));
    if (b == v, return([i, 2])));
  [0, 0];
}

\\ o clean for scalar k: the table of odd multiples stays below o, no
\\ addition meets equal or opposite points and [k]P != O for P of order o.
fg_clean(k, o) = k == 1 || (k % o != 0 && o > 2^(fg_width(#binary(k)) + 1) && fg_event(fg_adds(k), o) == [0, 0]);

\\ Curves with complex multiplication by the orders of class number one.
{fg_cm = [[-7, -3375], [-8, 8000], [-11, -32768], [-19, -884736], [-43, -884736000],
         [-67, -147197952000], [-163, -262537412640768000]];}

\\ The curve of j-invariant j in the form the J command builds: [3jc, 2jc^2].
fg_jcurve(j) = my(c = 1728 - j); [3*j*c, 2*j*c^2];

\\ A prime r of about qbits + log2(K) bits with a curve of j-invariant j
\\ (complex multiplication by D) of K Q points, Q a prime of qbits bits:
\\ [r, K, Q, a, b, delta] with the curve [a, b] = fg_jcurve(j) twisted by
\\ delta (1 or a non-residue). K = 1 when unit, else the norm of a small
\\ random element. 0 when 100 primes Q gave none (with D = -7 or -8 every
\\ such curve has a point of order 2, so K = 1 never comes).
fg_cmprime(D, j, qbits, unit) = {
  my(w = quadgen(D), f = if (D % 4 == 0, Qfb(1, 0, -D/4), Qfb(1, 1, (1 - D)/4)), Q, s, al, be, pi, r, K);
  for (tries = 1, 100,
    Q = randomprime([2^(qbits - 1), 2^qbits]);
    if (kronecker(D, Q) != 1, next);
    s = qfbsolve(f, Q);
    al = s[1] + s[2]*w;
    for (t = 1, 200,
      be = if (unit, (-1)^random(2), (random(7) - 3) + (random(5) - 2)*w);
      K = norm(be);
      if (K == 0 || K > 1000 || (!unit && K == 1), next);
      pi = al*be + 1; r = norm(pi);
      if (r < 5 || r % 2 == 0 || r % 3 == 0 || !ispseudoprime(r), next);
      my(E = fg_jcurve(j) * Mod(1, r), d = 1, T);
      if (E[1] == 0 || E[2] == 0, next);
      while (1,
        my(Ed = ellinit([E[1]*d^2, E[2]*d^3]));
        T = random(Ed);
        if (ellmul(Ed, T, K*Q) == [0], return([r, K, Q, lift(E[1]*d^2), lift(E[2]*d^3), d]));
        if (d != 1, break);
        until (kronecker(d, r) == -1, d = random(r)))));
  0;
}

\\ A prime p near o and a curve over F_p with exactly o points (o prime):
\\ [p, a, b]; for cmd 3 with b a non-zero square (the point of abscissa 0),
\\ for cmd 4 of the J form twisted: [p, j, delta].
fg_smallcurve(o, cmd) = {
  for (t = 1, 10^6,
    my(p = randomprime([max(5, o - sqrtint(o)), o + sqrtint(o)]));
    if (p <= 3, next);
    if (cmd == 3,
      my(a = random(p), b = random(p));
      if ((4*a^3 + 27*b^2) % p == 0 || b == 0 || kronecker(b, p) != 1, next);
      if (ellcard(ellinit([a, b], p)) == o, return([p, a, b])),
      my(j = random(p));
      if (j == 0 || j == 1728 % p, next);
      my(E = fg_jcurve(j) * Mod(1, p), n = ellcard(ellinit(E)));
      if (n == o, return([p, j, 1]));
      if (2*p + 2 - n == o, my(d); until (kronecker(d, p) == -1, d = random(p)); return([p, j, d]))));
  error("fg_smallcurve");
}

\\ A point of [a, b] twisted by delta over F_q whose multiple by K is not O,
\\ encoded as the abscissa x / delta of the command.
fg_abscissa(a, b, d, K, q) = {
  my(E = ellinit([a*d^2, b*d^3], q), T);
  until (ellmul(E, T, K) != [0], T = random(E));
  lift(T[1] / d);
}

\\ One forgery of command cmd (3 or 4) with Q of qbits bits, p below
\\ 2^pbits, K = 1 when unit, of kind want (1 or 2): the row [cmd, N, K, Q,
\\ C1, C2, X, check] (C2 = 0 for cmd 4; check is 4 for a Q of the signed
\\ binary method, else 3: the check of CurveMul's error (12, 3, check)).
\\ Command 3 has X = 0, the first abscissa of CurvePointTest.
fg_forgery(cmd, qbits, pbits, unit, want) = {
  my(cm, R, S, m, cand, o, kind, q, sm, N, w);
  while (1,
    \\ K = 1 needs a discriminant at which 2 is inert (not -7, -8).
    cm = fg_cm[if (unit, 3, 1) + random(#fg_cm - if (unit, 2, 0))];
    R = fg_cmprime(cm[1], cm[2], qbits, unit);
    if (R == 0, next);
    q = R[3];
    if (cmd == 3 && kronecker(R[5], R[1]) != 1, next);
    S = fg_adds(q); m = #S;
    \\ Both kinds, the order o of a prime factor of the value the schedule
    \\ reaches.
    cand = List();
    foreach (factor(S[m][1] - S[m][2], 2^pbits)[, 1], f, listput(cand, [f, 2]));
    if (m >= 2, foreach (factor(S[m-1][1] + S[m-1][2], 2^pbits)[, 1], f, listput(cand, [f, 1])));
    cand = select(c -> c[2] == want && c[1] < 2^pbits && c[1] > 10 && isprime(c[1]) && fg_clean(R[2], c[1])
                       && fg_event(S, c[1]) == [if (c[2] == 1, m - 1, m), c[2]]
                       && c[1] > 2^(fg_width(#binary(q)) + 1), Vec(cand));
    if (#cand == 0, next);
    [o, kind] = cand[1 + random(#cand)];
    sm = fg_smallcurve(o, cmd);
    N = sm[1] * R[1];
    if (q <= (sqrtnint(N, 4) + 2)^2 || isprime(N), error("fg_forgery: not a forgery"));
    my(ch = (u, v) -> lift(chinese(Mod(u, sm[1]), Mod(v, R[1]))));
    w = if (fg_width(#binary(q)) == 1, 4, 3);
    if (cmd == 3,
      \\ Abscissa 0: f = b is a square modulo both primes, so the point
      \\ lies on the curve itself; modulo r its multiple by K is not O.
      my(E = ellinit([R[4], R[5]], R[1]), P = [0, sqrt(Mod(R[5], R[1]))]);
      if (ellmul(E, P, R[2]) == [0], next);
      return([3, N, R[2], q, ch(sm[2], R[4]), ch(sm[3], R[5]), 0, w]),
      my(jr = cm[2] % R[1], Er = fg_jcurve(jr), Ep = fg_jcurve(sm[2]));
      return([4, N, R[2], q, ch(sm[2], jr), 0,
              ch(fg_abscissa(Ep[1], Ep[2], sm[3], R[2], sm[1]), fg_abscissa(Er[1], Er[2], R[6], R[2], R[1])), w])));
}

\\ The rows of the tests, one line each: both commands at every size from
\\ the signed binary method (Q of 15 bits, N of one limb) to N of nine
\\ limbs, K = 1 and K > 1 (K = 1 up to five limbs: a prime order takes
\\ longer to find), both kinds.
fg_rows(seed) = {
  setrand(seed);
  my(C = [[15, 6, 1], [44, 12, 1], [100, 14, 0], [160, 16, 1], [220, 16, 0], [280, 16, 1],
          [340, 16, 0], [400, 16, 1], [440, 16, 0], [500, 16, 1]]);
  for (i = 1, #C, for (cmd = 3, 4,
    my(c = C[i], unit = if (i <= 6, (c[3] + cmd) % 2, 0), F = fg_forgery(cmd, c[1], c[2], unit, 1 + (i + cmd) % 2));
    for (k = 1, #F, print1(F[k], if (k < #F, " ", "\n")))));
}
