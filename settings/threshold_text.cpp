#include "settings/threshold_text.h"

#include <limits>

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool thresholdFromText(std::string_view text, std::uint32_t& threshold) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  if (begin == end) return false;
  std::uint64_t value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (!isDigit(text[i])) return false;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return false;
  }
  threshold = static_cast<std::uint32_t>(value);
  return true;
}
