#include "obs-plugins/filter_properties.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include "settings/presets.h"
#include "settings/setting_table.h"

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

// The settings as the table describes them; OBS keeps each under its name.
const SettingOption& temporal = settingOption(SettingField::temporalEnabled);
const SettingOption& spatial = settingOption(SettingField::spatialEnabled);
const SettingOption& threshold = settingOption(SettingField::temporalThreshold);
const SettingOption& intensity = settingOption(SettingField::spatialIntensity);

// The locale's keys of a setting's label and help: its name with a capital
// ("Threshold", "Threshold.Help"). OBS hands back the key itself when the
// locale lacks it, so the keys live as long as the module.
struct LocaleKeys {
  std::string label[std::size(settingTable)];
  std::string help[std::size(settingTable)];
};

const LocaleKeys& localeKeys() {
  static const LocaleKeys keys = [] {
    LocaleKeys made;
    for (const SettingOption& option : settingTable) {
      std::string key = option.name;
      key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
      made.label[static_cast<int>(option.field)] = key;
      made.help[static_cast<int>(option.field)] = key + ".Help";
    }
    return made;
  }();
  return keys;
}

const char* labelText(const SettingOption& option) {
  return obs_module_text(localeKeys().label[static_cast<int>(option.field)].c_str());
}

const char* helpText(const SettingOption& option) {
  return obs_module_text(localeKeys().help[static_cast<int>(option.field)].c_str());
}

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
  values.temporalEnabled = obs_data_get_bool(settings, temporal.name) ? 1 : 0;
  values.spatialEnabled = obs_data_get_bool(settings, spatial.name) ? 1 : 0;
  // Held to what the sliders offer, as a value a script stored may lie outside.
  const long long thresholdValue = obs_data_get_int(settings, threshold.name);
  values.temporalThreshold = static_cast<std::uint32_t>(
      std::clamp<long long>(thresholdValue, static_cast<long long>(panelMinimum(threshold)),
                            static_cast<long long>(threshold.panelMaximum)));
  const double intensityValue = obs_data_get_double(settings, intensity.name);
  values.spatialIntensity =
      std::isnan(intensityValue)
          ? defaultSpatialIntensity
          : std::clamp(intensityValue, panelMinimum(intensity), intensity.panelMaximum);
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
  obs_data_set_bool(settings, temporal.name, true);
  obs_data_set_bool(settings, spatial.name, true);
  obs_data_set_int(settings, threshold.name, preset->threshold);
  obs_data_set_double(settings, intensity.name, preset->intensity);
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

// A control of the setting's kind, from its panel minimum to its slider's end.
void addSetting(obs_properties_t* properties, const SettingOption& option) {
  obs_property_t* control = nullptr;
  switch (option.kind) {
    case SettingKind::onOff:
      control = obs_properties_add_bool(properties, option.name, labelText(option));
      break;
    case SettingKind::wholeNumber:
      control = obs_properties_add_int_slider(
          properties, option.name, labelText(option), static_cast<int>(panelMinimum(option)),
          static_cast<int>(option.panelMaximum), static_cast<int>(settingStep(option)));
      break;
    case SettingKind::number:
      control = obs_properties_add_float_slider(properties, option.name, labelText(option),
                                                panelMinimum(option), option.panelMaximum,
                                                settingStep(option));
      break;
  }
  obs_property_set_long_description(control, helpText(option));
  obs_property_set_modified_callback(control, valueChanged);
}

}  // namespace

void setFilterDefaults(obs_data_t* settings) {
  obs_data_set_default_bool(settings, temporal.name, temporal.defaultValue != 0);
  obs_data_set_default_bool(settings, spatial.name, spatial.defaultValue != 0);
  obs_data_set_default_int(settings, threshold.name,
                           static_cast<long long>(threshold.defaultValue));
  obs_data_set_default_double(settings, intensity.name, intensity.defaultValue);
  obs_data_t* defaults = obs_data_get_defaults(settings);
  const std::string preset = matchingPreset(defaults);
  obs_data_release(defaults);
  obs_data_set_default_string(settings, presetKey, preset.c_str());
  obs_data_set_default_string(settings, appliedPresetKey, preset.c_str());
}

obs_properties_t* filterProperties() {
  obs_properties_t* properties = obs_properties_create();
  addPresetList(properties);
  for (const SettingOption& option : settingTable) {
    if ((option.frontEnds & shownIn::obsFilter) != 0) addSetting(properties, option);
  }
  return properties;
}

FilterSettings readFilterSettings(obs_data_t* settings) {
  applyChosenPreset(settings);
  return valuesOf(settings);
}
