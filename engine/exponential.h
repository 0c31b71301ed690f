// The engine's natural exponential: the double nearest to e^x (correctly
// rounded, subnormal results and 0 included), the same bits on every build,
// processor and floating-point setting. It does not call the C library.
//
// exp(-0) is 1, exp(-inf) is 0, exp(NaN) is NaN; a positive x gets the
// correctly rounded value too (+inf past the largest double), although the
// spatial pass never asks for one. How it works and why its results are exact
// is in exponential_bound.md.
#pragma once

#include <cstdint>

// e^x, correctly rounded.
double exponential(double x);

// The quick evaluation: true and *result = e^x correctly rounded when its
// rounding test can decide, false when only the exact evaluation can.
bool exponentialQuick(double x, double* result);

// The exact evaluation, in integer arithmetic with as many bits as the
// rounding needs. Slow (microseconds), and needed about once in 10^8 calls.
double exponentialExact(double x);

// The values the vector forms leave to this code, one at a time: e^x[i] into
// first[i] for each bit i set in firstLanes, e^(2 x[i]) into second[i] for
// each bit i set in secondLanes; the number that took the exact evaluation.
std::int32_t exponentialLanes(const double* x, double* first, double* second, int firstLanes,
                              int secondLanes);
