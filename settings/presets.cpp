/*
 * Looks up a preset by its label and joins the labels into one list for messages, both by walking
 * presetTable in order.
 */
#include "settings/presets.h"

#include <cctype>
#include <iterator>

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string presetNames(std::string_view lastSeparator) {
  std::string names;
  for (const Preset& preset : presetTable) {
    // The entry's address tells whether it is the last one, which takes lastSeparator instead of a
    // comma.
    if (!names.empty()) names += &preset == std::end(presetTable) - 1 ? lastSeparator : ", ";
    names += preset.label;
  }
  return names;
}

std::optional<Preset> findPreset(std::string_view label) {
  for (const Preset& preset : presetTable) {
    if (equalIgnoringCase(label, preset.label)) return preset;
  }
  return std::nullopt;
}
