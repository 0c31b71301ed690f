/*
 * Trims white space from both ends of the text and leaves judging the rest to settingFromText,
 * with the option for the temporal threshold.
 */
#include "settings/threshold_text.h"

#include <optional>

#include "settings/setting_table.h"

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool thresholdFromText(std::string_view text, std::uint32_t& threshold) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  const std::optional<double> value = settingFromText(
      settingOption(SettingField::temporalThreshold), text.substr(begin, end - begin));
  if (!value) return false;
  // Reached only on success, so refused text leaves the caller's value untouched.
  threshold = static_cast<std::uint32_t>(*value);
  return true;
}
