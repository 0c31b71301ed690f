// A frame size as people type it on a command line: "WIDTHxHEIGHT".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct FrameSizeText {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string error;  // empty when the size was read
};

// Two positive decimal integers around an 'x', for a frame of four bytes a
// pixel that fits in `maximumBytes` and whose rows' byte distance fits in 32
// bits; otherwise a one-line reason, for a usage error.
FrameSizeText readFrameSize(std::string_view text, std::uint64_t maximumBytes);
