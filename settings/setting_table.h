// The four settings a user chooses, described once, in the manner of FFmpeg's
// AVOption tables: every front end takes its names, help texts, defaults,
// ranges and checks from here. A new front end walks `settingTable`: for each
// setting it shows (`frontEnds`), a control of `kind` named `name`, shown as
// `label` with `help`, starting at `defaultValue`, from `panelMinimum()` to
// `panelMaximum` in steps of `settingStep()`; then `setSetting` puts each
// value where the filter reads it.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/filter_settings.h"

enum class SettingKind {
  onOff,        // a pass switched on (1) or off (0)
  wholeNumber,  // an unsigned 32-bit integer
  number,       // a double
};

// Where FilterSettings holds a setting: the table's order.
enum class SettingField { temporalEnabled, spatialEnabled, temporalThreshold, spatialIntensity };

// The front ends that show a setting, as bits of `SettingOption::frontEnds`.
namespace shownIn {
constexpr unsigned commandLine = 1u << 0;   // tavik-denoise
constexpr unsigned frei0rPlugin = 1u << 1;  // its parameters, for FFmpeg, MLT and GStreamer
constexpr unsigned kdenlive = 1u << 2;      // share/kdenlive
constexpr unsigned shotcut = 1u << 3;       // share/shotcut
constexpr unsigned editorDialog = 1u << 4;  // the Windows module's configuration dialog
constexpr unsigned obsFilter = 1u << 5;     // the OBS Studio filter's properties
constexpr unsigned everyFrontEnd =
    commandLine | frei0rPlugin | kdenlive | shotcut | editorDialog | obsFilter;
}  // namespace shownIn

struct SettingOption {
  SettingField field;
  const char* name;    // the command line's --NAME (--no-NAME for a pass), the plug-in's parameter
  const char* label;   // a panel's name for its control
  const char* what;    // the setting in a sentence's words
  const char* help;    // a panel's one line on it, its tooltip
  const char* effect;  // what its values do, after its range in longer texts; null for a pass
  SettingKind kind;
  double defaultValue;
  double minimum;       // the least the filter takes, or for `aboveMinimum` the bound below
  bool aboveMinimum;    // only values greater than `minimum`
  double maximum;       // the most the filter takes (infinity: no bound)
  int decimals;         // the digits a panel offers after the point: its step is 10^-decimals
  double panelMaximum;  // a slider's end: where larger values stop mattering or the hosts end
  double hostScale;     // the setting for a host parameter of 1 (frei0r's run from 0 to 1)
  unsigned frontEnds;
};

// field, name, label, what, help, effect, kind, default, minimum, aboveMinimum,
// maximum, decimals, panelMaximum, hostScale, frontEnds
inline constexpr SettingOption settingTable[] = {
    {SettingField::temporalEnabled, "temporal", "Temporal pass", "temporal pass",
     "Blend still areas with the previous output", nullptr, SettingKind::onOff,
     double{defaultFilterSettings.temporalEnabled}, 0, false, 1, 0, 1, 1, shownIn::everyFrontEnd},
    {SettingField::spatialEnabled, "spatial", "Spatial pass", "spatial pass",
     "Smooth flat areas within the frame", nullptr, SettingKind::onOff,
     double{defaultFilterSettings.spatialEnabled}, 0, false, 1, 0, 1, 1, shownIn::everyFrontEnd},
    // No 4 x 4 neighbourhood changes by more than 16 x 255 = 4080: from 4081
    // every neighbourhood blends, and a slider need go no further.
    {SettingField::temporalThreshold, "threshold", "Threshold", "temporal threshold",
     "Temporal threshold: how much a neighbourhood may change and still be blended; 0 switches "
     "blending off, and from 4081 every neighbourhood blends",
     "0 switches blending off", SettingKind::wholeNumber, double{defaultTemporalThreshold}, 0,
     false, double{std::numeric_limits<std::uint32_t>::max()}, 0, 16 * 255 + 1, 10000,
     shownIn::everyFrontEnd},
    {SettingField::spatialIntensity, "intensity", "Intensity", "spatial intensity",
     "Spatial intensity: larger smooths more", "larger smooths more", SettingKind::number,
     defaultSpatialIntensity, 0, true, std::numeric_limits<double>::infinity(), 4, 100, 100,
     shownIn::everyFrontEnd},
};

constexpr const SettingOption& settingOption(SettingField field) {
  return settingTable[static_cast<int>(field)];
}

static_assert(std::size(settingTable) == 4);
static_assert(settingOption(SettingField::spatialIntensity).field ==
              SettingField::spatialIntensity);

// 10^-decimals, the finest difference a panel shows.
double settingStep(const SettingOption& option);
// The least value a panel offers: the minimum, or one step above it.
double panelMinimum(const SettingOption& option);

// The rule of the setting's values: in its range, finite, and whole where its
// kind is.
bool acceptableSetting(const SettingOption& option, double value);

// Puts a value where the filter reads it; `value` must be acceptable.
void setSetting(FilterSettings& settings, SettingField field, double value);

// The whole text as the setting's value: decimal digits for a whole number or
// a pass, a decimal number as the dialog reads it for a number; nullopt for
// anything else or a value the rule refuses.
std::optional<double> settingFromText(const SettingOption& option, std::string_view text);

// The shortest text that reads back as `value`: "30", "0.003", "10000".
std::string numberText(double value);
// A setting's value as the texts show it: "30", and for a number "4.0".
std::string settingValueText(const SettingOption& option, double value);
// "0 to 4294967295", "a number greater than 0".
std::string settingRangeText(const SettingOption& option);
// What a usage error expects: "an unsigned 32-bit integer (0 to 4294967295)",
// "a finite number greater than 0".
std::string settingExpectation(const SettingOption& option);

// A host's parameter from 0 to 1 as the setting: held to that range (NaN as
// 0) and rounded to the setting's steps, so that the values people type, and
// so every preset, come through exactly.
double settingFromHostParameter(const SettingOption& option, double parameter);
double hostParameterFromSetting(const SettingOption& option, double value);
