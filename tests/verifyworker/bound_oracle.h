// Oracle of the curve-step bound floor((N^(1/4) + 1)^2), from MPFR far above
// the precision the bound needs.
#pragma once
#include <gmp.h>
#include <mpfr.h>

#include "tests/support/gmp_support.h"

namespace kz::test {

inline Mpz ExactCurveBound(mpz_srcptr N) {
  mpfr_t f;
  mpfr_init2(f, static_cast<mpfr_prec_t>(2 * mpz_sizeinbase(N, 2) + 256));
  mpfr_set_z(f, N, MPFR_RNDN);
  mpfr_rootn_ui(f, f, 4, MPFR_RNDN);
  mpfr_add_ui(f, f, 1, MPFR_RNDN);
  mpfr_sqr(f, f, MPFR_RNDN);
  Mpz B;
  mpfr_get_z(B, f, MPFR_RNDD);
  mpfr_clear(f);
  return B;
}

}  // namespace kz::test
