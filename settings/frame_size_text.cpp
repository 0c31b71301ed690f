/*
 * Parses a WIDTHxHEIGHT text into a size, or into an error message with both dimensions left at 0.
 * The text is split at its first 'x', so a second one lands in the height and is refused as a
 * non-digit.
 */
#include "settings/frame_size_text.h"

#include <limits>
#include <optional>

#include "settings/digits_text.h"

namespace {

constexpr std::uint64_t int32Max = std::numeric_limits<std::int32_t>::max();

// Decimal digits to a positive value; false for anything else or a number
// too long to be a size at all.
bool readDimension(std::string_view text, std::uint64_t& value) {
  const std::optional<std::uint64_t> digits =
      digitsValue(text, std::numeric_limits<std::uint64_t>::max() / 10);
  // Unreadable text and a typed 0 both become 0 and are refused together.
  value = digits.value_or(0);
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
    // The product is tested last: w is then at most 536870911 and h at most 2147483647, so w * h
    // cannot wrap round.
    size.error = "size " + quoted + " is too large for a frame";
  } else {
    size.width = static_cast<std::int32_t>(w);
    size.height = static_cast<std::int32_t>(h);
  }
  return size;
}
