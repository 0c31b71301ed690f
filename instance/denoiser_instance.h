// The per-instance record: the user's four settings and the working buffers.
// The host allocates it with the size the filter definition announces, so it
// stays a plain record with no constructor.
#pragma once

#include <cstdint>

#include "engine/frame_view.h"

struct DenoiserInstance {
  std::uint8_t* lumaSource;
  Pixel32* stageFrame;  // buffers are held by their lowest address
  std::uint8_t* lumaTemporal;
  Pixel32* historyFrame;
  std::uint8_t* lumaHistory;
  std::uint32_t* blockDiff;
  std::uint32_t* blockSum;
  std::int32_t lumaStride;
  double spatialIntensity;
  std::uint32_t temporalThreshold;
  std::uint8_t temporalEnabled;
  std::uint8_t spatialEnabled;
};
