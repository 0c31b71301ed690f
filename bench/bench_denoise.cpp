// Time per frame of the whole frame procedure, as a host drives it.
#include <benchmark/benchmark.h>

#include "bench/bench_clip.h"
#include "engine/kernels.h"
#include "instance/hosted_filter.h"

namespace {

enum Passes { temporalOnly, spatialOnly, bothPasses };

void denoiseRun(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  const auto passes = static_cast<Passes>(state.range(2));
  const Clip& clip = benchClip(width, height);
  std::vector<Pixel32> destination(clip[0].size());
  HostedFilter filter;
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

BENCHMARK(denoiseRun)
    ->ArgNames({"width", "height", "passes"})
    ->ArgsProduct({{720}, {480}, {temporalOnly, spatialOnly, bothPasses}})
    ->ArgsProduct({{1920}, {1080}, {temporalOnly, spatialOnly, bothPasses}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
