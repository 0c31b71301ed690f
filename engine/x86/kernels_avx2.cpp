// The AVX2 kernel set: the kernel templates built with Avx2 vectors. Only
// this file of the set gets the instruction-set flags.
#include "engine/x86/simd_avx2.h"
// The kernel templates after the vectors they are built from.
#include "engine/simd/kernel_set.h"
#include "engine/x86/x86_kernels.h"

namespace {

const EngineKernels kernels = kernelSet<Avx2>("avx2");

}  // namespace

// The check covers the operating system's support for the wide registers too.
// The AVX2 exponential takes its exact products from fused multiply-adds.
const EngineKernels* avx2Kernels() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? &kernels : nullptr;
}
