// The temporal pass's kernels in plain scalar code: the reference for the others.
#include "engine/kernels.h"

namespace {

std::uint32_t absDiff(std::uint8_t a, std::uint8_t b) {
  return a > b ? static_cast<std::uint32_t>(a - b) : static_cast<std::uint32_t>(b - a);
}

struct BlendWeights {
  double current;
  double history;
};

// The weights add up to 1. Needs difference < threshold, which also rules out dividing by zero.
// With difference 16 and threshold 64, q is 0.25 and the weights are 0.625 and 0.375. No change
// gives an even mix, and near the threshold the source's weight nears 1, so blending fades out
// without a jump.
BlendWeights blendWeights(std::uint32_t difference, std::uint32_t threshold) {
  const double q = static_cast<double>(difference) / static_cast<double>(threshold);
  return {0.5 * (1.0 + q), 0.5 * (1.0 - q)};
}

// The fraction is dropped: 101 and 100 in equal parts give 100.
std::uint32_t blendValue(std::uint32_t current, std::uint32_t previous, BlendWeights w) {
  return static_cast<std::uint32_t>(static_cast<double>(current) * w.current +
                                    static_cast<double>(previous) * w.history);
}

Pixel32 blendPixel(Pixel32 current, Pixel32 previous, BlendWeights w) {
  return packPixel(blendValue(redOf(current), redOf(previous), w),
                   blendValue(greenOf(current), greenOf(previous), w),
                   blendValue(blueOf(current), blueOf(previous), w));
}

// One decision serves all four pixels, so the square is blended or copied as a whole.
void decideSquare(const TemporalRow& row, std::int32_t j, std::uint32_t difference) {
  const bool blend = difference < row.threshold;
  const BlendWeights w = blend ? blendWeights(difference, row.threshold) : BlendWeights{};
  for (int k = 0; k < 2; ++k) {
    for (std::int32_t c = 2 * j - 1; c <= 2 * j; ++c) {
      const Pixel32 s = row.source[k][c];
      row.output[k][c] = blend ? blendPixel(s, row.history[k][c], w) | (s & row.keptBits) : s;
      // Null when no luma is wanted. Otherwise it takes the same weights as the pixels.
      if (row.lumaTemporal[k]) {
        row.lumaTemporal[k][c] = blend ? static_cast<std::uint8_t>(blendValue(
                                             row.lumaSource[k][c], row.lumaHistory[k][c], w))
                                       : row.lumaSource[k][c];
      }
    }
  }
}

}  // namespace

void temporalBlocksScalar(const std::uint8_t* const now[2], const std::uint8_t* const before[2],
                          std::uint32_t* blocks, std::int32_t halfWidth) {
  for (std::int32_t j = 0; j < halfWidth; ++j) {
    std::uint32_t sum = 0;
    for (int k = 0; k < 2; ++k)
      sum += absDiff(now[k][2 * j], before[k][2 * j]) +
             absDiff(now[k][2 * j + 1], before[k][2 * j + 1]);
    blocks[j] = sum;
  }
}

void temporalRowScalar(const TemporalRow& row) {
  for (std::int32_t j = 1; j < row.halfWidth; ++j) {
    // These four blocks cover a 4x4 window, whose total is at most 16 * 255 = 4080; a threshold
    // above that blends every square.
    decideSquare(row, j,
                 row.blocks[j] + row.blocks[j - 1] + row.blocksAbove[j] + row.blocksAbove[j - 1]);
  }
}
