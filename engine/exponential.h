// The natural exponential of the C library, as the spatial pass calls it.
//
// glibc's exp() is a wrapper that calls __exp_finite and then sets errno when
// the result overflows or underflows. The spatial pass calls it a million
// times a frame and never reads errno, and the wrapper took a sixth of the
// frame's time; where the build found __exp_finite, the pass calls it
// directly: the same function, so the same results. Elsewhere exp() it is.
#pragma once

#include <cmath>

#ifdef TAVIK_EXP_FINITE
extern "C" double __exp_finite(double);  // NOLINT(bugprone-reserved-identifier)
__asm__(".symver __exp_finite,__exp_finite@GLIBC_2.15");
#endif

inline double exponential(double x) {
#ifdef TAVIK_EXP_FINITE
  return __exp_finite(x);
#else
  return std::exp(x);
#endif
}
