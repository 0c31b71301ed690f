/*
 * Works out the exponent arguments that the spatial windows of each clip frame give, and runs the
 * two loads that are timed as the floor: two exponentials a window, and two copies of a frame.
 * floorArguments is the slow preparation, to be called outside the timing; its result for one
 * frame goes to floorExponentials, while floorCopies needs only pixels. Callers size the output
 * vectors beforehand, as these loads write through raw pointers.
 */
#include "bench/floor_work.h"

#include <cstring>

#include "engine/frame_procedure.h"
#include "engine/kernels.h"
#include "engine/luma.h"
#include "engine/temporal_pass.h"

namespace {

// v * k of every window of a luma plane; its exponentials are e^(vk) and
// e^((2v)k) = e^(2vk).
void appendArguments(const LumaPlane& luma, std::int32_t width, std::int32_t height,
                     std::vector<double>& arguments) {
  // Negative, so each argument is zero or less and its exponentials are at most 1; a flat window
  // gives exactly 1.
  const double k = -1.0 / defaultSpatialIntensity;
  // The windows are 4 x 4 pixels and step by two, so neighbours overlap. i = 1 covers rows 0 to 3,
  // and the last i of an even height ends on its last row.
  for (std::int32_t i = 1; i < height / 2; ++i) {
    for (std::int32_t j = 1; j < width / 2; ++j) {
      std::uint32_t sum = 0, deviations = 0;
      for (std::int32_t r = 2 * i - 2; r <= 2 * i + 1; ++r) {
        for (std::int32_t c = 2 * j - 2; c <= 2 * j + 1; ++c) sum += luma.row(r)[c];
      }
      // Rounded down, and signed so that d can be negative. Fifteen pixels of 100 and one of 116
      // give a sum of 1616 and a mean of 101; the squares are 15 * 1 + 225 = 240, and v is 15.
      const auto mean = static_cast<std::int32_t>(sum >> 4);
      for (std::int32_t r = 2 * i - 2; r <= 2 * i + 1; ++r) {
        for (std::int32_t c = 2 * j - 2; c <= 2 * j + 1; ++c) {
          const std::int32_t d = luma.row(r)[c] - mean;
          deviations += static_cast<std::uint32_t>(d * d);
        }
      }
      const std::uint32_t v = deviations >> 4;
      arguments.push_back(static_cast<double>(v) * k);
    }
  }
}

// The exponent arguments of each frame of the clip as the filter runs over it
// the way denoiseRun does: a first round to settle the history, then the
// round recorded. The spatial pass reads the temporal result's luma.
}  // namespace

std::vector<std::vector<double>> floorArguments(const Clip& clip, std::int32_t width,
                                                std::int32_t height) {
  RunBuffers run(width, height, 4 * width);
  const WorkingBuffers& in = run.buffers();
  const FrameView geometry{nullptr, width, height, 4 * width};
  std::vector<Pixel32> stage(clip[0].size()), destination(clip[0].size());
  std::vector<std::uint8_t> lumaSource(static_cast<std::size_t>(in.lumaStride) * height),
      lumaHistory(lumaSource.size()), lumaTemporal(lumaSource.size());
  std::vector<std::uint32_t> grid(clip[0].size() / 4 + 1);
  const LumaPlane now{lumaSource.data(), in.lumaStride}, before{lumaHistory.data(), in.lumaStride},
      result{lumaTemporal.data(), in.lumaStride};
  std::vector<std::vector<double>> arguments(clip.size());
  for (int round = 0; round < 2; ++round) {
    for (std::size_t f = 0; f < clip.size(); ++f) {
      const FrameView source = geometry.over(const_cast<Pixel32*>(clip[f].data()));
      const FrameView history = geometry.over(in.historyFrame);
      computeLuma(source, now);
      computeLuma(history, before);
      // Writes to buffers of its own, so the run's history is untouched. It must come before
      // processFrame, which moves the history on to the next frame.
      temporalPass(source, history, geometry.over(stage.data()), now, before, &result,
                   defaultTemporalThreshold, grid.data());
      if (round == 1) appendArguments(result, width, height, arguments[f]);
      // Runs in both rounds, so the history carries over from the clip's last frame to its first.
      processFrame(defaultFilterSettings, run.buffers(), source, destination.data());
    }
  }
  return arguments;
}

// results must hold twice as many values as arguments: the first half takes one exponential of
// each, the second half the other.
void floorExponentials(const std::vector<double>& arguments, std::vector<double>& results) {
  const auto count = static_cast<std::int32_t>(arguments.size());
  activeKernels().exponentials(arguments.data(), results.data(), results.data() + count, count);
}

void floorCopies(const std::vector<Pixel32>& frame, std::vector<Pixel32>& destination,
                 std::vector<Pixel32>& history) {
  const std::size_t bytes = sizeof(Pixel32) * frame.size();
  std::memcpy(destination.data(), frame.data(), bytes);
  std::memcpy(history.data(), destination.data(), bytes);
}

// Each band makes both copies of its own pixels, so the threads never write to the same place.
void floorCopies(WorkerPool& pool, const std::vector<Pixel32>& frame,
                 std::vector<Pixel32>& destination, std::vector<Pixel32>& history) {
  const std::size_t pixels = frame.size(), bands = static_cast<std::size_t>(pool.threads());
  auto band = [&](int index, int) {
    const auto k = static_cast<std::size_t>(index);
    // Multiplying before dividing makes each band end where the next begins, with no pixel lost:
    // 10 pixels in 4 bands split at 0, 2, 5, 7 and 10.
    const std::size_t first = pixels * k / bands, end = pixels * (k + 1) / bands;
    const std::size_t bytes = sizeof(Pixel32) * (end - first);
    std::memcpy(destination.data() + first, frame.data() + first, bytes);
    std::memcpy(history.data() + first, destination.data() + first, bytes);
  };
  pool.forEach(pool.threads(), band);
}
