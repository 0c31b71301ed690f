#include "obs-plugins/filter_properties.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "settings/presets.h"

extern "C" {
#include <obs/obs-module.h>
}

namespace {

constexpr const char* presetKey = "preset";
// The preset the values were last set from or matched: a preset in presetKey
// that differs was just chosen, one that is the same must not overwrite values
// changed since (OBS calls every list's callback when it shows the properties).
constexpr const char* appliedPresetKey = "preset_applied";
constexpr const char* customPreset = "";

struct NumberProperty {
  const char* key;
  const char* label;
  const char* help;
  double lowest;
  double highest;
  double step;
};

struct SwitchProperty {
  const char* key;
  const char* label;
  const char* help;
};

// The names, texts and ranges the other panels show: a threshold from 0 to
// 4081 (a neighbourhood changes by at most 16 x 255 = 4080, so from 4081 all
// blend), an intensity from 0.0001 to 100.
struct PropertyTable {
  SwitchProperty temporal{"temporal", "Temporal", "Temporal.Help"};
  SwitchProperty spatial{"spatial", "Spatial", "Spatial.Help"};
  NumberProperty threshold{"threshold", "Threshold", "Threshold.Help", 0, 4081, 1};
  NumberProperty intensity{"intensity", "Intensity", "Intensity.Help", 0.0001, 100, 0.0001};
};
const PropertyTable table;

// The locale's key of a preset's name: "Preset." and the label without spaces.
std::string presetTextKey(const char* label) {
  std::string key = "Preset.";
  for (const char* c = label; *c != '\0'; ++c) {
    if (*c != ' ') key += *c;
  }
  return key;
}

FilterSettings valuesOf(obs_data_t* settings) {
  FilterSettings values = defaultFilterSettings;
  values.temporalEnabled = obs_data_get_bool(settings, table.temporal.key) ? 1 : 0;
  values.spatialEnabled = obs_data_get_bool(settings, table.spatial.key) ? 1 : 0;
  const long long threshold = obs_data_get_int(settings, table.threshold.key);
  values.temporalThreshold = static_cast<std::uint32_t>(
      std::clamp<long long>(threshold, static_cast<long long>(table.threshold.lowest),
                            static_cast<long long>(table.threshold.highest)));
  const double intensity = obs_data_get_double(settings, table.intensity.key);
  values.spatialIntensity = std::isnan(intensity) ? defaultSpatialIntensity
                                                  : std::clamp(intensity, table.intensity.lowest,
                                                               table.intensity.highest);
  return values;
}

// The preset whose values run, or the custom entry.
std::string matchingPreset(obs_data_t* settings) {
  const FilterSettings values = valuesOf(settings);
  if (values.temporalEnabled == 0 || values.spatialEnabled == 0) return customPreset;
  for (const Preset& preset : presetTable) {
    if (preset.threshold == values.temporalThreshold &&
        preset.intensity == values.spatialIntensity) {
      return preset.label;
    }
  }
  return customPreset;
}

void setPreset(obs_data_t* settings, const std::string& label) {
  obs_data_set_string(settings, presetKey, label.c_str());
  obs_data_set_string(settings, appliedPresetKey, label.c_str());
}

// Whether a preset newly chosen was applied: both passes on, its threshold
// and intensity.
bool applyChosenPreset(obs_data_t* settings) {
  const std::string chosen = obs_data_get_string(settings, presetKey);
  if (chosen == obs_data_get_string(settings, appliedPresetKey)) return false;
  obs_data_set_string(settings, appliedPresetKey, chosen.c_str());
  const std::optional<Preset> preset = findPreset(chosen);
  if (!preset) return false;
  obs_data_set_bool(settings, table.temporal.key, true);
  obs_data_set_bool(settings, table.spatial.key, true);
  obs_data_set_int(settings, table.threshold.key, preset->threshold);
  obs_data_set_double(settings, table.intensity.key, preset->intensity);
  return true;
}

bool presetChanged(obs_properties_t*, obs_property_t*, obs_data_t* settings) {
  return applyChosenPreset(settings);
}

// A value changed by hand: the list shows the preset it makes, or Custom.
// The view is refreshed only when that entry changes, so that a slider being
// dragged stays in the hand.
bool valueChanged(obs_properties_t*, obs_property_t*, obs_data_t* settings) {
  const std::string matching = matchingPreset(settings);
  if (matching == obs_data_get_string(settings, presetKey)) return false;
  setPreset(settings, matching);
  return true;
}

void addPresetList(obs_properties_t* properties) {
  obs_property_t* list = obs_properties_add_list(properties, presetKey, obs_module_text("Preset"),
                                                 OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
  obs_property_set_long_description(list, obs_module_text("Preset.Help"));
  obs_property_list_add_string(list, obs_module_text("Preset.Custom"), customPreset);
  for (const Preset& preset : presetTable) {
    obs_property_list_add_string(list, obs_module_text(presetTextKey(preset.label).c_str()),
                                 preset.label);
  }
  obs_property_set_modified_callback(list, presetChanged);
}

void addSwitch(obs_properties_t* properties, const SwitchProperty& entry) {
  obs_property_t* box =
      obs_properties_add_bool(properties, entry.key, obs_module_text(entry.label));
  obs_property_set_long_description(box, obs_module_text(entry.help));
  obs_property_set_modified_callback(box, valueChanged);
}

}  // namespace

void setFilterDefaults(obs_data_t* settings) {
  obs_data_set_default_bool(settings, table.temporal.key,
                            defaultFilterSettings.temporalEnabled != 0);
  obs_data_set_default_bool(settings, table.spatial.key, defaultFilterSettings.spatialEnabled != 0);
  obs_data_set_default_int(settings, table.threshold.key, defaultFilterSettings.temporalThreshold);
  obs_data_set_default_double(settings, table.intensity.key,
                              defaultFilterSettings.spatialIntensity);
  obs_data_t* defaults = obs_data_get_defaults(settings);
  const std::string preset = matchingPreset(defaults);
  obs_data_release(defaults);
  obs_data_set_default_string(settings, presetKey, preset.c_str());
  obs_data_set_default_string(settings, appliedPresetKey, preset.c_str());
}

obs_properties_t* filterProperties() {
  obs_properties_t* properties = obs_properties_create();
  addPresetList(properties);
  addSwitch(properties, table.temporal);
  addSwitch(properties, table.spatial);
  const NumberProperty& threshold = table.threshold;
  obs_property_t* slider = obs_properties_add_int_slider(
      properties, threshold.key, obs_module_text(threshold.label),
      static_cast<int>(threshold.lowest), static_cast<int>(threshold.highest),
      static_cast<int>(threshold.step));
  obs_property_set_long_description(slider, obs_module_text(threshold.help));
  obs_property_set_modified_callback(slider, valueChanged);
  const NumberProperty& intensity = table.intensity;
  slider =
      obs_properties_add_float_slider(properties, intensity.key, obs_module_text(intensity.label),
                                      intensity.lowest, intensity.highest, intensity.step);
  obs_property_set_long_description(slider, obs_module_text(intensity.help));
  obs_property_set_modified_callback(slider, valueChanged);
  return properties;
}

FilterSettings readFilterSettings(obs_data_t* settings) {
  applyChosenPreset(settings);
  return valuesOf(settings);
}
