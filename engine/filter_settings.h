// The four settings a user chooses, as the frame procedure reads them.
#pragma once

#include <cstdint>

// The switches are bytes, 0 off and anything else on, because the editor's
// instance record stores them so; writers store 0 or 1.
struct FilterSettings {
  double spatialIntensity;
  std::uint32_t temporalThreshold;
  std::uint8_t temporalEnabled;
  std::uint8_t spatialEnabled;
};

constexpr double defaultSpatialIntensity = 4.0;
constexpr std::uint32_t defaultTemporalThreshold = 30;
constexpr FilterSettings defaultFilterSettings{defaultSpatialIntensity, defaultTemporalThreshold, 1,
                                               1};
