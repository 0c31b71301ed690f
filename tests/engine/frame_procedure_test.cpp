#include "engine/frame_procedure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/luma.h"
#include "tests/support/editor_host.h"
#include "tests/support/test_frames.h"

namespace {

void fillRandom(TestFrame& frame, std::mt19937& random) {
  for (std::int32_t y = 0; y < frame.height(); ++y) {
    for (std::int32_t x = 0; x < frame.width(); ++x)
      frame.at(x, y) = static_cast<Pixel32>(random());
  }
}

void setSwitches(EditorHost& filter, bool temporal, bool spatial) {
  filter.instance.settings.temporalEnabled = temporal;
  filter.instance.settings.spatialEnabled = spatial;
}

// What each switch combination leaves untouched: stage frame and its luma
// without the spatial pass, the history's luma without the temporal pass.
TEST(FrameProcedureTest, RoutingLeavesUnusedBuffersAlone) {
  struct Case {
    bool temporal, spatial;
    bool stageTouched, lumaHistoryTouched;
  };
  const Case cases[] = {
      {true, false, false, true}, {false, true, false, false}, {true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("temporal ") + (c.temporal ? "on" : "off") + ", spatial " +
                 (c.spatial ? "on" : "off"));
    std::mt19937 random(3);
    TestFrame source(12, 10), destination(12, 10);
    fillRandom(source, random);
    EditorHost filter;
    ASSERT_EQ(filter.start(12, 10, 48), 0);
    setSwitches(filter, c.temporal, c.spatial);
    WorkingBuffers& in = filter.instance.buffers;
    std::memset(in.stageFrame, 0x11, 480);
    std::memset(in.lumaTemporal, 0x22, 160);
    std::memset(in.lumaHistory, 0x33, 160);
    filter.run(source.view().firstRow, destination.view().firstRow);
    EXPECT_EQ(in.stageFrame[0] != 0x11111111u, c.stageTouched);
    EXPECT_EQ(in.lumaTemporal[0] != 0x22, c.stageTouched);
    EXPECT_EQ(in.lumaHistory[0] != 0x33, c.lumaHistoryTouched);
    EXPECT_EQ(std::memcmp(in.historyFrame, destination.memory().data(), 480), 0)
        << "history is the output";
  }
}

// With both passes off the frame is handed on exactly, bits 24-31 included.
TEST(FrameProcedureTest, BothPassesOffCopiesTheSource) {
  std::mt19937 random(5);
  TestFrame source(7, 5, 4), destination(7, 5, 4);
  fillRandom(source, random);
  EditorHost filter;
  ASSERT_EQ(filter.start(7, 5, 32), 0);
  setSwitches(filter, false, false);
  filter.run(source.view().firstRow, destination.view().firstRow);
  EXPECT_EQ(destination.pixels(), source.pixels());
  EXPECT_EQ(std::memcmp(filter.instance.buffers.historyFrame, destination.memory().data(), 5 * 32),
            0);
}

// The history copy takes whole rows, spare bytes too; the passes only the pixels.
TEST(FrameProcedureTest, SpareBytesReachTheHistory) {
  std::mt19937 random(9);
  TestFrame source(6, 6, 8), destination(6, 6, 8, false, 0xFEEDBEEFu);
  fillRandom(source, random);
  EditorHost filter;
  ASSERT_EQ(filter.start(6, 6, 32), 0);
  filter.run(source.view().firstRow, destination.view().firstRow);
  const Pixel32* history = filter.instance.buffers.historyFrame;
  for (std::size_t n = 0; n < 6 * 8; ++n) {
    EXPECT_EQ(history[n], destination.memory()[n]) << n;
    if (n % 8 >= 6) {
      EXPECT_EQ(history[n], 0xFEEDBEEFu) << n;
    }
  }
}

// Rows handed bottom-up give, row for row, what the same rows give top-down,
// over a sequence in which the history matters.
TEST(FrameProcedureTest, BottomUpRowsGiveTheSameFrames) {
  std::mt19937 random(11);
  TestFrame upSource(21, 13, 4, false), upDestination(21, 13, 4, false);
  TestFrame downSource(21, 13, 4, true), downDestination(21, 13, 4, true);
  EditorHost up;
  EditorHost down;
  ASSERT_EQ(up.start(21, 13, upSource.view().pitch), 0);
  ASSERT_EQ(down.start(21, 13, downSource.view().pitch), 0);
  for (EditorHost* f : {&up, &down}) f->instance.settings.temporalThreshold = 400;
  fillRandom(upSource, random);
  for (int frame = 0; frame < 8; ++frame) {
    for (std::int32_t x = 0; x < 21; x += 3) upSource.at(x, frame % 13) ^= 0x030303u;
    downSource.setPixels(upSource.pixels());
    up.run(upSource.view().firstRow, upDestination.view().firstRow);
    down.run(downSource.view().firstRow, downDestination.view().firstRow);
    ASSERT_EQ(downDestination.pixels(), upDestination.pixels()) << "frame " << frame;
  }
}

// Kept upper bits (alpha to some hosts) are every output pixel's source bits,
// and the colours are those of the filter that clears them, frame after frame.
TEST(FrameProcedureTest, KeptUpperBitsAreTheSourcesAndChangeNoColour) {
  const std::int32_t w = 23, h = 14;
  const struct { bool temporal, spatial; } cases[] = {{true, true}, {true, false}, {false, true}};
  for (const auto& c : cases) {
    FilterSettings settings = defaultFilterSettings;
    settings.temporalEnabled = c.temporal;
    settings.spatialEnabled = c.spatial;
    settings.temporalThreshold = 400;  // blends as well as copies
    RunBuffers cleared(w, h, 4 * w), kept(w, h, 4 * w);
    ASSERT_TRUE(cleared.allocated() && kept.allocated());
    std::mt19937 random(5);
    TestFrame source(w, h), plain(w, h), withBits(w, h);
    fillRandom(source, random);
    for (int frame = 0; frame < 4; ++frame) {
      for (std::int32_t x = 0; x < w; x += 2) source.at(x, (3 * frame) % h) ^= 0x0A0A0Au;
      processFrame(settings, cleared.buffers(), source.view(), plain.view().firstRow,
                   activeKernels());
      processFrame(settings, kept.buffers(), source.view(), withBits.view().firstRow,
                   activeKernels(), true);
      for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
          const Pixel32 expected = (plain.at(x, y) & ~upperBits) | (source.at(x, y) & upperBits);
          ASSERT_EQ(withBits.at(x, y), expected)
              << c.temporal << c.spatial << " frame " << frame << " at " << x << "," << y;
        }
      }
    }
  }
}

// The first frame of a run is compared against black.
TEST(FrameProcedureTest, FirstFrameBlendsTowardsBlack) {
  TestFrame source(4, 4, 0, false, grey(1) | 0x00000002u), destination(4, 4);
  EditorHost filter;
  ASSERT_EQ(filter.start(4, 4, 16), 0);
  setSwitches(filter, true, false);
  // Sixteen luma values of 1 add up to 16 < 30: weights 0.7667 and 0.2333.
  ASSERT_EQ(lumaOf(source.at(0, 0)), 1);
  source.at(1, 1) = rgb(3, 3, 3);
  filter.run(source.view().firstRow, destination.view().firstRow);
  EXPECT_EQ(destination.at(1, 1), rgb(2, 2, 2));
}

}  // namespace
