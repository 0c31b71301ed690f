// The x86 kernel sets. Each function lives in a file of its own, built for its
// instruction set; the sets are offered only on processors that have it.
#pragma once

#include "engine/kernels.h"

const EngineKernels* sse2Kernels();
const EngineKernels* avx2Kernels();

void lumaRowSse2(const Pixel32* pixels, std::uint8_t* luma, std::int32_t count);
void temporalBlocksSse2(const std::uint8_t* const now[2], const std::uint8_t* const before[2],
                        std::uint32_t* blocks, std::int32_t halfWidth);
void temporalRowSse2(const TemporalRow& row);
void spatialBlocksSse2(const std::uint8_t* const luma[2], std::uint32_t* blocks,
                       std::int32_t halfWidth);
void spatialRowSse2(const SpatialRow& row);
std::int32_t exponentialsSse2(const double* x, double* first, double* second, std::int32_t count);

void lumaRowAvx2(const Pixel32* pixels, std::uint8_t* luma, std::int32_t count);
void temporalBlocksAvx2(const std::uint8_t* const now[2], const std::uint8_t* const before[2],
                        std::uint32_t* blocks, std::int32_t halfWidth);
void temporalRowAvx2(const TemporalRow& row);
void spatialBlocksAvx2(const std::uint8_t* const luma[2], std::uint32_t* blocks,
                       std::int32_t halfWidth);
void spatialRowAvx2(const SpatialRow& row);
std::int32_t exponentialsAvx2(const double* x, double* first, double* second, std::int32_t count);
