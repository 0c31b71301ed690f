#include "engine/x86/simd_sse2.h"
// The kernel template after the vectors it is built from.
#include "engine/x86/temporal_simd.h"
#include "engine/x86/x86_kernels.h"

void temporalBlocksSse2(const std::uint8_t* const now[2], const std::uint8_t* const before[2],
                        std::uint32_t* blocks, std::int32_t halfWidth) {
  temporalBlocks<Sse2>(now, before, blocks, halfWidth);
}

void temporalRowSse2(const TemporalRow& row) { temporalRow<Sse2>(row); }
