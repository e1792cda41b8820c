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
