#include "instance/lifecycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "instance/host_procedures.h"

namespace {

// A host's view of one instance: the record inside an activation record.
struct Host {
  DenoiserInstance instance;
  FrameDescription destination{};
  FrameDescription source{};
  FilterActivation activation{};
  std::vector<Pixel32> sourcePixels, destinationPixels;

  Host() {
    prepare();
    denoiseInit(&activation, nullptr);
  }
  // A copy as the host makes one: the copy procedure fills a record that
  // holds whatever the memory held, and the copy gets no init.
  explicit Host(Host& original) {
    prepare();
    denoiseCopy(&original.activation, nullptr, &instance);
  }
  ~Host() { end(); }
  void prepare() {
    std::memset(&instance, 0xEE, sizeof instance);  // whatever the host's memory held
    activation.instance = &instance;
    activation.destination = &destination;
    activation.source = &source;
  }
  int start(std::int32_t width, std::int32_t height, std::int32_t pitch) {
    destination.width = width;
    destination.height = height;
    destination.pitch = pitch;
    return denoiseStart(&activation, nullptr);
  }
  void end() { EXPECT_EQ(denoiseEnd(&activation, nullptr), 0); }
  // One frame through the buffers of the run started for 8 x 6 frames.
  void runFrame() {
    sourcePixels.assign(48, 0x00405060u);
    destinationPixels.assign(48, 0);
    source = destination;
    source.firstRow = sourcePixels.data();
    destination.firstRow = destinationPixels.data();
    ASSERT_EQ(denoiseRun(&activation, nullptr), 0);
  }
  bool allBuffersNull() const {
    return !instance.lumaSource && !instance.stageFrame && !instance.lumaTemporal &&
           !instance.historyFrame && !instance.lumaHistory && !instance.blockDiff &&
           !instance.blockSum;
  }
};

TEST(LifecycleTest, InitSetsDefaultsAndNullBuffers) {
  Host host;
  EXPECT_EQ(host.instance.spatialIntensity, 4.0);
  EXPECT_EQ(host.instance.temporalThreshold, 30u);
  EXPECT_EQ(host.instance.temporalEnabled, 1);
  EXPECT_EQ(host.instance.spatialEnabled, 1);
  EXPECT_TRUE(host.allBuffersNull());
  EXPECT_EQ(denoiseEnd(&host.activation, nullptr), 0);  // frees nothing it did not allocate
}

TEST(LifecycleTest, BufferSizes) {
  struct Case {
    std::int32_t width, height, pitch;
    std::int32_t lumaStride;
    std::size_t frameBytes, lumaBytes, gridBytes;
  };
  const Case cases[] = {
      {720, 480, 2880, 720, 1382400, 345600, 4 * 86400},
      {720, 480, -2880, 720, 1382400, 345600, 4 * 86400},  // bottom-up: by the pitch's magnitude
      {5, 3, 20, 8, 60, 24, 12},                           // 15 / 4 truncates to 3 entries
      {1, 1, 4, 8, 4, 8, 0},
      {8, 2, 40, 8, 80, 16, 16},
      {9, 2, 36, 16, 72, 32, 16},
      {0, 4, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const BufferSizes sizes = bufferSizes(c.width, c.height, c.pitch);
    ASSERT_TRUE(sizes.valid) << c.width << "x" << c.height;
    EXPECT_EQ(sizes.lumaStride, c.lumaStride) << c.width;
    EXPECT_EQ(sizes.frameBytes, c.frameBytes) << c.width;
    EXPECT_EQ(sizes.lumaBytes, c.lumaBytes) << c.width;
    EXPECT_EQ(sizes.gridBytes, c.gridBytes) << c.width;
  }
}

TEST(LifecycleTest, StartClearsHistoryEveryRun) {
  Host host;
  ASSERT_EQ(host.start(720, 480, 2880), 0);
  EXPECT_EQ(host.instance.lumaStride, 720);
  const auto* history = reinterpret_cast<const unsigned char*>(host.instance.historyFrame);
  EXPECT_TRUE(std::all_of(history, history + 1382400, [](unsigned char b) { return b == 0; }));
  std::memset(host.instance.historyFrame, 0x42, 1382400);
  EXPECT_EQ(denoiseEnd(&host.activation, nullptr), 0);
  EXPECT_TRUE(host.allBuffersNull());
  EXPECT_EQ(host.instance.lumaStride, 720);  // kept after the end
  EXPECT_EQ(denoiseEnd(&host.activation, nullptr), 0);
  EXPECT_TRUE(host.allBuffersNull());

  ASSERT_EQ(host.start(16, 4, -64), 0);
  history = reinterpret_cast<const unsigned char*>(host.instance.historyFrame);
  EXPECT_TRUE(std::all_of(history, history + 256, [](unsigned char b) { return b == 0; }));
  EXPECT_EQ(host.instance.lumaStride, 16);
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
    Host host;
    EXPECT_NE(host.start(c.width, c.height, c.pitch), 0)
        << c.width << "x" << c.height << " pitch " << c.pitch;
    EXPECT_TRUE(host.allBuffersNull());
  }
}

// Every byte of a copy is written: the settings, and zeros where the
// original holds its buffers, whether the original runs or not.
TEST(LifecycleTest, CopyHoldsTheSettingsAndNothingOfTheRun) {
  Host original;
  original.instance.spatialIntensity = 0.1;
  original.instance.temporalThreshold = 4000000000u;
  original.instance.temporalEnabled = 0;
  DenoiserInstance expected;
  std::memset(&expected, 0, sizeof expected);
  expected.spatialIntensity = 0.1;
  expected.temporalThreshold = 4000000000u;
  expected.temporalEnabled = 0;
  expected.spatialEnabled = 1;
  for (const bool running : {false, true}) {
    if (running) {
      ASSERT_EQ(original.start(8, 6, 32), 0);
    }
    Host copy(original);
    EXPECT_EQ(std::memcmp(&copy.instance, &expected, sizeof expected), 0) << "running " << running;
  }
}

// The host's sequences around copies, each buffer freed once: under
// AddressSanitizer a double free or a use after free stops the test.
TEST(LifecycleTest, HostCopySequences) {
  {
    SCOPED_TRACE("the filter list opens while the display runs the filter");
    Host original;
    ASSERT_EQ(original.start(8, 6, 32), 0);
    original.runFrame();
    Host copy(original);
    original.end();
    ASSERT_EQ(copy.start(8, 6, 32), 0);
    copy.runFrame();
  }
  {
    SCOPED_TRACE("copied while stopped, then both run");
    Host original;
    Host copy(original);
    ASSERT_EQ(original.start(8, 6, 32), 0);
    ASSERT_EQ(copy.start(8, 6, 32), 0);
    EXPECT_NE(copy.instance.historyFrame, original.instance.historyFrame);
    original.runFrame();
    copy.runFrame();
  }
  {
    SCOPED_TRACE("a copy of a running copy");
    Host original;
    Host first(original);
    ASSERT_EQ(first.start(8, 6, 32), 0);
    Host second(first);
    first.end();
    ASSERT_EQ(second.start(8, 6, 32), 0);
    second.runFrame();
    second.end();
    second.end();
    EXPECT_TRUE(second.allBuffersNull());
  }
  {
    SCOPED_TRACE("a record the host zeroed, never initialised");
    Host zeroed;
    std::memset(&zeroed.instance, 0, sizeof zeroed.instance);
    ASSERT_EQ(zeroed.start(8, 6, 32), 0);
    zeroed.end();
  }
}

}  // namespace
