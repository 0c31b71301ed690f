// A double's representation as a 64-bit integer, and back, for the scalar
// exponentials. Not for the instruction-set files: an inline function with
// external linkage there may leave a copy in vector code for every caller.
#pragma once

#include <cstdint>
#include <cstring>

inline std::uint64_t bitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double fromBits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}
