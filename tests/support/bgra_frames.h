// Raw BGRA frames for the plug-in tests, rows packed, top row first.
#pragma once

#include <cstdint>
#include <random>
#include <string>

// A moving pattern with noise that changes from frame to frame and parts that
// stay still, so both passes have work; `alpha` fills the fourth byte.
inline std::string movingNoisyFrames(int width, int height, int count, std::uint8_t alpha) {
  std::mt19937 random(5);
  const std::size_t frameBytes = std::size_t{4} * width * height;
  std::string bytes(frameBytes * count, '\0');
  for (int f = 0; f < count; ++f) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool moving = x > width / 2 && ((x + 3 * f) / 8 + y / 8) % 2 == 0;
        const int base = moving ? 180 : 90 + y;
        char* pixel = &bytes[f * frameBytes + (static_cast<std::size_t>(width) * y + x) * 4];
        for (int c = 0; c < 3; ++c) pixel[c] = static_cast<char>(base + random() % 13);
        pixel[3] = static_cast<char>(alpha);
      }
    }
  }
  return bytes;
}
