// The five presets the dialog and the command line offer, in list order.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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
