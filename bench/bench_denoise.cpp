// Time per frame of the whole frame procedure, as a host drives it.
#include <benchmark/benchmark.h>

#include "bench/bench_clip.h"
#include "engine/kernels.h"
#include "instance/hosted_filter.h"
#include "instance/picture_filter.h"

namespace {

enum Passes { temporalOnly, spatialOnly, bothPasses };

template <class Filter>
void runFrames(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  const auto passes = static_cast<Passes>(state.range(2));
  const Clip& clip = benchClip(width, height);
  std::vector<Pixel32> destination(clip[0].size());
  Filter filter;
  filter.instance().temporalEnabled = passes != spatialOnly;
  filter.instance().spatialEnabled = passes != temporalOnly;
  if (!filter.start(width, height, 4 * width)) {
    state.SkipWithError("cannot start");
    return;
  }
  std::size_t frame = 0;
  for (auto _ : state) {
    filter.run(const_cast<Pixel32*>(clip[frame % clip.size()].data()), destination.data());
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

void denoiseRun(benchmark::State& state) { runFrames<HostedFilter>(state); }

// The front ends' way: the same frames as pictures held top row first, each
// handed to the filter bottom row first (a negative pitch), as the editor does.
void pictureRun(benchmark::State& state) { runFrames<PictureFilter>(state); }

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
