/*
 * Computes e^x in MPFR at double precision and range.
 */
#include <mpfr.h>

#include "tests/engine/exponential_oracle.h"

double oracleExponential(double x) {
  // The double range, subnormals included: 53 bits down to 2^-1074.
  static const bool ranged = mpfr_set_emin(-1073) == 0 && mpfr_set_emax(1024) == 0;
  (void)ranged;
  mpfr_t v;
  mpfr_init2(v, 53);
  mpfr_set_d(v, x, MPFR_RNDN);
  const int direction = mpfr_exp(v, v, MPFR_RNDN);
  // The direction mpfr_exp rounded in lets this round subnormals as if only once.
  mpfr_subnormalize(v, direction, MPFR_RNDN);
  const double result = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return result;
}
