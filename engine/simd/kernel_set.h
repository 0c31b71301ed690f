// A whole kernel set from the templates, for the vectors V: a set's file
// includes its traits header, then this, and names the set it builds.
#pragma once

#include "engine/simd/history_simd.h"
#include "engine/simd/luma_simd.h"
#include "engine/simd/spatial_simd.h"
#include "engine/simd/temporal_simd.h"

namespace {

template <class V>
std::int32_t tableExponentials(const double* x, double* first, double* second, std::int32_t count) {
  return exponentials<V>(exponential_reduction::table(), x, first, second, count);
}

template <class V>
constexpr EngineKernels kernelSet(const char* name) {
  return {name,          lumaRow<V>,           temporalBlocks<V>, temporalRow<V>, spatialBlocks<V>,
          spatialRow<V>, tableExponentials<V>, historyRows<V>};
}

}  // namespace
