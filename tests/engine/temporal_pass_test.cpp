#include "engine/temporal_pass.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/test_frames.h"

namespace {

// One 4 x 4 frame has a single decision; of its square only pixel (1, 1) survives
// the margin copy. The neighbourhood difference is placed in the luma planes.
struct SingleDecision {
  std::uint32_t difference;
  std::uint32_t threshold;
  std::uint32_t current;
  std::uint32_t previous;
  Pixel32 expected;
};

Pixel32 decidePixel(const SingleDecision& c, std::uint8_t lumaNow = 0, std::uint8_t lumaBefore = 0,
                    std::uint8_t* lumaResult = nullptr) {
  TestFrame source(4, 4, 0, false, 0xAB000000u | grey(c.current));
  TestFrame history(4, 4, 0, false, 0xCD000000u | grey(c.previous));
  TestFrame output(4, 4);
  std::vector<std::uint8_t> now(8 * 4, 0), before(8 * 4, 0), result(8 * 4, 0);
  now[0] = static_cast<std::uint8_t>(c.difference);
  now[8 + 1] = lumaNow;
  before[8 + 1] = lumaBefore;
  const LumaPlane temporal{result.data(), 8};
  std::uint32_t grid[4];
  temporalPass(source.view(), history.view(), output.view(), {now.data(), 8}, {before.data(), 8},
               &temporal, c.threshold, grid);
  if (lumaResult) *lumaResult = result[8 + 1];
  return output.at(1, 1);
}

TEST(TemporalPassTest, BlendArithmetic) {
  const std::uint32_t anything = std::numeric_limits<std::uint32_t>::max();
  const SingleDecision cases[] = {
      {0, 1, 255, 0, grey(127)},  // both weights 0.5
      {0, 1, 1, 3, grey(2)},
      {15, 30, 200, 100, grey(175)},                // q = 0.5: weights 0.75 and 0.25
      {16, 30, 3, 0, grey(2)},                      // first frame, towards black
      {29, 30, 200, 100, grey(198)},                // just below the threshold still blends
      {30, 30, 200, 100, 0xAB000000u | grey(200)},  // at the threshold: the source, all 32 bits
      {0, 0, 200, 100, 0xAB000000u | grey(200)},    // threshold 0 never blends
      {255, anything, 0, 0, grey(0)},               // a huge threshold blends everything
  };
  for (const SingleDecision& c : cases) {
    EXPECT_EQ(decidePixel(c), c.expected) << "N " << c.difference << ", T " << c.threshold;
  }
}

TEST(TemporalPassTest, LumaOfTheResultBlendsTheTwoPlanes) {
  std::uint8_t luma = 0;
  decidePixel({0, std::numeric_limits<std::uint32_t>::max(), 0, 0, 0}, 10, 11, &luma);
  EXPECT_EQ(luma, 10);
  decidePixel({40, 30, 0, 0, 0}, 10, 11, &luma);
  EXPECT_EQ(luma, 10);  // copied from the source plane
  decidePixel({0, 1, 0, 0, 0}, 0, 0, &luma);
  EXPECT_EQ(luma, 0);
}

// Threshold 0: the output is the source bit for bit, and so is the luma.
TEST(TemporalPassTest, ThresholdZeroPassesEverythingThrough) {
  TestFrame source(9, 7, 4, true), history(9, 7, 4, true), output(9, 7, 4, true);
  std::mt19937 random(7);
  std::vector<std::uint8_t> now(16 * 7), before(16 * 7), result(16 * 7, 0);
  for (std::int32_t y = 0; y < 7; ++y) {
    for (std::int32_t x = 0; x < 9; ++x) {
      source.at(x, y) = static_cast<Pixel32>(random());
      now[static_cast<std::size_t>(y) * 16 + x] = static_cast<std::uint8_t>(random());
    }
  }
  const LumaPlane temporal{result.data(), 16};
  std::vector<std::uint32_t> grid(16);
  temporalPass(source.view(), history.view(), output.view(), {now.data(), 16}, {before.data(), 16},
               &temporal, 0, grid.data());
  EXPECT_EQ(output.pixels(), source.pixels());
  for (std::int32_t y = 0; y < 7; ++y) {
    for (std::int32_t x = 0; x < 9; ++x) {
      EXPECT_EQ(result[static_cast<std::size_t>(y) * 16 + x],
                now[static_cast<std::size_t>(y) * 16 + x]);
    }
  }
}

}  // namespace
