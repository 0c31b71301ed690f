// The four settings a user chooses, and how a front end hands them to the filter.
#pragma once

#include <cstdint>

#include "instance/denoiser_instance.h"
#include "instance/lifecycle.h"

struct FilterSettings {
  bool temporalEnabled = true;
  bool spatialEnabled = true;
  std::uint32_t temporalThreshold = defaultTemporalThreshold;
  double spatialIntensity = defaultSpatialIntensity;
};

inline void applySettings(const FilterSettings& settings, DenoiserInstance& instance) {
  instance.temporalEnabled = settings.temporalEnabled ? 1 : 0;
  instance.spatialEnabled = settings.spatialEnabled ? 1 : 0;
  instance.temporalThreshold = settings.temporalThreshold;
  instance.spatialIntensity = settings.spatialIntensity;
}
