#include "engine/x86/x86_kernels.h"

namespace {

const EngineKernels sse2{"sse2",          lumaRowSse2,       temporalBlocksSse2,
                         temporalRowSse2, spatialBlocksSse2, spatialRowSse2,
                         exponentialsSse2};
const EngineKernels avx2{"avx2",          lumaRowAvx2,       temporalBlocksAvx2,
                         temporalRowAvx2, spatialBlocksAvx2, spatialRowAvx2,
                         exponentialsAvx2};

}  // namespace

const EngineKernels* sse2Kernels() { return __builtin_cpu_supports("sse2") ? &sse2 : nullptr; }

// The check covers the operating system's support for the wide registers too.
// The AVX2 exponential takes its exact products from fused multiply-adds.
const EngineKernels* avx2Kernels() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? &avx2 : nullptr;
}
