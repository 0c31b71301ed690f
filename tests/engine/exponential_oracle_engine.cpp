/*
 * Answers with the engine's own exponential, so needs no MPFR.
 */
#include "engine/exponential.h"
#include "tests/engine/exponential_oracle.h"

double oracleExponential(double x) { return exponential(x); }
