#include "engine/temporal_pass.h"

#include <cstring>

#include "engine/block_scan.h"
#include "engine/border.h"

namespace {

std::uint32_t absDiff(std::uint8_t a, std::uint8_t b) {
  return a > b ? static_cast<std::uint32_t>(a - b) : static_cast<std::uint32_t>(b - a);
}

struct BlendWeights {
  double current;
  double history;
};

BlendWeights blendWeights(std::uint32_t difference, std::uint32_t threshold) {
  const double q = static_cast<double>(difference) / static_cast<double>(threshold);
  return {0.5 * (1.0 + q), 0.5 * (1.0 - q)};
}

std::uint32_t blendValue(std::uint32_t current, std::uint32_t previous, BlendWeights w) {
  return static_cast<std::uint32_t>(static_cast<double>(current) * w.current +
                                    static_cast<double>(previous) * w.history);
}

Pixel32 blendPixel(Pixel32 current, Pixel32 previous, BlendWeights w) {
  return packPixel(blendValue(redOf(current), redOf(previous), w),
                   blendValue(greenOf(current), greenOf(previous), w),
                   blendValue(blueOf(current), blueOf(previous), w));
}

struct TemporalScan {
  const FrameView& source;
  const FrameView& history;
  const FrameView& output;
  const LumaPlane& lumaSource;
  const LumaPlane& lumaHistory;
  const LumaPlane* lumaTemporal;
  std::uint32_t threshold;

  std::uint32_t blockDifference(std::int32_t i, std::int32_t j) const {
    std::uint32_t sum = 0;
    for (std::int32_t r = 2 * i; r < 2 * i + 2; ++r) {
      const std::uint8_t* now = lumaSource.row(r) + 2 * j;
      const std::uint8_t* before = lumaHistory.row(r) + 2 * j;
      sum += absDiff(now[0], before[0]) + absDiff(now[1], before[1]);
    }
    return sum;
  }

  void decideSquare(std::int32_t i, std::int32_t j, std::uint32_t difference) const {
    const bool blend = difference < threshold;
    const BlendWeights w = blend ? blendWeights(difference, threshold) : BlendWeights{};
    for (std::int32_t r = 2 * i - 1; r <= 2 * i; ++r) {
      const Pixel32* now = source.row(r);
      const Pixel32* before = history.row(r);
      Pixel32* out = output.row(r);
      const std::uint8_t* lumaNow = lumaSource.row(r);
      const std::uint8_t* lumaBefore = lumaHistory.row(r);
      std::uint8_t* lumaOut = lumaTemporal ? lumaTemporal->row(r) : nullptr;
      for (std::int32_t c = 2 * j - 1; c <= 2 * j; ++c) {
        out[c] = blend ? blendPixel(now[c], before[c], w) : now[c];
        if (lumaOut) {
          lumaOut[c] = blend ? static_cast<std::uint8_t>(blendValue(lumaNow[c], lumaBefore[c], w))
                             : lumaNow[c];
        }
      }
    }
  }
};

}  // namespace

void temporalPass(const FrameView& source, const FrameView& history, const FrameView& output,
                  const LumaPlane& lumaSource, const LumaPlane& lumaHistory,
                  const LumaPlane* lumaTemporal, std::uint32_t threshold,
                  std::uint32_t* blockDiff) {
  const TemporalScan scan{source,      history,      output,   lumaSource,
                          lumaHistory, lumaTemporal, threshold};
  scanSquares(
      source.width / 2, source.height / 2, blockDiff,
      [&scan](std::int32_t i, std::int32_t j) { return scan.blockDifference(i, j); },
      [&scan](std::int32_t i, std::int32_t j, std::uint32_t n) { scan.decideSquare(i, j, n); });

  forEachBorderRun(source.width, source.height,
                   [&](std::int32_t r, std::int32_t c, std::int32_t count) {
                     std::memcpy(output.row(r) + c, source.row(r) + c, sizeof(Pixel32) * count);
                     if (lumaTemporal)
                       std::memcpy(lumaTemporal->row(r) + c, lumaSource.row(r) + c, count);
                   });
}
