/*
 * Keeps the host's raw values and turns them into filter settings only when a picture needs them.
 * Setting and getting touch just the stored doubles and the preset's text; applying converts each
 * double through the setting table, then lets a recognised preset overwrite its share. The table
 * also supplies the names, types, defaults and explanations, so indexes here must stay one ahead
 * of its rows.
 */
#include "frei0r/plugin_parameters.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "settings/presets.h"
#include "settings/setting_table.h"

namespace {

// The preset's parameter comes first; each setting follows in the table's
// order, as a host's double from 0 to 1.
const SettingOption& settingAt(int index) { return settingTable[index - 1]; }

// These checks tie the enum to the table: settingAt subtracts 1 blindly, so a row added or moved
// without its enumerator would make an index reach the wrong setting.
static_assert(parameterCount == 1 + static_cast<int>(std::size(settingTable)));
static_assert(thresholdParameter == 1 + static_cast<int>(SettingField::temporalThreshold));
static_assert(intensityParameter == 1 + static_cast<int>(SettingField::spatialIntensity));
constexpr bool pluginShowsEverySetting() {
  for (const SettingOption& option : settingTable) {
    if ((option.frontEnds & shownIn::frei0rPlugin) == 0) return false;
  }
  return true;
}
static_assert(pluginShowsEverySetting(), "the parameters' indexes are the table's");

// Initialised from the top down: the choices go into the preset's explanation, which goes into the
// list of explanations, so their order in the file matters.
const std::string presetChoices = presetNames(" or ");
const std::string presetExplanation =
    presetChoices +
    " (any case); sets the threshold and the intensity. Empty or 0: use those two "
    "parameters";

std::string capitalized(std::string_view text) {
  std::string shown(text);
  if (!shown.empty() && shown[0] >= 'a' && shown[0] <= 'z')
    shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
  return shown;
}

// A number's explanation tells the host's scale: "Temporal threshold / 10000
// (0.003 = 30, the default); 0 switches blending off".
std::string explanation(const SettingOption& option) {
  if (option.kind == SettingKind::onOff) return option.help;
  const std::string defaultParameter =
      numberText(hostParameterFromSetting(option, option.defaultValue));
  return capitalized(option.what) + " / " + numberText(option.hostScale) + " (" + defaultParameter +
         " = " + settingValueText(option, option.defaultValue) + ", the default); " + option.effect;
}

// Built once and never changed, because describeParameter hands the host bare pointers into these
// strings.
const std::vector<std::string> explanations = [] {
  std::vector<std::string> texts{presetExplanation};
  for (const SettingOption& option : settingTable) texts.push_back(explanation(option));
  return texts;
}();

int parameterType(int index) {
  // The preset has no row in the table, so it must be answered before settingAt, which would read
  // index -1.
  if (index == presetParameter) return F0R_PARAM_STRING;
  return settingAt(index).kind == SettingKind::onOff ? F0R_PARAM_BOOL : F0R_PARAM_DOUBLE;
}

const char* parameterName(int index) {
  return index == presetParameter ? "preset" : settingAt(index).name;
}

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
    // Made unsigned first: a negative char would widen to eight hex digits and be cut off by the
    // buffer.
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte >= 0x7f || byte == '\\') {
      // Room for the backslash, the x, two digits and the terminator: a newline becomes \x0a.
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
  info = {parameterName(index), parameterType(index), explanations[index].c_str()};
  return true;
}

PluginParameters::PluginParameters() {
  values_[presetParameter] = 0.0;
  for (int index = presetParameter + 1; index < parameterCount; ++index) {
    const SettingOption& option = settingAt(index);
    values_[index] = hostParameterFromSetting(option, option.defaultValue);
  }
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
    // The set's insertion comes last in the condition, so only unknown names enter it, and it
    // succeeds once for each hash.
    std::fprintf(stderr,
                 "tavik_denoiser: unknown preset '%s' (expected %s); using the threshold and "
                 "intensity\n",
                 shownName(chosen).c_str(), presetChoices.c_str());
  }
  // An unknown name is kept too: the host reads back what it set, and applyTo finds no preset for
  // it.
  preset_ = chosen;
}

// The preset comes out as a pointer into preset_ itself, not a copy, so a later set of the preset
// can invalidate it.
void PluginParameters::get(int index, void* value) {
  if (index < 0 || index >= parameterCount || value == nullptr) return;
  if (index == presetParameter) {
    *static_cast<char**>(value) = preset_.data();
  } else {
    *static_cast<double*>(value) = values_[index];
  }
}

void PluginParameters::applyTo(FilterSettings& settings) const {
  for (int index = presetParameter + 1; index < parameterCount; ++index) {
    const SettingOption& option = settingAt(index);
    setSetting(settings, option.field, settingFromHostParameter(option, values_[index]));
  }
  // Last, since the loop has just written the threshold and intensity that a preset replaces.
  if (const std::optional<Preset> preset = namedPreset(preset_)) applyPreset(*preset, settings);
}
