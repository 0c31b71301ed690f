/*
 * Scans the preset table in order and compares whole labels, so "medium" alone finds nothing.
 */
#include "ui/presets.h"

#include <cctype>

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts keep non-ASCII bytes from reaching std::tolower as negative values, which is
    // undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<Preset> findPreset(std::string_view label) {
  for (const Preset& preset : presetTable) {
    if (equalIgnoringCase(label, preset.label)) return preset;
  }
  // An empty label also ends here.
  return std::nullopt;
}
