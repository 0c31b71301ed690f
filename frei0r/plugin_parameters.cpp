#include "frei0r/plugin_parameters.h"

#include <cstdio>
#include <functional>
#include <optional>

#include "frei0r/parameter_mapping.h"
#include "settings/presets.h"

namespace {

const std::string presetChoices = presetNames(" or ");
const std::string presetExplanation =
    presetChoices +
    " (any case); sets the threshold and the intensity. Empty or 0: use those two "
    "parameters";

const f0r_param_info_t parameterTable[parameterCount] = {
    {"preset", F0R_PARAM_STRING, presetExplanation.c_str()},
    {"temporal", F0R_PARAM_BOOL, "Blend still areas with the previous output"},
    {"spatial", F0R_PARAM_BOOL, "Smooth flat areas within the frame"},
    {"threshold", F0R_PARAM_DOUBLE,
     "Temporal threshold / 10000 (0.003 = 30, the default); 0 switches blending off"},
    {"intensity", F0R_PARAM_DOUBLE,
     "Spatial intensity / 100 (0.04 = 4.0, the default); larger smooths more"},
};

// Kdenlive stores "0" for a string parameter that was never set, and shows
// "0" as the list entry for no preset.
bool meansNoPreset(const std::string& name) { return name.empty() || name == "0"; }

std::optional<Preset> namedPreset(const std::string& name) {
  if (meansNoPreset(name)) return std::nullopt;
  return findPreset(name);
}

// A host's name as one short line of plain text: a name of any bytes and any
// length would otherwise be echoed to the terminal whole.
std::string shownName(const std::string& name) {
  constexpr std::size_t shownBytes = 40;
  std::string shown;
  for (std::size_t i = 0; i < name.size() && i < shownBytes; ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte >= 0x7f || byte == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  if (name.size() > shownBytes) shown += "... (" + std::to_string(name.size()) + " bytes)";
  return shown;
}

}  // namespace

bool describeParameter(int index, f0r_param_info_t& info) {
  if (index < 0 || index >= parameterCount) return false;
  info = parameterTable[index];
  return true;
}

PluginParameters::PluginParameters() {
  values_[presetParameter] = 0.0;
  values_[temporalParameter] = parameterFromSwitch(true);
  values_[spatialParameter] = parameterFromSwitch(true);
  values_[thresholdParameter] = parameterFromThreshold(defaultTemporalThreshold);
  values_[intensityParameter] = parameterFromIntensity(defaultSpatialIntensity);
}

void PluginParameters::set(int index, const void* value) {
  if (index < 0 || index >= parameterCount || value == nullptr) return;
  if (index != presetParameter) {
    values_[index] = *static_cast<const double*>(value);
    return;
  }
  const char* name = *static_cast<const char* const*>(value);
  const std::string chosen = name == nullptr ? std::string() : name;
  // Hosts set every parameter before every frame: report each bad name once.
  if (chosen != preset_ && !meansNoPreset(chosen) && !namedPreset(chosen) &&
      reportedPresets_.insert(std::hash<std::string>{}(chosen)).second) {
    std::fprintf(stderr,
                 "tavik_denoiser: unknown preset '%s' (expected %s); using the threshold and "
                 "intensity\n",
                 shownName(chosen).c_str(), presetChoices.c_str());
  }
  preset_ = chosen;
}

void PluginParameters::get(int index, void* value) {
  if (index < 0 || index >= parameterCount || value == nullptr) return;
  if (index == presetParameter) {
    *static_cast<char**>(value) = preset_.data();
  } else {
    *static_cast<double*>(value) = values_[index];
  }
}

void PluginParameters::applyTo(FilterSettings& settings) const {
  settings.temporalEnabled = switchFromParameter(values_[temporalParameter]) ? 1 : 0;
  settings.spatialEnabled = switchFromParameter(values_[spatialParameter]) ? 1 : 0;
  if (const std::optional<Preset> preset = namedPreset(preset_)) {
    applyPreset(*preset, settings);
  } else {
    settings.temporalThreshold = thresholdFromParameter(values_[thresholdParameter]);
    settings.spatialIntensity = intensityFromParameter(values_[intensityParameter]);
  }
}
