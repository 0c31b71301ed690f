// Each row kernel of each kernel set this build and processor have, alone, on
// the same rows: every row of one 1920 x 1080 frame of the clip once its
// history has settled, as the passes meet them (the temporal pass on the
// source and history, the spatial pass on the temporal result). One
// iteration runs the kernel over all its rows of the frame, so the sets
// compare kernel by kernel on equal work.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_clip.h"
#include "engine/filter_settings.h"
#include "engine/frame_procedure.h"
#include "engine/kernels.h"

namespace {

constexpr std::int32_t width = 1920, height = 1080, halfWidth = width / 2, halfHeight = height / 2;
constexpr std::size_t pixels = std::size_t{width} * height;

// The inputs of every row of one frame, and room for the outputs, made with
// the scalar kernels.
struct FrameRows {
  // stage holds the temporal result that the spatial rows read; output, lumaOutput, blocksOutput
  // and nextHistory take what the timed kernels write, so that the prepared inputs stay the same
  // from one iteration to the next.
  std::vector<Pixel32> source, history, stage, output, nextHistory;
  std::vector<std::uint8_t> lumaSource, lumaHistory, lumaStage, lumaOutput;
  std::vector<std::uint32_t> differences, sums, blocksOutput;
  std::vector<double> arguments, first, second;
  // These rows hold raw pointers into the vectors above, which must therefore not be resized once
  // the rows are built, nor the object copied in the hope of independent rows.
  std::vector<TemporalRow> temporal;
  std::vector<SpatialRow> spatial;

  FrameRows();
  const Pixel32* row(const std::vector<Pixel32>& frame, std::int32_t y) const {
    return frame.data() + std::size_t{width} * y;
  }
  const std::uint8_t* row(const std::vector<std::uint8_t>& plane, std::int32_t y) const {
    return plane.data() + std::size_t{width} * y;
  }
  TemporalRow temporalRow(std::int32_t i);
  SpatialRow spatialRow(std::int32_t i);
};

FrameRows::FrameRows()
    : stage(pixels),
      output(pixels),
      nextHistory(pixels),
      lumaSource(pixels),
      lumaHistory(pixels),
      lumaStage(pixels),
      lumaOutput(pixels),
      differences(pixels / 4),
      sums(pixels / 4),
      blocksOutput(pixels / 4) {
  // The last frame of the clip after the clip once and all frames but it again.
  const Clip& clip = benchClip(width, height);
  RunBuffers run(width, height, 4 * width);
  const FrameView geometry{nullptr, width, height, 4 * width};
  std::vector<Pixel32> destination(pixels);
  // With a clip of eight frames f runs from 0 to 14: frames 0 to 7, then 0 to 6. The history is
  // then the one that frame 7, taken as the source below, would meet on its second turn.
  for (std::size_t f = 0; f + 1 < 2 * clip.size(); ++f)
    processFrame(defaultFilterSettings, run.buffers(),
                 geometry.over(const_cast<Pixel32*>(clip[f % clip.size()].data())),
                 destination.data());
  source = clip.back();
  // A copy, because run and its buffers end with this constructor.
  history.assign(run.buffers().historyFrame, run.buffers().historyFrame + pixels);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::size_t at = std::size_t{width} * y;
    lumaRowScalar(source.data() + at, lumaSource.data() + at, width);
    lumaRowScalar(history.data() + at, lumaHistory.data() + at, width);
  }
  for (std::int32_t i = 0; i < halfHeight; ++i) {
    const std::uint8_t* now[2] = {row(lumaSource, 2 * i), row(lumaSource, 2 * i + 1)};
    const std::uint8_t* before[2] = {row(lumaHistory, 2 * i), row(lumaHistory, 2 * i + 1)};
    temporalBlocksScalar(now, before, differences.data() + std::size_t{halfWidth} * i, halfWidth);
  }
  // The temporal rows below cover picture rows 1 to 1078 only. Starting from the source gives rows
  // 0 and 1079, which the first and last spatial windows read, their pixels and luma.
  stage = source;
  lumaStage = lumaSource;
  for (std::int32_t i = 1; i < halfHeight; ++i) {
    temporal.push_back(temporalRow(i));
    // Only this copy is pointed at stage. The stored row keeps writing to output, so timing the
    // temporal kernel leaves the spatial kernels' input alone.
    TemporalRow toStage = temporal.back();
    for (int k = 0; k < 2; ++k) {
      toStage.output[k] = stage.data() + std::size_t{width} * (2 * i - 1 + k);
      toStage.lumaTemporal[k] = lumaStage.data() + std::size_t{width} * (2 * i - 1 + k);
    }
    temporalRowScalar(toStage);
  }
  // The block sums need the finished luma of the temporal pass, so this loop cannot be merged with
  // the one above: row 2 * i + 1 is written only by the following temporal row.
  for (std::int32_t i = 0; i < halfHeight; ++i) {
    const std::uint8_t* luma[2] = {row(lumaStage, 2 * i), row(lumaStage, 2 * i + 1)};
    spatialBlocksScalar(luma, sums.data() + std::size_t{halfWidth} * i, halfWidth);
  }
  for (std::int32_t i = 1; i < halfHeight; ++i) {
    spatial.push_back(spatialRow(i));
    const SpatialRow& r = spatial.back();
    for (std::int32_t j = 1; j < halfWidth; ++j) {
      // A window of 4 x 4 pixels is four blocks of 2 x 2: block j, the one to its left and the two
      // above them. Each entry packs a sum of luma in its low bits and a sum of squares above it,
      // so one addition adds both. For 16 pixels they reach at most 4080 and 1040400, which fit in
      // 12 and 20 bits.
      const std::uint32_t window =
          r.blocks[j] + r.blocks[j - 1] + r.blocksAbove[j] + r.blocksAbove[j - 1];
      const std::uint32_t sum = window & sumMask, mean = sum >> 4;
      // The squared deviations from the rounded-down mean, expanded: squares - 2 * mean * sum + 16
      // * mean * mean. With eight pixels of 10 and eight of 13, sum is 184, mean 11 and the
      // squares 2152, so 2152 - 11 * (368 - 176) = 40 and the variance is 40 >> 4 = 2. Since 16 *
      // mean never exceeds sum, the unsigned inner difference cannot wrap.
      const std::uint32_t variance = ((window >> squaresShift) - mean * (2 * sum - 16 * mean)) >> 4;
      arguments.push_back(static_cast<double>(variance) * r.k);
    }
  }
  first.resize(arguments.size());
  second.resize(arguments.size());
}

// Describes output rows 2 * i - 1 and 2 * i, which straddle two rows of blocks: for i = 1, picture
// rows 1 and 2 with the blocks of rows 0 to 3. i must be from 1 to halfHeight - 1, as blocksAbove
// is row i - 1.
TemporalRow FrameRows::temporalRow(std::int32_t i) {
  TemporalRow r{};
  r.blocksAbove = differences.data() + std::size_t{halfWidth} * (i - 1);
  r.blocks = differences.data() + std::size_t{halfWidth} * i;
  for (int k = 0; k < 2; ++k) {
    const std::int32_t y = 2 * i - 1 + k;
    r.source[k] = row(source, y);
    r.history[k] = row(history, y);
    r.output[k] = output.data() + std::size_t{width} * y;
    r.lumaSource[k] = row(lumaSource, y);
    r.lumaHistory[k] = row(lumaHistory, y);
    r.lumaTemporal[k] = lumaOutput.data() + std::size_t{width} * y;
  }
  r.threshold = defaultTemporalThreshold;
  r.halfWidth = halfWidth;
  return r;
}

// Reads four picture rows, 2 * i - 2 to 2 * i + 1, and writes the middle two. The last i, 539,
// reads rows 1076 to 1079 and so ends exactly at the bottom of the frame.
SpatialRow FrameRows::spatialRow(std::int32_t i) {
  SpatialRow r{};
  r.blocksAbove = sums.data() + std::size_t{halfWidth} * (i - 1);
  r.blocks = sums.data() + std::size_t{halfWidth} * i;
  for (int k = 0; k < 4; ++k) {
    r.luma[k] = row(lumaStage, 2 * i - 2 + k);
    r.input[k] = row(stage, 2 * i - 2 + k);
  }
  for (int k = 0; k < 2; ++k) r.output[k] = output.data() + std::size_t{width} * (2 * i - 1 + k);
  r.k = -1.0 / defaultSpatialIntensity;
  r.halfWidth = halfWidth;
  return r;
}

// Built on the first call and shared by all the kernel benchmarks, so the sets run on identical
// rows and the preparation is paid for once.
FrameRows& frameRows() {
  static FrameRows rows;
  return rows;
}

using KernelRun = void (*)(const EngineKernels& set, FrameRows& rows);

void lumaRows(const EngineKernels& set, FrameRows& rows) {
  for (std::int32_t y = 0; y < height; ++y)
    set.luma(rows.row(rows.source, y), rows.lumaOutput.data() + std::size_t{width} * y, width);
}

// The results go to blocksOutput, not to differences, which the prepared temporal rows still point
// at.
void temporalBlockRows(const EngineKernels& set, FrameRows& rows) {
  for (std::int32_t i = 0; i < halfHeight; ++i) {
    const std::uint8_t* now[2] = {rows.row(rows.lumaSource, 2 * i),
                                  rows.row(rows.lumaSource, 2 * i + 1)};
    const std::uint8_t* before[2] = {rows.row(rows.lumaHistory, 2 * i),
                                     rows.row(rows.lumaHistory, 2 * i + 1)};
    set.temporalBlocks(now, before, rows.blocksOutput.data() + std::size_t{halfWidth} * i,
                       halfWidth);
  }
}

void temporalRows(const EngineKernels& set, FrameRows& rows) {
  for (const TemporalRow& row : rows.temporal) set.temporalRow(row);
}

void spatialBlockRows(const EngineKernels& set, FrameRows& rows) {
  for (std::int32_t i = 0; i < halfHeight; ++i) {
    const std::uint8_t* luma[2] = {rows.row(rows.lumaStage, 2 * i),
                                   rows.row(rows.lumaStage, 2 * i + 1)};
    set.spatialBlocks(luma, rows.blocksOutput.data() + std::size_t{halfWidth} * i, halfWidth);
  }
}

void spatialRows(const EngineKernels& set, FrameRows& rows) {
  for (const SpatialRow& row : rows.spatial) set.spatialRow(row);
}

// A row of windows' arguments at a time, as the spatial rows take them.
void exponentialRows(const EngineKernels& set, FrameRows& rows) {
  // Each row has 959 windows, as the first window needs block 0 on its left. The 539 rows give
  // 516901 arguments, a whole number of batches, so the last batch does not run past the end.
  constexpr std::int32_t windows = halfWidth - 1;
  for (std::size_t at = 0; at < rows.arguments.size(); at += windows)
    set.exponentials(rows.arguments.data() + at, rows.first.data() + at, rows.second.data() + at,
                     windows);
}

// The frame into a history it does not read, as a run with a spare history
// stores its output.
void historyRowCopies(const EngineKernels& set, FrameRows& rows) {
  const FrameView geometry{nullptr, width, height, 4 * width};
  set.historyRows(geometry.over(rows.output.data()), geometry.over(rows.nextHistory.data()), 0,
                  height, sizeof(Pixel32) * width);
}

// The name becomes the middle part of the benchmark's name, and the function runs that kernel over
// the whole frame.
const struct {
  const char* name;
  KernelRun run;
} kernelRuns[] = {
    {"luma", lumaRows},
    {"temporalBlocks", temporalBlockRows},
    {"temporalRow", temporalRows},
    {"spatialBlocks", spatialBlockRows},
    {"spatialRow", spatialRows},
    {"exponentials", exponentialRows},
    {"historyRows", historyRowCopies},
};

bool registerKernelBenchmarks() {
  for (const auto& kernel : kernelRuns) {
    for (const EngineKernels* set : kernelSetsHere()) {
      // The lambda runs long after this loop has ended, so it captures copies of the two pointers
      // and no reference to the loop variables.
      const KernelRun run = kernel.run;
      benchmark::RegisterBenchmark(
          ("kernels/" + std::string(kernel.name) + "/" + set->name).c_str(),
          [run, set](benchmark::State& state) {
            // Fetched before the timed loop, so that building the rows on first use is not
            // counted.
            FrameRows& rows = frameRows();
            for (auto _ : state) {
              run(*set, rows);
              benchmark::ClobberMemory();
            }
          })
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}

// Initializing this constant is what registers the benchmarks, before main starts, as the set of
// kernels is known only at run time.
[[maybe_unused]] const bool registered = registerKernelBenchmarks();

}  // namespace
