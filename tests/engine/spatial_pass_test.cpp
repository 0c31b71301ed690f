/*
 * Checks the spatial pass on small pictures whose results can be worked out by hand. Picture holds
 * pixels and luma separately, so a test can set the weights through the luma and see their effect
 * on the colours. Its smooth method runs the pass into a new frame with a scratch grid of its own,
 * leaving the picture unchanged for another run.
 */
#include "engine/spatial_pass.h"

#include <gtest/gtest.h>

#include "tests/support/test_frames.h"

namespace {

// A frame with its own luma plane, which need not be the frame's luma.
struct Picture {
  TestFrame frame;
  std::vector<std::uint8_t> luma;
  std::int32_t stride;

  // The stride is the width rounded up to a multiple of 8, so a width of 5 gives rows of 8 bytes;
  // set and smooth both rely on it.
  Picture(std::int32_t width, std::int32_t height)
      : frame(width, height),
        luma(static_cast<std::size_t>((width + 7) & ~7) * height, 0),
        stride((width + 7) & ~7) {}
  void set(std::int32_t x, std::int32_t y, Pixel32 pixel, std::uint8_t y8) {
    frame.at(x, y) = pixel;
    luma[static_cast<std::size_t>(y) * stride + x] = y8;
  }
  TestFrame smooth(double intensity, std::uint32_t gridFill = 0) {
    TestFrame output(frame.width(), frame.height());
    std::vector<std::uint32_t> grid(
        static_cast<std::size_t>(frame.width()) * frame.height() / 4 + 1, gridFill);
    spatialPass(frame.view(), output.view(), {luma.data(), stride}, grid.data(), intensity);
    return output;
  }
};

// Channels and luma alternate between two values like a checkerboard.
Picture checkerboard(std::uint32_t low, std::uint32_t high) {
  Picture p(8, 8);
  for (std::int32_t y = 0; y < 8; ++y) {
    for (std::int32_t x = 0; x < 8; ++x) {
      const std::uint32_t v = (x + y) % 2 ? high : low;
      p.set(x, y, grey(v), static_cast<std::uint8_t>(v));
    }
  }
  return p;
}

// Flat luma gives nine weights of about 1/9. In doubles their weighted sum can land just below v,
// and cutting the fraction then yields v - 1.
TEST(SpatialPassTest, FlatAreaComesOutOneLowerForFortyFiveValues) {
  int lower = 0;
  for (std::uint32_t v = 0; v < 256; ++v) {
    Picture p(5, 5);
    for (std::int32_t y = 0; y < 5; ++y) {
      for (std::int32_t x = 0; x < 5; ++x) p.set(x, y, grey(v), 9);
    }
    const Pixel32 out = p.smooth(4.0).at(1, 1);
    ASSERT_TRUE(out == grey(v) || out == grey(v - 1)) << v;
    lower += out != grey(v);
    if (v == 7 || v == 14 || v == 15) {
      EXPECT_EQ(out, grey(v - 1)) << v;
    }
    if (v == 0 || v == 100 || v == 255) {
      EXPECT_EQ(out, grey(v)) << v;
    }
  }
  EXPECT_EQ(lower, 45);
}

TEST(SpatialPassTest, CheckerboardsAndEdges) {
  struct Case {
    std::uint32_t low, high;
    double intensity;
    std::uint32_t lowBecomes, highBecomes;
  };
  // In the third case the mean is 20 and v is 400, so the exponentials are e^-0.4 and e^-0.8. A
  // low pixel gets about 19.6 from its four high neighbours and a high one keeps about 20.4, cut
  // to 19 and 20.
  const Case cases[] = {
      {100, 104, 4.0, 101, 102},  // v = 4
      {0, 40, 4.0, 0, 40},        // v = 400: weights vanish
      {0, 40, 1000.0, 19, 20},
      {0, 255, 4.0, 0, 255},  // both exponentials underflow to 0
  };
  for (const Case& c : cases) {
    Picture p = checkerboard(c.low, c.high);
    TestFrame out = p.smooth(c.intensity);
    // In an 8x8 frame the pass decides coordinates 1 to 5; the rest is copied.
    for (std::int32_t y = 1; y <= 5; ++y) {
      for (std::int32_t x = 1; x <= 5; ++x) {
        const bool high = (x + y) % 2;
        EXPECT_EQ(out.at(x, y), grey(high ? c.highBecomes : c.lowBecomes))
            << c.low << "/" << c.high << " at " << c.intensity << ", pixel " << x << "," << y;
      }
    }
  }
}

TEST(SpatialPassTest, VerticalEdgeIsKept) {
  Picture p(8, 8);
  for (std::int32_t y = 0; y < 8; ++y) {
    for (std::int32_t x = 0; x < 8; ++x) p.set(x, y, grey(x < 4 ? 0 : 255), x < 4 ? 0 : 255);
  }
  TestFrame out = p.smooth(4.0);
  // Columns 3 and 4 share a window across the edge, where v is 16256 and the neighbours' weights
  // vanish. The windows of columns 1, 2 and 5 are flat.
  for (std::int32_t x = 1; x <= 5; ++x) EXPECT_EQ(out.at(x, 3), grey(x < 4 ? 0 : 255)) << x;
}

// The luma decides the weights: with flat luma a lone red pixel spreads evenly.
TEST(SpatialPassTest, FlatLumaAveragesColoursUniformly) {
  Picture p(8, 8);
  for (std::int32_t y = 0; y < 8; ++y) {
    for (std::int32_t x = 0; x < 8; ++x) p.set(x, y, 0, 50);
  }
  p.set(3, 3, rgb(200, 0, 0), 50);
  TestFrame out = p.smooth(4.0);
  // These nine pixels have the red one within one step, so each gets 200 / 9 = 22.2, cut to 22.
  // Pixel (5, 3) is two steps away and stays black.
  for (std::int32_t y = 2; y <= 4; ++y) {
    for (std::int32_t x = 2; x <= 4; ++x) EXPECT_EQ(out.at(x, y), rgb(22, 0, 0)) << x << "," << y;
  }
  EXPECT_EQ(out.at(5, 3), 0u);
}

// However small the intensity, flat windows are averaged and others kept; an
// intensity so small that -1 / intensity overflows must not make NaN of them.
TEST(SpatialPassTest, TinyIntensities) {
  // The reciprocal of 1e-300 is still finite, while those of the last two values overflow.
  for (double intensity : {0.001, 1e-300, 1e-320, 4.9e-324}) {
    Picture flat(5, 5);
    for (std::int32_t y = 0; y < 5; ++y) {
      for (std::int32_t x = 0; x < 5; ++x) flat.set(x, y, grey(7), 3);
    }
    EXPECT_EQ(flat.smooth(intensity).at(1, 1), grey(6)) << intensity;
    Picture board = checkerboard(100, 104);
    EXPECT_EQ(board.smooth(intensity).at(1, 1), grey(100)) << intensity;
  }
}

TEST(SpatialPassTest, ScratchContentDoesNotMatter) {
  Picture p = checkerboard(100, 104);
  // The grid starts as all zeros and then as all ones, so any entry read before it is written
  // could show up as a difference.
  EXPECT_EQ(p.smooth(4.0, 0).pixels(), p.smooth(4.0, 0xFFFFFFFFu).pixels());
}

}  // namespace
