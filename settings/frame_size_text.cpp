#include "settings/frame_size_text.h"

#include <limits>

namespace {

constexpr std::uint64_t int32Max = std::numeric_limits<std::int32_t>::max();

// Decimal digits to a positive value; false for anything else or a number
// too long to be a size at all.
bool readDimension(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint64_t>::max() / 10) return false;
  }
  return value > 0;
}

}  // namespace

FrameSizeText readFrameSize(std::string_view text, std::uint64_t maximumBytes) {
  FrameSizeText size;
  const std::string quoted = "'" + std::string(text) + "'";
  const std::size_t x = text.find('x');
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  if (x == std::string_view::npos || !readDimension(text.substr(0, x), w) ||
      !readDimension(text.substr(x + 1), h)) {
    size.error = "invalid size " + quoted + ": expected WIDTHxHEIGHT, two positive integers";
  } else if (w > int32Max / 4 || h > int32Max || w * h > maximumBytes / 4) {
    size.error = "size " + quoted + " is too large for a frame";
  } else {
    size.width = static_cast<std::int32_t>(w);
    size.height = static_cast<std::int32_t>(h);
  }
  return size;
}
