// Each vector kernel set against the scalar one: the frame procedure run with
// both on the same random sequences must give the same bytes, frame after
// frame, and neither may touch a byte outside the pixels it owns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/frame_procedure.h"
#include "tests/support/kernel_set_by_name.h"
#include "tests/support/test_frames.h"

namespace {

constexpr std::size_t guardBytes = 64;
constexpr std::uint8_t guard = 0xC3;

// One working buffer with guard bytes on both sides.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::size_t bytes) : memory_(bytes + 2 * guardBytes, guard) {}
  unsigned char* data() { return memory_.data() + guardBytes; }
  const std::vector<unsigned char>& withGuards() const { return memory_; }
  bool guardsIntact() const {
    for (std::size_t n = 0; n < guardBytes; ++n) {
      if (memory_[n] != guard || memory_[memory_.size() - 1 - n] != guard) return false;
    }
    return true;
  }

 private:
  std::vector<unsigned char> memory_;
};

// A run's working buffers, sized as a start sizes them, between guards; luma
// rows are filled past the pixels so that writes there show.
class GuardedBuffers {
 public:
  GuardedBuffers(std::int32_t width, std::int32_t height, std::int32_t pitch)
      : sizes_(workingSizes(width, height, pitch)),
        stage_(sizes_.stageBytes),
        history_(sizes_.historyBytes),
        lumaSource_(sizes_.lumaBytes),
        lumaHistory_(sizes_.lumaBytes),
        lumaTemporal_(sizes_.lumaBytes),
        blockDiff_(sizes_.blockBytes),
        blockSum_(sizes_.blockBytes) {
    buffers_.lumaStride = sizes_.lumaStride;
    buffers_.stageFrame = reinterpret_cast<Pixel32*>(stage_.data());
    buffers_.historyFrame = reinterpret_cast<Pixel32*>(history_.data());
    buffers_.lumaSource = lumaSource_.data();
    buffers_.lumaHistory = lumaHistory_.data();
    buffers_.lumaTemporal = lumaTemporal_.data();
    buffers_.blockDiff = reinterpret_cast<std::uint32_t*>(blockDiff_.data());
    buffers_.blockSum = reinterpret_cast<std::uint32_t*>(blockSum_.data());
    std::memset(history_.data(), 0, sizes_.historyBytes);
    for (GuardedBuffer* luma : {&lumaSource_, &lumaHistory_, &lumaTemporal_})
      std::memset(luma->data(), guard, sizes_.lumaBytes);
  }
  WorkingBuffers& buffers() { return buffers_; }
  const unsigned char* history() { return history_.data(); }

  // Guards intact, and no luma byte past the pixels of a row written.
  bool untouchedOutside(std::int32_t width) {
    for (GuardedBuffer* b : {&stage_, &history_, &lumaSource_, &lumaHistory_, &lumaTemporal_,
                             &blockDiff_, &blockSum_}) {
      if (!b->guardsIntact()) return false;
    }
    for (GuardedBuffer* luma : {&lumaSource_, &lumaHistory_, &lumaTemporal_}) {
      for (std::size_t n = 0; n < sizes_.lumaBytes; ++n) {
        if (static_cast<std::int32_t>(n % sizes_.lumaStride) >= width && luma->data()[n] != guard)
          return false;
      }
    }
    return true;
  }

 private:
  WorkingSizes sizes_;
  GuardedBuffer stage_, history_, lumaSource_, lumaHistory_, lumaTemporal_, blockDiff_, blockSum_;
  WorkingBuffers buffers_{};
};

struct Sequence {
  std::int32_t width, height, spareBytes;
  bool bottomUp;
};

std::string describe(std::uint32_t seed, const Sequence& s) {
  return "seed " + std::to_string(seed) + ", " + std::to_string(s.width) + "x" +
         std::to_string(s.height) + " spare " + std::to_string(s.spareBytes) +
         (s.bottomUp ? " bottom-up" : "");
}

// Flat patches, noise of a few levels and stray values, moving from frame to
// frame, so that squares blend and copy and windows come out flat, smooth and
// steep.
void fillFrame(std::mt19937& random, TestFrame& frame) {
  std::uniform_int_distribution<int> kind(0, 9), noise(-3, 3);
  const Pixel32 flat = static_cast<Pixel32>(random());
  for (std::int32_t y = 0; y < frame.height(); ++y) {
    for (std::int32_t x = 0; x < frame.width(); ++x) {
      Pixel32 p = flat;
      const int k = kind(random);
      if (k == 0) {
        p = static_cast<Pixel32>(random());
      } else if (k < 5) {
        for (int shift : {0, 8, 16}) {
          const int v = static_cast<int>((flat >> shift) & 0xFF) + noise(random);
          p = (p & ~(0xFFu << shift)) | (static_cast<Pixel32>(v & 0xFF) << shift);
        }
      }
      frame.at(x, y) = p;
    }
  }
}

void applyRandomSettings(std::mt19937& random, FilterSettings& settings) {
  static const std::uint32_t thresholds[] = {0, 1, 2, 30, 200, 4080, 4081, 0xFFFFFFFFu};
  static const double intensities[] = {1e-300, 0.001, 0.7, 4.0, 20.0, 1000.0, 1e9};
  settings.temporalEnabled = random() % 4 != 0;
  settings.spatialEnabled = random() % 4 != 0;
  settings.temporalThreshold =
      random() % 3 == 0 ? static_cast<std::uint32_t>(random() % 700) : thresholds[random() % 8];
  settings.spatialIntensity = intensities[random() % 7];
}

void compareSequence(const EngineKernels& kernels, std::uint32_t seed, const Sequence& s,
                     int frames) {
  SCOPED_TRACE(std::string(kernels.name) + ", " + describe(seed, s));
  std::mt19937 random(seed);
  TestFrame source(s.width, s.height, s.spareBytes, s.bottomUp);
  TestFrame expected(s.width, s.height, s.spareBytes, s.bottomUp, 0x5A5A5A5Au);
  TestFrame actual(s.width, s.height, s.spareBytes, s.bottomUp, 0x5A5A5A5Au);
  const std::int32_t pitch = source.view().pitch;
  GuardedBuffers reference(s.width, s.height, pitch), tested(s.width, s.height, pitch);
  const std::size_t frameBytes = workingSizes(s.width, s.height, pitch).historyBytes;
  FilterSettings settings = defaultFilterSettings;
  for (int frame = 0; frame < frames; ++frame) {
    if (frame == 0 || random() % 3 == 0) applyRandomSettings(random, settings);
    fillFrame(random, source);
    const std::vector<Pixel32> input = source.memory();
    processFrame(settings, reference.buffers(), source.view(), expected.view().firstRow,
                 *kernelSetNamed("scalar"));
    processFrame(settings, tested.buffers(), source.view(), actual.view().firstRow, kernels);
    ASSERT_EQ(actual.memory(), expected.memory()) << "frame " << frame;
    ASSERT_EQ(std::memcmp(tested.history(), reference.history(), frameBytes), 0)
        << "history after frame " << frame;
    ASSERT_EQ(source.memory(), input) << "source written in frame " << frame;
    ASSERT_TRUE(tested.untouchedOutside(s.width)) << "outside bytes written in frame " << frame;
  }
}

using KernelSetsTest = KernelSetByName;

std::uint32_t firstSeed() {
  // TAVIK_TEST_SEED replays a failure; the seed is in the failure's trace.
  const char* fixed = std::getenv("TAVIK_TEST_SEED");
  return fixed ? static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10))
               : std::random_device{}();
}

TEST_P(KernelSetsTest, SmallRandomSequencesMatchTheScalarKernels) {
  const std::uint32_t seed0 = firstSeed();
  for (std::uint32_t run = 0; run < 400; ++run) {
    const std::uint32_t seed = seed0 + run;
    std::mt19937 random(seed);
    const Sequence s{static_cast<std::int32_t>(random() % 40),
                     static_cast<std::int32_t>(random() % 12),
                     static_cast<std::int32_t>(4 * (random() % 3)), random() % 2 == 0};
    compareSequence(set(), seed, s, 6);
    if (HasFatalFailure()) return;
  }
}

// Rows long enough for whole chunks of windows and their remainders.
TEST_P(KernelSetsTest, WideRandomSequencesMatchTheScalarKernels) {
  const std::uint32_t seed0 = firstSeed();
  for (std::uint32_t run = 0; run < 12; ++run) {
    const std::uint32_t seed = seed0 + run;
    std::mt19937 random(seed);
    const Sequence s{static_cast<std::int32_t>(60 + random() % 200),
                     static_cast<std::int32_t>(4 + random() % 30),
                     static_cast<std::int32_t>(4 * (random() % 3)), random() % 2 == 0};
    compareSequence(set(), seed, s, 5);
    if (HasFatalFailure()) return;
  }
}

// One row kernel's output for the scalar kernel and the tested one: the same
// random bytes before the call, guards around. Equal afterwards, guards
// included, means the tested kernel wrote what the scalar one wrote and
// nothing beside it.
template <class T>
class OutputPair {
 public:
  OutputPair(std::mt19937& random, std::size_t count)
      : scalar_(count * sizeof(T)), tested_(count * sizeof(T)) {
    for (std::size_t n = 0; n < count * sizeof(T); ++n)
      scalar_.data()[n] = tested_.data()[n] = static_cast<unsigned char>(random());
  }
  T* scalar() { return reinterpret_cast<T*>(scalar_.data()); }
  T* tested() { return reinterpret_cast<T*>(tested_.data()); }
  bool same() const { return scalar_.withGuards() == tested_.withGuards(); }

 private:
  GuardedBuffer scalar_;
  GuardedBuffer tested_;
};

template <class T>
std::vector<T> randomRow(std::mt19937& random, std::size_t count) {
  std::vector<T> row(count);
  for (T& value : row) value = static_cast<T>(random());
  return row;
}

// A block row as the temporal pass makes it from luma rows, so that the row
// kernel gets the values it meets in frames.
std::vector<std::uint32_t> temporalBlockRow(std::mt19937& random, std::int32_t halfWidth) {
  const std::vector<std::uint8_t> luma = randomRow<std::uint8_t>(random, 8 * halfWidth);
  const std::uint8_t* now[2] = {luma.data(), luma.data() + 2 * halfWidth};
  const std::uint8_t* before[2] = {luma.data() + 4 * halfWidth, luma.data() + 6 * halfWidth};
  std::vector<std::uint32_t> blocks(halfWidth);
  temporalBlocksScalar(now, before, blocks.data(), halfWidth);
  return blocks;
}

// Each check runs one kernel of `set` and the scalar one on the same random
// rows of `size` (pixels, block pairs or values) and tells whether they agree.
using RowCheck = bool (*)(const EngineKernels& set, std::mt19937& random, std::int32_t size);

bool lumaAgrees(const EngineKernels& set, std::mt19937& random, std::int32_t count) {
  const std::vector<Pixel32> pixels = randomRow<Pixel32>(random, count);
  OutputPair<std::uint8_t> luma(random, count);
  lumaRowScalar(pixels.data(), luma.scalar(), count);
  set.luma(pixels.data(), luma.tested(), count);
  return luma.same();
}

bool temporalBlocksAgree(const EngineKernels& set, std::mt19937& random, std::int32_t halfWidth) {
  const std::vector<std::uint8_t> luma = randomRow<std::uint8_t>(random, 8 * halfWidth);
  const std::uint8_t* now[2] = {luma.data(), luma.data() + 2 * halfWidth};
  const std::uint8_t* before[2] = {luma.data() + 4 * halfWidth, luma.data() + 6 * halfWidth};
  OutputPair<std::uint32_t> blocks(random, halfWidth);
  temporalBlocksScalar(now, before, blocks.scalar(), halfWidth);
  set.temporalBlocks(now, before, blocks.tested(), halfWidth);
  return blocks.same();
}

bool spatialBlocksAgree(const EngineKernels& set, std::mt19937& random, std::int32_t halfWidth) {
  const std::vector<std::uint8_t> luma = randomRow<std::uint8_t>(random, 4 * halfWidth);
  const std::uint8_t* rows[2] = {luma.data(), luma.data() + 2 * halfWidth};
  OutputPair<std::uint32_t> blocks(random, halfWidth);
  spatialBlocksScalar(rows, blocks.scalar(), halfWidth);
  set.spatialBlocks(rows, blocks.tested(), halfWidth);
  return blocks.same();
}

bool temporalRowAgrees(const EngineKernels& set, std::mt19937& random, std::int32_t halfWidth) {
  const std::int32_t width = 2 * halfWidth;
  const std::vector<std::uint32_t> above = temporalBlockRow(random, halfWidth);
  const std::vector<std::uint32_t> here = temporalBlockRow(random, halfWidth);
  const std::vector<Pixel32> pixels = randomRow<Pixel32>(random, 4 * width);
  const std::vector<std::uint8_t> luma = randomRow<std::uint8_t>(random, 4 * width);
  const bool withLuma = random() % 4 != 0;  // the spatial pass follows
  OutputPair<Pixel32> output[2] = {{random, std::size_t(width)}, {random, std::size_t(width)}};
  OutputPair<std::uint8_t> lumaOut[2] = {{random, std::size_t(width)},
                                         {random, std::size_t(width)}};
  TemporalRow row{};
  row.blocksAbove = above.data();
  row.blocks = here.data();
  for (int k = 0; k < 2; ++k) {
    row.source[k] = pixels.data() + k * width;
    row.history[k] = pixels.data() + (2 + k) * width;
    row.lumaSource[k] = luma.data() + k * width;
    row.lumaHistory[k] = luma.data() + (2 + k) * width;
  }
  row.threshold = random() % 1200;
  row.halfWidth = halfWidth;
  row.keptBits = random() % 2 == 0 ? upperBits : 0;
  TemporalRow tested = row;
  for (int k = 0; k < 2; ++k) {
    row.output[k] = output[k].scalar();
    tested.output[k] = output[k].tested();
    row.lumaTemporal[k] = withLuma ? lumaOut[k].scalar() : nullptr;
    tested.lumaTemporal[k] = withLuma ? lumaOut[k].tested() : nullptr;
  }
  temporalRowScalar(row);
  set.temporalRow(tested);
  return output[0].same() && output[1].same() && lumaOut[0].same() && lumaOut[1].same();
}

bool spatialRowAgrees(const EngineKernels& set, std::mt19937& random, std::int32_t halfWidth) {
  const std::int32_t width = 2 * halfWidth;
  // Smooth luma as well as noise: small variances take other paths.
  const std::uint32_t lumaRange = random() % 2 == 0 ? 256 : 4;
  std::vector<std::uint8_t> luma(4 * width);
  for (std::uint8_t& y : luma) y = static_cast<std::uint8_t>(random() % lumaRange);
  std::vector<std::uint32_t> blocks[2] = {std::vector<std::uint32_t>(halfWidth),
                                          std::vector<std::uint32_t>(halfWidth)};
  for (int b = 0; b < 2; ++b) {
    const std::uint8_t* rows[2] = {luma.data() + 2 * b * width, luma.data() + (2 * b + 1) * width};
    spatialBlocksScalar(rows, blocks[b].data(), halfWidth);
  }
  const std::vector<Pixel32> pixels = randomRow<Pixel32>(random, 4 * width);
  OutputPair<Pixel32> output[2] = {{random, std::size_t(width)}, {random, std::size_t(width)}};
  SpatialRow row{};
  row.blocksAbove = blocks[0].data();
  row.blocks = blocks[1].data();
  for (int r = 0; r < 4; ++r) {
    row.luma[r] = luma.data() + r * width;
    row.input[r] = pixels.data() + r * width;
  }
  row.k = -1.0 / std::uniform_real_distribution<double>(0.05, 400.0)(random);
  row.halfWidth = halfWidth;
  row.keptBits = random() % 2 == 0 ? upperBits : 0;
  SpatialRow tested = row;
  for (int k = 0; k < 2; ++k) {
    row.output[k] = output[k].scalar();
    tested.output[k] = output[k].tested();
  }
  spatialRowScalar(row);
  set.spatialRow(tested);
  return output[0].same() && output[1].same();
}

// Arguments as the spatial pass makes them (variance times -1 / intensity),
// with zero and tiny ones among them; counts below a vector's values too.
bool exponentialsAgree(const EngineKernels& set, std::mt19937& random, std::int32_t count) {
  std::vector<double> x(count);
  std::uniform_real_distribution<double> magnitude(-40.0, 16.0);
  for (double& v : x) v = random() % 16 == 0 ? 0.0 : -std::exp(magnitude(random));
  OutputPair<double> first(random, count), second(random, count);
  exponentialsScalar(x.data(), first.scalar(), second.scalar(), count);
  set.exponentials(x.data(), first.tested(), second.tested(), count);
  return first.same() && second.same();
}

// Rows of `count` pixels and spare bytes, the history's at every 4-byte
// alignment to a cache line, either way up, some of the rows.
bool historyRowsAgree(const EngineKernels& set, std::mt19937& random, std::int32_t count) {
  const std::size_t bytes = 4 * static_cast<std::size_t>(count) + 4 * (random() % 3);
  const auto rows = static_cast<std::int32_t>(1 + random() % 3);
  const auto pitch = static_cast<std::int32_t>(bytes + 4 * (random() % 20));
  const std::size_t offset = 4 * (random() % 16);
  const std::size_t total = offset + static_cast<std::size_t>(rows) * pitch;
  std::vector<unsigned char> source = randomRow<unsigned char>(random, total);
  OutputPair<unsigned char> history(random, total);
  const bool bottomUp = random() % 2 == 0;
  const auto view = [&](unsigned char* memory) {
    unsigned char* firstRow = memory + offset + (bottomUp ? (rows - 1) * pitch : 0);
    return FrameView{reinterpret_cast<Pixel32*>(firstRow), count, rows, bottomUp ? -pitch : pitch};
  };
  const auto first = static_cast<std::int32_t>(random() % rows);
  historyRowsScalar(view(source.data()), view(history.scalar()), first, rows, bytes);
  set.historyRows(view(source.data()), view(history.tested()), first, rows, bytes);
  return history.same();
}

// Each row kernel of each vector set against the scalar one, on rows of odd
// and even sizes; a failure names the set, the kernel, the size and the seed
// that replays it (TAVIK_TEST_SEED).
TEST_P(KernelSetsTest, EachRowKernelMatchesTheScalarOne) {
  const struct {
    const char* name;
    RowCheck agrees;
  } kernels[] = {
      {"luma", lumaAgrees},
      {"temporalBlocks", temporalBlocksAgree},
      {"temporalRow", temporalRowAgrees},
      {"spatialBlocks", spatialBlocksAgree},
      {"spatialRow", spatialRowAgrees},
      {"exponentials", exponentialsAgree},
      {"historyRows", historyRowsAgree},
  };
  const std::uint32_t seed0 = firstSeed();
  for (const auto& kernel : kernels) {
    for (std::uint32_t run = 0; run < 300; ++run) {
      const std::uint32_t seed = seed0 + run;
      std::mt19937 random(seed);
      const auto size = static_cast<std::int32_t>(1 + random() % (random() % 4 == 0 ? 300 : 40));
      ASSERT_TRUE(kernel.agrees(set(), random, size))
          << set().name << " " << kernel.name << " differs from scalar, size " << size
          << ", TAVIK_TEST_SEED=" << seed;
    }
  }
}

// The vector luma leaves the double formula for most colours, so every colour
// is checked; bits 24-31 vary and must not matter.
TEST_P(KernelSetsTest, LumaOfEveryColourMatchesTheScalarKernel) {
  // One row per red level, an odd length so that the rows end in a remainder.
  constexpr std::int32_t rowLength = 65536 + 3;
  std::vector<Pixel32> row(rowLength);
  std::vector<std::uint8_t> expected(rowLength), actual(rowLength);
  for (std::uint32_t red = 0; red < 256; ++red) {
    for (std::uint32_t n = 0; n < static_cast<std::uint32_t>(rowLength); ++n)
      row[n] = (n * 0x9Du & 0xFF) << 24 | red << 16 | (n & 0xFFFF);
    lumaRowScalar(row.data(), expected.data(), rowLength);
    set().luma(row.data(), actual.data(), rowLength);
    ASSERT_EQ(actual, expected) << set().name << ", red " << red;
  }
}

INSTANTIATE_TEST_SUITE_P(VectorSets, KernelSetsTest, testing::Values("sse2", "avx2", "avx512"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
