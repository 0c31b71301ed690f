// e^x correctly rounded to a double, for the tests' reference model and
// checks: MPFR in the native tree; the 32-bit Windows tree has no MPFR and
// uses the engine's own function, which the native checks hold to MPFR.
#pragma once

double oracleExponential(double x);
