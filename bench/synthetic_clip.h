// A deterministic stand-in for camera footage: smooth gradients, fine texture,
// a bright square moving across, and sensor-like noise on every frame.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/frame_view.h"

// The fixed seed and a single generator shared by all frames make the same build repeat the same
// clip, while the noise still differs from frame to frame.
inline std::vector<std::vector<Pixel32>> syntheticClip(std::int32_t width, std::int32_t height,
                                                       int frames) {
  std::mt19937 random(12345);
  std::normal_distribution<double> noise(0.0, 6.0);
  std::vector<std::vector<Pixel32>> clip;
  for (int f = 0; f < frames; ++f) {
    std::vector<Pixel32> frame(static_cast<std::size_t>(width) * height);
    // At 1920 x 1080 the square is 320 x 270, starts at x = 240 and moves 12 pixels a frame, so it
    // has left the picture from frame 140 on.
    const std::int32_t squareX = (width / 8) + f * 12;
    const std::int32_t squareY = height / 3;
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        double r = 40.0 + 150.0 * x / width;
        double g = 60.0 + 120.0 * y / height;
        double b = 90.0 + 40.0 * ((x / 16 + y / 16) % 2);  // texture
        if (x >= squareX && x < squareX + width / 6 && y >= squareY && y < squareY + height / 4) {
          r = 230.0;
          g = 210.0;
          b = 60.0;
        }
        auto level = [&](double v) {
          const double noisy = v + noise(random);
          // Clamped before the cast, because converting a negative double to an unsigned type is
          // undefined; the fraction is dropped.
          return static_cast<std::uint32_t>(noisy < 0 ? 0 : noisy > 255 ? 255 : noisy);
        };
        frame[static_cast<std::size_t>(y) * width + x] = packPixel(level(r), level(g), level(b));
      }
    }
    clip.push_back(std::move(frame));
  }
  return clip;
}
