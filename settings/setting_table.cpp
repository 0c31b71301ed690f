/*
 * Applies the rules in a setting's table row: checks values, reads and writes them as text, and
 * maps them to and from a host's parameter. Typed text goes through a parser chosen by kind and
 * then acceptableSetting. setSetting checks nothing itself, so a value must be accepted before it
 * is stored.
 */
#include "settings/setting_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "settings/digits_text.h"
#include "settings/intensity_text.h"

namespace {

// 10^decimals, exact for the few digits a setting has (and free of how
// precisely a C library's pow works).
double stepsPerUnit(const SettingOption& option) {
  double steps = 1.0;
  for (int digit = 0; digit < option.decimals; ++digit) steps *= 10.0;
  return steps;
}

bool whole(double value) { return std::floor(value) == value; }

std::optional<double> digitsFromText(const SettingOption& option, std::string_view text) {
  // Only kinds with a finite maximum come here; casting the intensity's infinite maximum to an
  // integer would be undefined.
  const std::optional<std::uint64_t> value =
      digitsValue(text, static_cast<std::uint64_t>(option.maximum));
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

std::optional<double> numberFromText(std::string_view text) {
  const LeadingNumber number = leadingNumber(text);
  // The number must reach the end of the text: " 4.0" is read, but "4.0 " and "4.0x" are refused.
  if (number.length == 0 || number.length != text.size()) return std::nullopt;
  return number.value;
}

}  // namespace

double settingStep(const SettingOption& option) { return 1.0 / stepsPerUnit(option); }

double panelMinimum(const SettingOption& option) {
  // For the intensity, whose minimum of 0 is itself excluded, this gives 0 + 0.0001.
  return option.aboveMinimum ? option.minimum + settingStep(option) : option.minimum;
}

bool acceptableSetting(const SettingOption& option, double value) {
  const bool aboveBottom = option.aboveMinimum ? value > option.minimum : value >= option.minimum;
  const bool wholeKind = option.kind != SettingKind::number;
  // The finite test is needed because the intensity's maximum is infinity, which would otherwise
  // pass the upper bound.
  return std::isfinite(value) && aboveBottom && value <= option.maximum &&
         (!wholeKind || whole(value));
}

void setSetting(FilterSettings& settings, SettingField field, double value) {
  switch (field) {
    case SettingField::temporalEnabled:
      settings.temporalEnabled = value != 0.0 ? 1 : 0;
      break;
    case SettingField::spatialEnabled:
      settings.spatialEnabled = value != 0.0 ? 1 : 0;
      break;
    case SettingField::temporalThreshold:
      // The cast is defined only for values that fit 32 bits, which acceptableSetting ensures
      // through the row's maximum.
      settings.temporalThreshold = static_cast<std::uint32_t>(value);
      break;
    case SettingField::spatialIntensity:
      settings.spatialIntensity = value;
      break;
  }
}

std::optional<double> settingFromText(const SettingOption& option, std::string_view text) {
  const std::optional<double> value =
      option.kind == SettingKind::number ? numberFromText(text) : digitsFromText(option, text);
  if (!value || !acceptableSetting(option, *value)) return std::nullopt;
  return value;
}

std::string numberText(double value) {
  char text[32];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string settingValueText(const SettingOption& option, double value) {
  std::string text = numberText(value);
  // 4 is written "4" and gains ".0", while a text that already has a point or an exponent, such as
  // "1e+30", stays as it is.
  if (option.kind == SettingKind::number && text.find_first_of(".e") == std::string::npos) {
    text += ".0";  // a number, not a count
  }
  return text;
}

std::string settingRangeText(const SettingOption& option) {
  if (option.kind == SettingKind::number)
    return "a number greater than " + numberText(option.minimum);
  return numberText(option.minimum) + " to " + numberText(option.maximum);
}

std::string settingExpectation(const SettingOption& option) {
  if (option.kind == SettingKind::number)
    return "a finite number greater than " + numberText(option.minimum);
  return "an unsigned 32-bit integer (" + settingRangeText(option) + ")";
}

double settingFromHostParameter(const SettingOption& option, double parameter) {
  const double held = std::isnan(parameter) ? 0.0 : std::clamp(parameter, 0.0, 1.0);
  // Works in whole steps. For the intensity, parameter 0.04 gives 0.04 * 100 * 10000 = 40000
  // steps, which is 4.0; parameter 0 is raised to the fewest steps, 1, which is 0.0001. A pass has
  // a single step, so 0.5 and above rounds to on.
  const double fewestSteps = std::round(panelMinimum(option) * stepsPerUnit(option));
  const double steps =
      std::max(fewestSteps, std::round(held * option.hostScale * stepsPerUnit(option)));
  // A quotient of two exact integers is the double nearest the decimal, the
  // same value the command line reads from the typed number.
  return steps / stepsPerUnit(option);
}

double hostParameterFromSetting(const SettingOption& option, double value) {
  // Neither rounded nor clamped: a setting above hostScale gives a parameter above 1.
  return value / option.hostScale;
}
