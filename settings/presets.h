// The five presets every front end offers, in the dialog's list order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/filter_settings.h"

struct Preset {
  const char* label;
  double intensity;
  std::uint32_t threshold;
};

inline constexpr Preset presetTable[] = {
    {"Careful", 2.0, 30},
    {"Normal", 4.0, 30},
    {"Medium Slow Motion", 4.0, 50},
    {"Medium Fast Motion", 20.0, 30},
    {"Hard", 20.0, 50},
};

// The preset whose label matches, ignoring case.
std::optional<Preset> findPreset(std::string_view label);

// The labels in list order, separated by ", " and the last by `lastSeparator`.
std::string presetNames(std::string_view lastSeparator);

// A preset chooses the threshold and the intensity; the switches stay.
inline void applyPreset(const Preset& preset, FilterSettings& settings) {
  settings.temporalThreshold = preset.threshold;
  settings.spatialIntensity = preset.intensity;
}
