// The forged curve steps, made by PARI/GP.
#include "tests/support/curve_forgeries.h"

#include <gmp.h>

#include <sstream>

#include "tests/support/gmp_support.h"

namespace kz::test {

std::vector<TCurveForgery> CurveForgeries(uint64_t Seed) {
  // Loads the generator script from the source tree and calls its row function with the seed; any
  // failure of GP is reported by RunGp, and only the text it printed comes back.
  const std::string Out = RunGp("read(\"" + std::string(KZ_SOURCE_DIR) + "/tests/support/curve_forgeries.gp\");\nfg_rows(" +
                                std::to_string(Seed) + ");");
  std::vector<TCurveForgery> Rows;
  std::istringstream In(Out);
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream L(Line);
    TCurveForgery F;
    // A line that does not yield all eight fields, from the command through Check, is skipped
    // without failing the test.
    if (!(L >> F.Command >> F.N >> F.K >> F.Q >> F.C1 >> F.C2 >> F.X >> F.Check)) continue;
    const Mpz N(F.N.c_str());
    // Limbs counts the 64-bit limbs of N's magnitude.
    F.Limbs = static_cast<int32_t>(mpz_size(N.z));
    Rows.push_back(F);
  }
  return Rows;
}

}  // namespace kz::test
