#include "editor/instance/lifecycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/editor_host.h"

namespace {

// One frame through the buffers of the run started for 8 x 6 frames.
void runFrame(EditorHost& host) {
  std::vector<Pixel32> source(48, 0x00405060u), destination(48, 0);
  ASSERT_EQ(host.run(source.data(), destination.data()), 0);
}

TEST(LifecycleTest, InitSetsDefaultsAndNullBuffers) {
  EditorHost host;
  EXPECT_EQ(host.instance.settings.spatialIntensity, 4.0);
  EXPECT_EQ(host.instance.settings.temporalThreshold, 30u);
  EXPECT_EQ(host.instance.settings.temporalEnabled, 1);
  EXPECT_EQ(host.instance.settings.spatialEnabled, 1);
  EXPECT_TRUE(host.allBuffersNull());
  EXPECT_EQ(host.end(), 0);  // frees nothing it did not allocate
}

// The history is a whole frame; the stage frame and the luma planes hold the
// rows the banded walk still reads, the block grids two rows.
TEST(LifecycleTest, BufferSizes) {
  struct Case {
    std::int32_t width, height, pitch;
    std::int32_t lumaStride;
    std::size_t historyBytes, stageBytes, lumaBytes, blockBytes;
  };
  const Case cases[] = {
      {720, 480, 2880, 720, 1382400, 16 * 2880, 16 * 720, 2 * 360 * 4},
      {720, 480, -2880, 720, 1382400, 16 * 2880, 16 * 720, 2 * 360 * 4},  // by the pitch's size
      {33, 17, 132, 40, 17 * 132, 16 * 132, 16 * 40, 2 * 16 * 4},
      {5, 3, 20, 8, 60, 60, 24, 16},  // no taller than a ring: whole
      {1, 1, 4, 8, 4, 4, 8, 0},
      {9, 2, 36, 16, 72, 72, 32, 32},
      {0, 4, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const WorkingSizes sizes = workingSizes(c.width, c.height, c.pitch);
    ASSERT_TRUE(sizes.valid);
    EXPECT_EQ(sizes.lumaStride, c.lumaStride);
    EXPECT_EQ(sizes.historyBytes, c.historyBytes);
    EXPECT_EQ(sizes.stageBytes, c.stageBytes);
    EXPECT_EQ(sizes.lumaBytes, c.lumaBytes);
    EXPECT_EQ(sizes.blockBytes, c.blockBytes);
  }
}

TEST(LifecycleTest, StartClearsHistoryEveryRun) {
  EditorHost host;
  ASSERT_EQ(host.start(720, 480, 2880), 0);
  EXPECT_EQ(host.instance.buffers.lumaStride, 720);
  const auto* history = reinterpret_cast<const unsigned char*>(host.instance.buffers.historyFrame);
  EXPECT_TRUE(std::all_of(history, history + 1382400, [](unsigned char b) { return b == 0; }));
  std::memset(host.instance.buffers.historyFrame, 0x42, 1382400);
  EXPECT_EQ(host.end(), 0);
  EXPECT_TRUE(host.allBuffersNull());
  EXPECT_EQ(host.instance.buffers.lumaStride, 720);  // kept after the end
  EXPECT_EQ(host.end(), 0);
  EXPECT_TRUE(host.allBuffersNull());

  ASSERT_EQ(host.start(16, 4, -64), 0);
  history = reinterpret_cast<const unsigned char*>(host.instance.buffers.historyFrame);
  EXPECT_TRUE(std::all_of(history, history + 256, [](unsigned char b) { return b == 0; }));
  EXPECT_EQ(host.instance.buffers.lumaStride, 16);
}

// Sizes whose products do not fit, or rows that would overlap, are refused,
// with no buffer left behind.
TEST(LifecycleTest, StartRefusesWhatCannotBeAllocated) {
  const std::int32_t big = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t width, height, pitch;
  };
  const Case cases[] = {
      {big, 1, big},                // stride past 32 bits
      {big / 4, big, big / 4 * 4},  // more memory than exists
      {-1, 4, 16},
      {4, -1, 16},
      {16, 4, 32},  // pitch shorter than a row
  };
  for (const Case& c : cases) {
    EditorHost host;
    EXPECT_NE(host.start(c.width, c.height, c.pitch), 0)
        << c.width << "x" << c.height << " pitch " << c.pitch;
    EXPECT_TRUE(host.allBuffersNull());
  }
}

// Every byte of a copy is written: the settings, and zeros where the
// original holds its buffers, whether the original runs or not.
TEST(LifecycleTest, CopyHoldsTheSettingsAndNothingOfTheRun) {
  EditorHost original;
  original.instance.settings.spatialIntensity = 0.1;
  original.instance.settings.temporalThreshold = 4000000000u;
  original.instance.settings.temporalEnabled = 0;
  DenoiserInstance expected;
  std::memset(&expected, 0, sizeof expected);
  expected.settings.spatialIntensity = 0.1;
  expected.settings.temporalThreshold = 4000000000u;
  expected.settings.temporalEnabled = 0;
  expected.settings.spatialEnabled = 1;
  for (const bool running : {false, true}) {
    if (running) {
      ASSERT_EQ(original.start(8, 6, 32), 0);
    }
    EditorHost copy(original);
    EXPECT_EQ(std::memcmp(&copy.instance, &expected, sizeof expected), 0) << "running " << running;
  }
}

// The host's sequences around copies, each buffer freed once: under
// AddressSanitizer a double free or a use after free stops the test.
TEST(LifecycleTest, HostCopySequences) {
  {
    SCOPED_TRACE("the filter list opens while the display runs the filter");
    EditorHost original;
    ASSERT_EQ(original.start(8, 6, 32), 0);
    runFrame(original);
    EditorHost copy(original);
    original.end();
    ASSERT_EQ(copy.start(8, 6, 32), 0);
    runFrame(copy);
  }
  {
    SCOPED_TRACE("copied while stopped, then both run");
    EditorHost original;
    EditorHost copy(original);
    ASSERT_EQ(original.start(8, 6, 32), 0);
    ASSERT_EQ(copy.start(8, 6, 32), 0);
    EXPECT_NE(copy.instance.buffers.historyFrame, original.instance.buffers.historyFrame);
    runFrame(original);
    runFrame(copy);
  }
  {
    SCOPED_TRACE("a copy of a running copy");
    EditorHost original;
    EditorHost first(original);
    ASSERT_EQ(first.start(8, 6, 32), 0);
    EditorHost second(first);
    first.end();
    ASSERT_EQ(second.start(8, 6, 32), 0);
    runFrame(second);
    second.end();
    second.end();
    EXPECT_TRUE(second.allBuffersNull());
  }
  {
    SCOPED_TRACE("a record the host zeroed, never initialised");
    EditorHost zeroed;
    std::memset(&zeroed.instance, 0, sizeof zeroed.instance);
    ASSERT_EQ(zeroed.start(8, 6, 32), 0);
    zeroed.end();
  }
}

}  // namespace

namespace {

// Frames of another geometry than the start's would be read and written past
// the run's buffers: the frame procedure refuses them and writes nothing.
TEST(LifecycleTest, RunRefusesFramesOfAnotherGeometry) {
  struct Case {
    const char* what;
    FrameDescription source, destination;
  };
  const FrameDescription started = describeFrame(nullptr, 8, 6, 32);
  const Case cases[] = {
      {"wider", describeFrame(nullptr, 9, 6, 36), describeFrame(nullptr, 9, 6, 36)},
      {"taller", describeFrame(nullptr, 8, 7, 32), describeFrame(nullptr, 8, 7, 32)},
      {"lower", describeFrame(nullptr, 8, 5, 32), describeFrame(nullptr, 8, 5, 32)},
      {"longer rows", describeFrame(nullptr, 8, 6, 64), describeFrame(nullptr, 8, 6, 64)},
      {"rows the other way", describeFrame(nullptr, 8, 6, -32), describeFrame(nullptr, 8, 6, -32)},
      {"another destination", started, describeFrame(nullptr, 8, 12, 32)},
  };
  for (const Case& c : cases) {
    EditorHost host;
    ASSERT_EQ(host.start(8, 6, 32), 0);
    std::vector<Pixel32> source(256, 0x00405060u), destination(256, 0x01020304u);
    host.source = c.source;
    host.destination = c.destination;
    const std::ptrdiff_t last = c.source.pitch < 0 ? 255 - 8 : 0;
    EXPECT_EQ(host.run(source.data() + last, destination.data() + last), 1) << c.what;
    EXPECT_EQ(destination, std::vector<Pixel32>(256, 0x01020304u)) << c.what;
    host.source = host.destination = started;
    runFrame(host);  // the started geometry still runs
  }
}

}  // namespace
