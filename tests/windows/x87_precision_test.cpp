// The module's engine gives the same frames whatever x87 precision the host
// process has set (Direct3D sets 24 bits unless told otherwise, Windows starts
// threads with 53, Wine with 64): its arithmetic is SSE2, its exponential its
// own. With the C library's x87 exponential, 24 bits changed the frames.
#include <float.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "denoiser/denoiser.h"

namespace {

constexpr std::int32_t width = 96, height = 64, frames = 4;

// A moving pattern with noise, fixed by its seed.
std::vector<Pixel32> clip() {
  std::vector<Pixel32> pixels(static_cast<std::size_t>(width) * height * frames);
  std::uint32_t state = 12345;
  for (std::size_t n = 0; n < pixels.size(); ++n) {
    state = state * 1664525u + 1013904223u;
    const auto x = static_cast<std::uint32_t>(n % width), y = static_cast<std::uint32_t>(n / width);
    const std::uint32_t base = (x * 3 + y * 5) & 0xFF;
    const std::uint32_t noise = state >> 28;
    pixels[n] = ((base + noise) & 0xFF) << 16 | ((base ^ 0x5A) + noise) % 256 << 8 |
                ((255 - base + noise) & 0xFF);
  }
  return pixels;
}

// Every output frame at this precision control and intensity.
std::vector<Pixel32> denoised(unsigned precision, double intensity) {
  std::vector<Pixel32> source = clip(), output(source.size());
  const unsigned saved = _controlfp(0, 0);
  _controlfp(precision, _MCW_PC);
  EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, precision) << "the precision control did not take";
  Denoiser filter;
  filter.settings().spatialIntensity = intensity;
  filter.start(width, height, 4 * width);
  const std::size_t frame = static_cast<std::size_t>(width) * height;
  for (int f = 0; f < frames; ++f) filter.run(&source[f * frame], &output[f * frame]);
  filter.end();
  _controlfp(saved, _MCW_PC);
  return output;
}

TEST(X87PrecisionTest, FramesDoNotDependOnThePrecisionControl) {
  for (double intensity : {0.37, 4.0, 20.0, 1234.5}) {
    const std::vector<Pixel32> extended = denoised(_PC_64, intensity);
    EXPECT_EQ(denoised(_PC_53, intensity), extended) << "53 bits, intensity " << intensity;
    EXPECT_EQ(denoised(_PC_24, intensity), extended) << "24 bits, intensity " << intensity;
  }
}

}  // namespace
