// The AVX2 kernel set: the kernel templates built with Avx2 vectors. Only
// this file of the set gets the instruction-set flags.
#include "engine/x86/simd_avx2.h"
// The kernel templates after the vectors they are built from.
#include "engine/simd/luma_simd.h"
#include "engine/simd/spatial_simd.h"
#include "engine/simd/temporal_simd.h"
#include "engine/x86/x86_kernels.h"

namespace {

void lumaRowAvx2(const Pixel32* pixels, std::uint8_t* luma, std::int32_t count) {
  lumaRow<Avx2>(pixels, luma, count);
}

void temporalBlocksAvx2(const std::uint8_t* const now[2], const std::uint8_t* const before[2],
                        std::uint32_t* blocks, std::int32_t halfWidth) {
  temporalBlocks<Avx2>(now, before, blocks, halfWidth);
}

void temporalRowAvx2(const TemporalRow& row) { temporalRow<Avx2>(row); }

void spatialBlocksAvx2(const std::uint8_t* const luma[2], std::uint32_t* blocks,
                       std::int32_t halfWidth) {
  spatialBlocks<Avx2>(luma, blocks, halfWidth);
}

void spatialRowAvx2(const SpatialRow& row) { spatialRow<Avx2>(row); }

std::int32_t exponentialsAvx2(const double* x, double* first, double* second, std::int32_t count) {
  return exponentials<Avx2>(exponential_reduction::table(), x, first, second, count);
}

const EngineKernels kernels{"avx2",          lumaRowAvx2,       temporalBlocksAvx2,
                            temporalRowAvx2, spatialBlocksAvx2, spatialRowAvx2,
                            exponentialsAvx2};

}  // namespace

// The check covers the operating system's support for the wide registers too.
// The AVX2 exponential takes its exact products from fused multiply-adds.
const EngineKernels* avx2Kernels() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? &kernels : nullptr;
}
