#include "engine/spatial_pass.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/block_scan.h"
#include "engine/border.h"

namespace {

struct KernelWeights {
  double centre;
  double direct;
  double diagonal;
};

KernelWeights kernelWeights(std::uint32_t variance, double k) {
  const double e1 = std::exp(static_cast<double>(variance) * k);
  const double e2 = std::exp(static_cast<double>(2 * variance) * k);
  const double centre = 1.0 / ((e2 + e1) * 4.0 + 1.0);
  return {centre, e1 * centre, e2 * centre};
}

std::uint32_t smoothChannel(std::uint32_t x, std::uint32_t direct, std::uint32_t diagonal,
                            const KernelWeights& w) {
  double t = static_cast<double>(x) * w.centre;
  t = t + static_cast<double>(direct) * w.direct;
  t = t + static_cast<double>(diagonal) * w.diagonal;
  return static_cast<std::uint32_t>(t);
}

struct ChannelSums {
  std::uint32_t red = 0, green = 0, blue = 0;
  void add(Pixel32 p) {
    red += redOf(p);
    green += greenOf(p);
    blue += blueOf(p);
  }
};

Pixel32 smoothPixel(const Pixel32* above, const Pixel32* here, const Pixel32* below, std::int32_t c,
                    const KernelWeights& w) {
  ChannelSums direct;
  direct.add(here[c - 1]);
  direct.add(here[c + 1]);
  direct.add(above[c]);
  direct.add(below[c]);
  ChannelSums diagonal;
  diagonal.add(above[c - 1]);
  diagonal.add(above[c + 1]);
  diagonal.add(below[c - 1]);
  diagonal.add(below[c + 1]);
  const Pixel32 x = here[c];
  return packPixel(smoothChannel(redOf(x), direct.red, diagonal.red, w),
                   smoothChannel(greenOf(x), direct.green, diagonal.green, w),
                   smoothChannel(blueOf(x), direct.blue, diagonal.blue, w));
}

struct SpatialScan {
  const FrameView& input;
  const FrameView& output;
  const LumaPlane& luma;
  double k;

  std::uint32_t blockSum(std::int32_t i, std::int32_t j) const {
    const std::uint8_t* top = luma.row(2 * i) + 2 * j;
    const std::uint8_t* bottom = luma.row(2 * i + 1) + 2 * j;
    return std::uint32_t{top[0]} + top[1] + bottom[0] + bottom[1];
  }

  std::uint32_t variance(std::int32_t i, std::int32_t j, std::uint32_t windowSum) const {
    const std::int32_t mean = static_cast<std::int32_t>(windowSum >> 4);
    std::uint32_t deviations = 0;
    for (std::int32_t r = 2 * i - 2; r <= 2 * i + 1; ++r) {
      const std::uint8_t* y = luma.row(r) + 2 * j - 2;
      for (std::int32_t c = 0; c < 4; ++c) {
        const std::int32_t d = y[c] - mean;
        deviations += static_cast<std::uint32_t>(d * d);
      }
    }
    return deviations >> 4;
  }

  void smoothWindow(std::int32_t i, std::int32_t j, std::uint32_t windowSum) const {
    const KernelWeights w = kernelWeights(variance(i, j, windowSum), k);
    for (std::int32_t r = 2 * i - 1; r <= 2 * i; ++r) {
      const Pixel32* here = input.row(r);
      const Pixel32* above = input.row(r - 1);
      const Pixel32* below = input.row(r + 1);
      Pixel32* out = output.row(r);
      for (std::int32_t c = 2 * j - 1; c <= 2 * j; ++c)
        out[c] = smoothPixel(above, here, below, c, w);
    }
  }
};

}  // namespace

void spatialPass(const FrameView& input, const FrameView& output, const LumaPlane& luma,
                 std::uint32_t* blockSum, double intensity) {
  // An intensity below about 5.6e-309 makes -1 / intensity infinite, and 0 x -inf
  // would turn flat windows into NaN; the largest finite value gives the same
  // weights for every other window and keeps flat windows averaged.
  const double k = std::fmax(-1.0 / intensity, -DBL_MAX);
  if (input.width >= 4 && input.height >= 4) {
    const SpatialScan scan{input, output, luma, k};
    scanSquares(
        input.width / 2, input.height / 2, blockSum,
        [&scan](std::int32_t i, std::int32_t j) { return scan.blockSum(i, j); },
        [&scan](std::int32_t i, std::int32_t j, std::uint32_t s) { scan.smoothWindow(i, j, s); });
  }
  forEachBorderRun(input.width, input.height,
                   [&](std::int32_t r, std::int32_t c, std::int32_t count) {
                     std::memcpy(output.row(r) + c, input.row(r) + c, sizeof(Pixel32) * count);
                   });
}
