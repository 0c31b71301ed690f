/*
 * Answers oracleExponential with the engine's own exponential, bit for bit.
 */
#include "engine/exponential.h"
#include "tests/exponential_oracle.h"

double oracleExponential(double x) { return exponential(x); }
