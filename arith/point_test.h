// The point test, the curve of a j-invariant and the fixed curves of the
// nine discriminants of class number one.
//
// A curve is given by a, b modulo an odd N > 3. The point of abscissa x is
// encoded without a square root: with f = x^3 + a*x + b mod N, the point
// P = (x*f, f^2) lies on E_f: y^2 = x^3 + a*f^2*x + b*f^3, which is (a, b)
// itself when f is a square modulo N and its quadratic twist otherwise. The
// triple (a, b, x) names the curve and the point that the test ran on.
#pragma once
#include "arith/kz64_types.h"

namespace kz {

// Upper bound on the abscissas CurvePointTest tries before it gives up with
// (12, 4, 2). A correct order on a prime N decides within a handful.
constexpr int32_t CurvePointTestMaxAbscissas = 1000;

// Looks for an abscissa x whose point P on E_f has [k1]P != O and
// [k2][k1]P = O. m is the Jacobi symbol (f/N) required (0 = any); after the
// first qualifying point fails, only the other curve of the twist pair is
// tried. x is in/out: on true it holds the abscissa found. Returns false when
// both curves of the pair failed.
// True holds modulo every prime of N (for a curve that is non-singular
// modulo every prime): CurveMul raises on a factor of N instead of
// returning a point it lost modulo that factor.
// Raises (12, 4, 1) when the Z of [k1]P is not invertible, (12, 4, 2) when
// CurvePointTestMaxAbscissas abscissas are tried without a decision,
// (12, 4, 3) when f shares a factor with N; errors of CurveMul and of the
// Jacobi symbol pass through.
bool CurvePointTest(PBigInt x, PBigInt k1, PBigInt k2, PBigInt a, PBigInt b, PBigInt N,
                    int32_t m);

// a := 3j(1728 - j), b := 2j(1728 - j)^2 modulo N; j is reduced modulo N in
// place. a, b and j are left centred (|value| <= floor(N/2)).
void CurveFromJ(PBigInt a, PBigInt b, PBigInt j, PBigInt N);

// a, b := the fixed curve of |D| in 3, 4, 7, 8, 11, 19, 43, 67, 163 (plain
// integers, not reduced). Any other |D| raises (12, 10, 1).
void ClassNumberOneCurve(PBigInt a, PBigInt b, int64_t AbsD);

}  // namespace kz
