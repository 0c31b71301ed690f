// Time per frame of the whole frame procedure, as a host drives it.
#include <benchmark/benchmark.h>

#include "bench/bench_clip.h"
#include "denoiser/denoiser.h"
#include "engine/frame_procedure.h"
#include "engine/kernels.h"

namespace {

enum Passes { temporalOnly, spatialOnly, bothPasses };

// Frames top row first, straight to the engine.
class TopRowFirst {
 public:
  TopRowFirst(std::int32_t width, std::int32_t height)
      : geometry_{nullptr, width, height, 4 * width}, run_(width, height, 4 * width) {}
  bool started() const { return run_.allocated(); }
  void run(const FilterSettings& settings, const Pixel32* source, Pixel32* destination) {
    processFrame(settings, run_.buffers(), geometry_.over(const_cast<Pixel32*>(source)),
                 destination);
  }

 private:
  FrameView geometry_;
  RunBuffers run_;
};

// Pictures as the front ends hand them over, bottom row first; on one
// thread, as denoiseRun, which it is set beside (threadedFrames has threads).
class AsFrontEnds {
 public:
  AsFrontEnds(std::int32_t width, std::int32_t height) {
    filter_.useThreads(1);
    filter_.start(width, height, 4 * width);
  }
  bool started() const { return filter_.running(); }
  void run(const FilterSettings& settings, const Pixel32* source, Pixel32* destination) {
    filter_.settings() = settings;
    filter_.run(source, destination);
  }

 private:
  Denoiser filter_;
};

template <class Filter>
void runFrames(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  const auto passes = static_cast<Passes>(state.range(2));
  const Clip& clip = benchClip(width, height);
  std::vector<Pixel32> destination(clip[0].size());
  FilterSettings settings = defaultFilterSettings;
  settings.temporalEnabled = passes != spatialOnly;
  settings.spatialEnabled = passes != temporalOnly;
  Filter filter(width, height);
  if (!filter.started()) {
    state.SkipWithError("cannot start");
    return;
  }
  std::size_t frame = 0;
  for (auto _ : state) {
    filter.run(settings, clip[frame % clip.size()].data(), destination.data());
    benchmark::DoNotOptimize(destination.data());
    ++frame;
  }
  state.counters["Mpx"] = benchmark::Counter(static_cast<double>(width) * height * 1e-6,
                                             benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(passes == temporalOnly  ? "temporal"
                             : passes == spatialOnly ? "spatial"
                                                     : "both") +
                 ", " + activeKernels().name);
}

void denoiseRun(benchmark::State& state) { runFrames<TopRowFirst>(state); }

// The front ends' way: the same frames as pictures held top row first, each
// handed to the filter bottom row first (a negative pitch), as the editor does.
void pictureRun(benchmark::State& state) { runFrames<AsFrontEnds>(state); }

BENCHMARK(denoiseRun)
    ->ArgNames({"width", "height", "passes"})
    ->ArgsProduct({{720}, {480}, {temporalOnly, spatialOnly, bothPasses}})
    ->ArgsProduct({{1920}, {1080}, {temporalOnly, spatialOnly, bothPasses}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(pictureRun)
    ->ArgNames({"width", "height", "passes"})
    ->Args({1920, 1080, bothPasses})
    ->Unit(benchmark::kMillisecond);

}  // namespace
