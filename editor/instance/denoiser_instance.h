// The per-instance record: the working buffers of a run and the user's four
// settings. The host allocates it with the size the filter definition
// announces, so it stays a plain record with no constructor.
#pragma once

#include <cstddef>

#include "engine/filter_settings.h"
#include "engine/working_buffers.h"

struct DenoiserInstance {
  WorkingBuffers buffers;
  FilterSettings settings;
};

#if defined(_WIN32) && !defined(_WIN64)
// The editor's 48-byte record, field by field: saved projects and the host's
// copies of an instance depend on it.
static_assert(sizeof(DenoiserInstance) == 48, "instance record layout");
static_assert(offsetof(DenoiserInstance, buffers.lumaSource) == 0, "instance record layout");
static_assert(offsetof(DenoiserInstance, buffers.stageFrame) == 4, "instance record layout");
static_assert(offsetof(DenoiserInstance, buffers.lumaTemporal) == 8, "instance record layout");
static_assert(offsetof(DenoiserInstance, buffers.historyFrame) == 12, "instance record layout");
static_assert(offsetof(DenoiserInstance, buffers.lumaHistory) == 16, "instance record layout");
static_assert(offsetof(DenoiserInstance, buffers.blockDiff) == 20, "instance record layout");
static_assert(offsetof(DenoiserInstance, buffers.blockSum) == 24, "instance record layout");
static_assert(offsetof(DenoiserInstance, buffers.lumaStride) == 28, "instance record layout");
static_assert(offsetof(DenoiserInstance, settings.spatialIntensity) == 32,
              "instance record layout");
static_assert(offsetof(DenoiserInstance, settings.temporalThreshold) == 40,
              "instance record layout");
static_assert(offsetof(DenoiserInstance, settings.temporalEnabled) == 44, "instance record layout");
static_assert(offsetof(DenoiserInstance, settings.spatialEnabled) == 45, "instance record layout");
#endif
