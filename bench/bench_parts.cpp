// The frame procedure's parts (frame_parts.h), each timed on its own.
#include <benchmark/benchmark.h>

#include "bench/frame_parts.h"

namespace {

void parts(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  const auto part = static_cast<FramePart>(state.range(2));
  // Made before the loop, so that preparing the inputs is not timed.
  FrameParts work(benchClip(width, height), width, height);
  std::size_t frame = 0;
  // The remainder starts the frames again when the iterations outnumber them.
  for (auto _ : state) work.run(part, frame++ % work.frames());
  state.SetLabel(part == FramePart::luma       ? "luma, two planes"
                 : part == FramePart::temporal ? "temporal pass"
                                               : "spatial pass");
}

// The parts are given as numbers that are cast to FramePart; the label shows a value that is
// neither luma nor temporal as the spatial pass.
BENCHMARK(parts)
    ->ArgNames({"width", "height", "part"})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
