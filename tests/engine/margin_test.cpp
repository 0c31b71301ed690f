// Which pixels each pass decides, and that it copies all others untouched, for
// even, odd and tiny frames. Source pixels carry a marker in bits 24-31 that a
// computed pixel loses, so a decided pixel shows even when its colour stays.
#include <gtest/gtest.h>

#include <limits>

#include "engine/spatial_pass.h"
#include "engine/temporal_pass.h"
#include "tests/support/test_frames.h"

namespace {

// Only the top byte is set. markedSource ORs it onto a grey, and expectMargins takes a zero top
// byte as proof that a pass computed the pixel.
constexpr Pixel32 marker = 0xAB000000u;
// Fills the output beforehand. Its top byte differs from the marker's, so a pixel left unwritten
// fails both checks in expectMargins.
constexpr Pixel32 guard = 0x5A5A5A5Au;

struct Size {
  std::int32_t width, height;
};

// The margin is one pixel at the left and top and two at the right and bottom. A 4x4 frame
// therefore has the single decided pixel (1, 1), and a 20 wide one decides columns 1 to 17.
bool decided(const Size& s, std::int32_t x, std::int32_t y) {
  return s.width >= 4 && s.height >= 4 && x >= 1 && x <= s.width - 3 && y >= 1 && y <= s.height - 3;
}

TestFrame markedSource(const Size& s) {
  // The 8 spare bytes per row are two pixels, which expectMargins counts in its row length; change
  // both together.
  TestFrame source(s.width, s.height, 8);
  for (std::int32_t y = 0; y < s.height; ++y) {
    for (std::int32_t x = 0; x < s.width; ++x)
      source.at(x, y) = marker | grey(static_cast<std::uint32_t>(40 + x + y));
  }
  return source;
}

// Rows are padded to a multiple of 8 bytes, so a width of 5 takes 8 and 20 takes 24. The extra row
// keeps the 5x0 plane from being empty.
std::vector<std::uint8_t> plane(const Size& s, std::uint8_t fill) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>((s.width + 7) & ~7) * (s.height + 1),
                                   fill);
}

void expectMargins(const Size& s, TestFrame& source, TestFrame& output) {
  for (std::int32_t y = 0; y < s.height; ++y) {
    for (std::int32_t x = 0; x < s.width; ++x) {
      if (decided(s, x, y)) {
        EXPECT_EQ(output.at(x, y) & 0xFF000000u, 0u) << "decided " << x << "," << y;
      } else {
        EXPECT_EQ(output.at(x, y), source.at(x, y)) << "copied " << x << "," << y;
      }
    }
  }
  // Nothing past the pixels of a row, nor past the last row, is written.
  const std::int32_t rowPixels = s.width + 2;
  const std::vector<Pixel32>& memory = output.memory();
  for (std::size_t n = 0; n < memory.size(); ++n) {
    // For 4x4 a row takes 6 pixels: indexes 4 and 5 of it are spare, and everything from 24 on
    // lies past the last row.
    if (n >= static_cast<std::size_t>(rowPixels) * s.height ||
        static_cast<std::int32_t>(n % rowPixels) >= s.width) {
      EXPECT_EQ(memory[n], guard) << "byte offset " << 4 * n;
    }
  }
}

const Size sizes[] = {{4, 4}, {5, 5}, {6, 6}, {20, 10}, {10, 20}, {3, 9}, {9, 3},
                      {2, 2}, {1, 1}, {1, 7}, {7, 1},   {2, 9},   {0, 5}, {5, 0}};

TEST(MarginTest, TemporalPass) {
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    TestFrame source = markedSource(s);
    TestFrame history(s.width, s.height, 8);
    TestFrame output(s.width, s.height, 8, false, guard);
    // Blending 3 with 0 at almost equal weights gives just over 1.5, cut to 1, so a blended luma
    // byte differs from a copied 3 and from the untouched 0x77.
    std::vector<std::uint8_t> now = plane(s, 3), before = plane(s, 0), result = plane(s, 0x77);
    const std::int32_t stride = (s.width + 7) & ~7;
    const LumaPlane temporal{result.data(), stride};
    std::vector<std::uint32_t> grid(static_cast<std::size_t>(s.width) * s.height / 4 + 1);
    // The largest threshold blends every decision.
    temporalPass(source.view(), history.view(), output.view(), {now.data(), stride},
                 {before.data(), stride}, &temporal, std::numeric_limits<std::uint32_t>::max(),
                 grid.data());
    expectMargins(s, source, output);
    for (std::int32_t y = 0; y < s.height; ++y) {
      for (std::int32_t x = 0; x < stride; ++x) {
        const std::uint8_t expected = x >= s.width ? 0x77 : decided(s, x, y) ? 1 : 3;
        EXPECT_EQ(result[static_cast<std::size_t>(y) * stride + x], expected)
            << "luma " << x << "," << y;
      }
    }
  }
}

TEST(MarginTest, SpatialPass) {
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    TestFrame source = markedSource(s);
    TestFrame output(s.width, s.height, 8, false, guard);
    std::vector<std::uint8_t> luma = plane(s, 60);
    std::vector<std::uint32_t> grid(static_cast<std::size_t>(s.width) * s.height / 4 + 1);
    spatialPass(source.view(), output.view(), {luma.data(), (s.width + 7) & ~7}, grid.data(), 4.0);
    expectMargins(s, source, output);
  }
}

}  // namespace
