/*
 * Binds the shared spatial and exponential kernel templates to the Sse2 vectors as plain functions
 * whose addresses fit a kernel table; the exponential's reduction table is supplied here too.
 */
#include "engine/x86/simd_sse2.h"
// The kernel template after the vectors it is built from.
#include "engine/x86/spatial_simd.h"
#include "engine/x86/x86_kernels.h"

void spatialBlocksSse2(const std::uint8_t* const luma[2], std::uint32_t* blocks,
                       std::int32_t halfWidth) {
  spatialBlocks<Sse2>(luma, blocks, halfWidth);
}

void spatialRowSse2(const SpatialRow& row) { spatialRow<Sse2>(row); }

std::int32_t exponentialsSse2(const double* x, double* first, double* second, std::int32_t count) {
  return exponentials<Sse2>(exponential_reduction::table(), x, first, second, count);
}
