// The SSE2 kernel set: the kernel templates built with Sse2 vectors. Only
// this file of the set gets the instruction-set flags.
#include "engine/x86/simd_sse2.h"
// The kernel templates after the vectors they are built from.
#include "engine/simd/luma_simd.h"
#include "engine/simd/spatial_simd.h"
#include "engine/simd/temporal_simd.h"
#include "engine/x86/x86_kernels.h"

namespace {

void lumaRowSse2(const Pixel32* pixels, std::uint8_t* luma, std::int32_t count) {
  lumaRow<Sse2>(pixels, luma, count);
}

void temporalBlocksSse2(const std::uint8_t* const now[2], const std::uint8_t* const before[2],
                        std::uint32_t* blocks, std::int32_t halfWidth) {
  temporalBlocks<Sse2>(now, before, blocks, halfWidth);
}

void temporalRowSse2(const TemporalRow& row) { temporalRow<Sse2>(row); }

void spatialBlocksSse2(const std::uint8_t* const luma[2], std::uint32_t* blocks,
                       std::int32_t halfWidth) {
  spatialBlocks<Sse2>(luma, blocks, halfWidth);
}

void spatialRowSse2(const SpatialRow& row) { spatialRow<Sse2>(row); }

std::int32_t exponentialsSse2(const double* x, double* first, double* second, std::int32_t count) {
  return exponentials<Sse2>(exponential_reduction::table(), x, first, second, count);
}

const EngineKernels kernels{"sse2",          lumaRowSse2,       temporalBlocksSse2,
                            temporalRowSse2, spatialBlocksSse2, spatialRowSse2,
                            exponentialsSse2};

}  // namespace

const EngineKernels* sse2Kernels() { return __builtin_cpu_supports("sse2") ? &kernels : nullptr; }
