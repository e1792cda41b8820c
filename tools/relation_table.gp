\\ Computes the eighteen modular relations between the eta-quotient class
\\ invariants and j from their q-expansions, checks them against the known
\\ figures of each relation, and prints relations/relation_table_data.cpp:
\\
\\   gp -q tools/relation_table.gp > relations/relation_table_data.cpp
\\
\\ A failed check prints its reason on stderr and quits with status 1.
\\
\\ Simple eta quotients of prime level p: x = p^(s/2) (eta(p tau)/eta(tau))^s
\\ with k = s(p - 1)/24 has valuation k at q = 0, and the monomials x^a j^i
\\ (0 <= i < k) have the pairwise different valuations k a - i. So
\\   Phi_p(X, J) = -X J^k + sum_{i<k} A_i(X) J^i
\\ comes out of greedy elimination on the q-expansion of x j^k: at each
\\ valuation v from -(k - 1) up to k(p + 1), the leading term is removed by the
\\ one monomial of that valuation (its leading coefficient is p^(s a/2)).
\\
\\ Double eta quotients: x = w^s, w = eta(p1 tau) eta(p2 tau) /
\\ (eta(tau) eta(p1 p2 tau)), x = 1/q + ...; x is invariant under the Fricke
\\ involution, so the roots in J of the relation are j(tau) and j(N tau),
\\ N = p1 p2, and with m = psi(N) - N - 1
\\   P = x^m j(tau) j(N tau),  Q = -x^m (j(tau) + j(N tau))
\\ are polynomials in x, found by removing the leading pole with x^a from
\\ a = psi(N) down to 0. The relation is X^m J^2 + Q(X) J + P(X).

default(parisizemax, 1000000000);
default(realprecision, 38);

fail(msg) = write("/dev/stderr", Str("relation_table.gp: ", msg)); quit(1);
check(cond, msg) = if (!cond, fail(msg));

\\ prod_{n >= 1} (1 - q^(e n)) + O(q^L)
etaprod(e, L) = eta(q^e + O(q^L));

\\ j(q) with absolute precision at least L.
jseries(L) = ellj(q + O(q^(L + 2)));

\\ Coefficient vectors (constant term first) of A_0, ..., A_(k-1).
simple_relation(p, s) =
{
  my(k = s * (p - 1) / 24, V = k * (p + 1), L = V + 2 * k + 8);
  my(x = p^(s / 2) * q^k * (etaprod(p, L) / etaprod(1, L))^s);
  my(j = jseries(L), xp = vector(p + 2), jp = vector(k));
  my(A = vector(k, i, vector(p + 2)), R = x * j^k);
  xp[1] = 1 + O(q^L); for (a = 1, p + 1, xp[a + 1] = xp[a] * x);
  jp[1] = 1 + O(q^L); for (i = 1, k - 1, jp[i + 1] = jp[i] * j);
  for (v = -(k - 1), V,
    my(c = polcoeff(R, v));
    if (c,
      my(i = (-v) % k, a = (v + i) / k, lead = p^(s * a / 2));
      check(a <= p + 1, Str("level ", p, ": term X^", a, " J^", i, " past the degree"));
      check(c % lead == 0, Str("level ", p, ": inexact division at q^", v));
      A[i + 1][a + 1] = c / lead;
      R -= (c / lead) * xp[a + 1] * jp[i + 1]));
  for (v = V + 1, V + k, check(polcoeff(R, v) == 0, Str("level ", p, ": residue at q^", v)));
  vector(k, i, my(w = A[i]); my(d = #w); while (d > 1 && !w[d], d--); w[1..d]);
}

\\ Coefficient vectors of P and Q and the power m of the leading X^m.
double_relation(p1, p2, s) =
{
  my(N = p1 * p2, psi = N * factorback([1 + 1 / f | f <- factor(N)[, 1]~]));
  my(m = psi - N - 1, L = 2 * psi + N + 16);
  my(w = etaprod(p1, L) * etaprod(p2, L) / (etaprod(1, L) * etaprod(N, L)));
  my(x = q^-1 * w^s, j = jseries(L), jN = subst(j, q, q^N));
  my(xp = vector(psi + 1));
  xp[1] = 1 + O(q^L); for (a = 1, psi, xp[a + 1] = xp[a] * x);
  my(topoly(S, name) =
    my(c = vector(psi + 1));
    forstep (a = psi, 0, -1, c[a + 1] = polcoeff(S, -a); S -= c[a + 1] * xp[a + 1]);
    for (v = 1, N + 4, check(polcoeff(S, v) == 0, Str("double ", N, " ", name, ": residue at q^", v)));
    c);
  my(P = topoly(x^m * j * jN, "P"), Q = -topoly(x^m * (j + jN), "Q"));
  my(trim(c) = my(d = #c); while (d > 1 && !c[d], d--); c[1..d]);
  [trim(P), trim(Q), m, psi];
}

bits(c) = if (c, #binary(abs(c)), 0);
maxbits(polys) = vecmax([vecmax([bits(c) | c <- w]) | w <- polys]);
positions(polys) = sum(i = 1, #polys, #polys[i]);
nonzero(polys) = sum(i = 1, #polys, #select(c -> c != 0, polys[i]));

\\ The figures every simple relation must show: [p, s, k, degrees of A_i,
\\ coefficient of X^p in A_0, leading coefficient of A_1, largest bits].
{
SimpleFigures = [
  [11, 12, 5, [12, 9, 7, 5, 3], -5940, -139755, 77],
  [17, 6, 4, [18, 13, 9, 5], 510, 10846, 71],
  [19, 4, 3, [20, 13, 7], -152, -950, 56],
  [29, 6, 7, [30, 25, 21, 17, 13, 9, 5], -1218, -236321, 151],
  [31, 4, 5, [32, 25, 19, 13, 7], 124, -48825, 110],
  [37, 2, 3, [38, 25, 13], -74, -851, 74],
  [41, 6, 10, [42, 37, 33, 29, 25, 21, 17, 13, 9, 5], -738, -10943556, 238],
  [43, 4, 7, [44, 37, 31, 25, 19, 13, 7], -344, -25542, 169],
  [61, 2, 5, [62, 49, 37, 25, 13], -122, -35075, 135],
  [73, 2, 6, [74, 61, 49, 37, 25, 13], 146, 77234, 171],
  [97, 2, 8, [98, 85, 73, 61, 49, 37, 25, 13], 194, -990564, 240],
  [109, 2, 9, [110, 97, 85, 73, 61, 49, 37, 25, 13], 218, 2318975, 283]];
}

\\ Level 19 in full: A_0, A_1, A_2 from the constant term up.
{
Level19 = [
  [361, 37507528, 1299029281420, 14998237694760268, 37717059200889382,
   21913915458273064, -6236737094541574, -2792663674453360, 1951802961922337,
   -570206255492636, 107820178372660, -14818816436876, 1555736163737,
   -127757600560, 8284685786, -423717176, 16884502, -509732, 11020, -152, 1],
  [0, -1075910, 24879503032, -5786452184639, 37088471763616, -46304956732366,
   20685669251624, -4417019896714, 516859448264, -35139121246, 1393783456,
   -30558479, 316312, -950],
  [0, 2236, 6707323, 52948896, 32293274, 3153696, 52003, 76]];
}

\\ [code, p1, p2, s, m, deg P, deg Q, lowest power of X in Q, its
\\ coefficient, P(0), coefficient of X^(deg P - 1) in P, of X^(deg Q - 1) in
\\ Q, largest bits].
{
DoubleFigures = [
  [54, 3, 3, 6, 2, 12, 11, 1, -27, 729, 684, 54, 29],
  [45, 3, 5, 3, 8, 24, 23, 3, 1, 1, 696, 45, 30],
  [42, 3, 7, 2, 10, 32, 31, 3, -1, 1, 700, 42, 33],
  [52, 2, 13, 2, 15, 42, 41, 2, -1, 1, 690, 52, 47],
  [35, 5, 7, 1, 12, 48, 47, 5, 1, 1, 708, 35, 38],
  [39, 3, 13, 1, 16, 56, 55, 3, -1, 1, 704, 39, 42]];
}

\\ Code 54 in full: P and Q from the constant term up.
{
Code54 = [
  [729, 20412, 361098, 3832380, 29200095, 137660472, 428079276, 350544024,
   111071655, 12812940, 158058, 684, 1],
  [0, -27, -1494, -7291, 31104, 74088, -13608, -24948, 8712, -1053, 54, -1]];
}

check_simple(F, A) =
{
  my([p, s, k, degs, cXp, lcA1, mb] = F);
  my(tag = Str("level ", p, ": "));
  check(#A == k, Str(tag, "degree in J"));
  check([#w - 1 | w <- A] == degs, Str(tag, "degrees of the A_i"));
  check(A[1][p + 2] == 1, Str(tag, "A_0 not monic"));
  check(A[1][1] == p^(s / 2), Str(tag, "A_0(0)"));
  for (i = 2, k, check(A[i][1] == 0, Str(tag, "A_", i - 1, "(0)")));
  for (i = 2, k, check(#A[i] - 1 == p - 24 * (i - 1) / s, Str(tag, "degree rule of A_", i - 1)));
  check(A[k][#A[k]] == s * p, Str(tag, "leading coefficient of A_(k-1)"));
  check(A[k][2] == 744 * k + s, Str(tag, "coefficient of X in A_(k-1)"));
  check(A[1][p + 1] == cXp, Str(tag, "coefficient of X^p in A_0"));
  check(A[2][#A[2]] == lcA1, Str(tag, "leading coefficient of A_1"));
  check(maxbits(A) == mb, Str(tag, "largest coefficient bits"));
}

check_double(F, R) =
{
  my([code, p1, p2, s, m, dP, dQ, lowQ, lowQc, P0, cP, cQ, mb] = F);
  my([P, Q, mm, psi] = R, tag = Str("code ", code, ": "));
  check(code == p1 * p2 * s && s * (p1 - 1) * (p2 - 1) == 24, Str(tag, "parameters"));
  check(mm == m, Str(tag, "m"));
  check(#P - 1 == dP && dP == psi && #Q - 1 == dQ, Str(tag, "degrees"));
  check(P[#P] == 1 && Q[#Q] == -1 && Q[1] == 0, Str(tag, "leading or constant coefficients"));
  my(l = 1); while (!Q[l], l++);
  check(l - 1 == lowQ && Q[l] == lowQc, Str(tag, "lowest term of Q"));
  check(P[1] == P0 && P[#P - 1] == cP && Q[#Q - 1] == cQ, Str(tag, "named coefficients"));
  check(maxbits([P, Q]) == mb, Str(tag, "largest coefficient bits"));
}

\\ One coefficient: its header word (limb count + 256 for a negative
\\ value), then its limbs, least significant first.
coefwords(c) =
{
  my(l = if (c, Vecrev(digits(abs(c), 2^64)), []));
  check(#l <= 5, "a coefficient needs more than five limbs");
  concat([#l + 256 * (c < 0)], l);
}

hex(w) = Strprintf("0x%016x", w);

\\ Prints one polynomial's coefficients; returns the number of words.
emit_poly(polys, name, tag) =
{
  my(n = 0);
  print("    // ", name, " of ", tag, ", powers 0 to ", #polys - 1);
  for (a = 1, #polys,
    my(cw = coefwords(polys[a]), line = Str("    ", cw[1], ","));
    for (t = 2, #cw, line = Str(line, " ", hex(cw[t]), ","));
    print(line);
    n += #cw);
  n;
}

main() =
{
  my(simple = vector(#SimpleFigures), dbl = vector(#DoubleFigures));
  for (n = 1, #SimpleFigures,
    my(F = SimpleFigures[n]);
    simple[n] = simple_relation(F[1], F[2]);
    check_simple(F, simple[n]));
  check(simple[3] == Level19, "level 19 differs from its printed relation");
  check(sum(n = 1, #simple, positions(simple[n])) == 2328, "simple coefficient positions");
  check(sum(n = 1, #simple, nonzero(simple[n])) == 2268, "simple non-zero coefficients");
  for (n = 1, #DoubleFigures,
    my(F = DoubleFigures[n]);
    dbl[n] = double_relation(F[2], F[3], F[4]);
    check_double(F, dbl[n]));
  check(dbl[1][1..2] == Code54, "code 54 differs from its printed relation");
  check(sum(n = 1, #dbl, positions(dbl[n][1..2])) == 434, "double coefficient positions");
  check(sum(n = 1, #dbl, nonzero(dbl[n][1..2])) == 415, "double non-zero coefficients");

  print("// Generated by tools/relation_table.gp; do not edit. Regenerate with");
  print("//   gp -q tools/relation_table.gp > relations/relation_table_data.cpp");
  print("// The modular relations between the eta-quotient class invariants and j,");
  print("// computed from their q-expansions.");
  print("#include \"relations/relation_table.h\"");
  print();
  print("namespace kz {");
  print();
  print("const uint64_t JRelationWords[] = {");
  my(words = 0, recs = vector(#simple + #dbl));
  for (n = 1, #simple,
    my(F = SimpleFigures[n], A = simple[n], tag = Str("level ", F[1]), st = vector(#A));
    for (i = 1, #A, st[i] = words; words += emit_poly(A[i], Str("A_", i - 1), tag));
    recs[n] = [F[1], F[1], 0, F[2], F[3], 1, [#w - 1 | w <- A], st]);
  for (n = 1, #dbl,
    my(F = DoubleFigures[n], R = dbl[n], tag = Str("code ", F[1]), st = vector(2));
    st[1] = words; words += emit_poly(R[1], "P", tag);
    st[2] = words; words += emit_poly(R[2], "Q", tag);
    recs[#simple + n] = [F[1], F[2], F[3], F[4], 2, R[3], [#R[1] - 1, #R[2] - 1], st]);
  print("};");
  print();
  print("static_assert(sizeof(JRelationWords) / sizeof(JRelationWords[0]) == ", words, ");");
  print();
  print("const TJRelation JRelationTable[JRelationCount] = {");
  for (n = 1, #recs,
    my([code, p1, p2, s, k, lead, degs, st] = recs[n]);
    my(pad(v) = concat(v, vector(10 - #v)));
    my(fmt(v) = my(t = Str(v[1])); for (i = 2, #v, t = Str(t, ", ", v[i])); t);
    print("    {", code, ", ", p1, ", ", p2, ", ", s, ", ", k, ", ", lead, ",");
    print("     {", fmt(pad(degs)), "},");
    print("     {", fmt(pad(st)), "}},"));
  print("};");
  print();
  print("}  // namespace kz");
}

iferr(main(), E, write("/dev/stderr", Str("relation_table.gp: ", E)); quit(2));
quit(0);
