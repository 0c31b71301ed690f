#include "engine/x86/processor_features.h"

#include <cpuid.h>

#include <cstdint>

namespace {

// The state components XCR0 enables: the operating system saves them.
std::uint64_t enabledState() {
  std::uint32_t low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return static_cast<std::uint64_t>(high) << 32 | low;
}

}  // namespace

bool processorRunsAvx512() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  constexpr unsigned fma = 1u << 12, osxsave = 1u << 27;
  if ((c & (fma | osxsave)) != (fma | osxsave)) return false;
  // SSE and AVX state (bits 1, 2), the opmask registers (5), the upper halves
  // of ZMM0-15 (6) and ZMM16-31 (7).
  constexpr std::uint64_t zmmState = 0xE6;
  if ((enabledState() & zmmState) != zmmState) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  constexpr unsigned f = 1u << 16, dq = 1u << 17, bw = 1u << 30, vl = 1u << 31;
  return (b & (f | dq | bw | vl)) == (f | dq | bw | vl);
}
