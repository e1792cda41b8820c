// Forged curve steps of composite N (tests/support/curve_forgeries.gp):
// each passes a scalar multiplication that loses track of the point
// modulo one factor of N, so a sound check must refuse every one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kz::test {

// A step of command 3 (N, K, Q, A, B, X with X = 0) or 4 (N, K, Q, J, X;
// C2 unused). CurveMul meets the factor of N in the multiplication by Q and
// raises (12, 3, Check): 4 for a Q of the signed binary method, else 3.
struct TCurveForgery {
  int32_t Command;
  std::string N, K, Q, C1, C2, X;
  int32_t Check;
  int32_t Limbs;  // of N
};

// The generator's rows for a seed: both commands at N of 1 to 9 limbs
// (below and above CurveMontgomeryMinLimbs), K = 1 and K > 1, Q on the
// signed binary method and on sliding windows. A few seconds of GP.
std::vector<TCurveForgery> CurveForgeries(uint64_t Seed);

}  // namespace kz::test
