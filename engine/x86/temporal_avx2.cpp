#include "engine/x86/simd_avx2.h"
// The kernel template after the vectors it is built from.
#include "engine/x86/temporal_simd.h"
#include "engine/x86/x86_kernels.h"

void temporalBlocksAvx2(const std::uint8_t* const now[2], const std::uint8_t* const before[2],
                        std::uint32_t* blocks, std::int32_t halfWidth) {
  temporalBlocks<Avx2>(now, before, blocks, halfWidth);
}

void temporalRowAvx2(const TemporalRow& row) { temporalRow<Avx2>(row); }
