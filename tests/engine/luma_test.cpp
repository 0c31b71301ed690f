/*
 * Pins the engine's luma to fixed values, first pixel by pixel through lumaOf, then over whole
 * frames through computeLuma, whose output plane has its own row stride.
 */
#include "engine/luma.h"

#include <gtest/gtest.h>

#include "tests/support/test_frames.h"

namespace {

TEST(LumaTest, WorkedValues) {
  struct Case {
    Pixel32 pixel;
    std::uint8_t luma;
  };
  // The primaries give 76, 149 and 29, which add up to 254, yet white gives 255: fractions must be
  // summed before the result is cut to an integer.
  const Case cases[] = {
      {rgb(0, 0, 0), 0},
      {rgb(255, 255, 255), 255},
      {rgb(128, 128, 128), 127},
      {rgb(1, 1, 1), 0},
      {rgb(255, 0, 0), 76},
      {rgb(0, 255, 0), 149},
      {rgb(0, 0, 255), 29},
      {rgb(100, 150, 200), 140},
      {rgb(200, 100, 50), 124},
      {rgb(10, 20, 30), 18},
      {0xFF000000u | rgb(10, 20, 30), 18},  // bits 24-31 ignored
  };
  for (const Case& c : cases) EXPECT_EQ(lumaOf(c.pixel), c.luma) << std::hex << c.pixel;
}

// A 16 x 16 frame of the 256 grey levels: exactly these levels come out one lower.
TEST(LumaTest, GreyLevelsThatTruncateOneLower) {
  const std::vector<int> lower = {1,   2,   4,   8,   11,  13,  16,  22,  26,  27,  32,  39,  44,
                                  51,  52,  54,  57,  59,  61,  64,  78,  81,  88,  91,  95,  101,
                                  102, 104, 108, 114, 115, 118, 122, 127, 128, 143, 149, 156, 157,
                                  162, 169, 175, 176, 182, 183, 190, 195, 202, 203, 204, 208, 209,
                                  216, 223, 225, 228, 230, 235, 236, 239, 241, 244, 249, 251, 254};
  TestFrame frame(16, 16);
  // Level v lands at plane index v because the stride equals the width: 37 goes to x 5, y 2, and 2
  // * 16 + 5 is 37.
  for (int v = 0; v < 256; ++v) frame.at(v % 16, v / 16) = grey(static_cast<std::uint32_t>(v));
  std::vector<std::uint8_t> plane(16 * 16);
  computeLuma(frame.view(), {plane.data(), 16});
  for (int v = 0; v < 256; ++v) {
    const bool isLower = std::find(lower.begin(), lower.end(), v) != lower.end();
    EXPECT_EQ(plane[static_cast<std::size_t>(v)], isLower ? v - 1 : v) << "grey level " << v;
  }
}

TEST(LumaTest, WritesOnlyThePixelsOfEachRow) {
  TestFrame frame(10, 3, 8, true, rgb(255, 255, 255));
  std::vector<std::uint8_t> plane(16 * 3, 0x5A);
  computeLuma(frame.view(), {plane.data(), 16});
  // Rows are 10 pixels wide in a stride of 16, so index 26, column 10 of the second row, must keep
  // its 0x5A fill.
  for (std::size_t n = 0; n < plane.size(); ++n) EXPECT_EQ(plane[n], n % 16 < 10 ? 255 : 0x5A) << n;
}

}  // namespace
