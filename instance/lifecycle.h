// Settings defaults and the working buffers of a run, without the host's records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "instance/denoiser_instance.h"

constexpr double defaultSpatialIntensity = 4.0;
constexpr std::uint32_t defaultTemporalThreshold = 30;

// Default settings; every buffer field null, so an end before any start frees nothing.
void initInstance(DenoiserInstance& instance);

// Allocates the buffers for frames of this geometry and clears the history to
// black. Returns 0, or 1 when a size cannot be represented or memory runs out,
// in which case every buffer field is null.
int startInstance(DenoiserInstance& instance, std::int32_t width, std::int32_t height,
                  std::int32_t pitch);

// Releases every buffer and nulls its field; a second end changes nothing.
void endInstance(DenoiserInstance& instance);

// Byte sizes of one run's buffers; `valid` is false when they cannot be represented.
struct BufferSizes {
  bool valid;
  std::int32_t lumaStride;
  std::size_t frameBytes;
  std::size_t lumaBytes;
  std::size_t gridBytes;
};
BufferSizes bufferSizes(std::int32_t width, std::int32_t height, std::int32_t pitch);
