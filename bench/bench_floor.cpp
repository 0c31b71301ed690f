// The floor of the work (floor_work.h), each part timed on its own.
#include <benchmark/benchmark.h>

#include "bench/floor_work.h"

namespace {

// The floor is the sum of the two.
enum Part { exponentials, frameCopies };

// The arguments are worked out before the timed loop, which then holds nothing but the
// exponentials or the copies.
void floor(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  const auto part = static_cast<Part>(state.range(2));
  const Clip& clip = benchClip(width, height);
  const std::vector<std::vector<double>> arguments = floorArguments(clip, width, height);
  // Two results for each argument. Every frame gives (width / 2 - 1) * (height / 2 - 1) arguments,
  // 359 * 239 = 85801 at 720 x 480, so the size taken from the first frame fits them all.
  std::vector<double> results(2 * arguments[0].size());
  std::vector<Pixel32> destination(clip[0].size()), history(clip[0].size());
  std::size_t frame = 0;
  for (auto _ : state) {
    const std::size_t f = frame++ % clip.size();
    if (part == exponentials) {
      floorExponentials(arguments[f], results);
      benchmark::DoNotOptimize(results.data());
    } else {
      // The second copy reads what the first wrote, so history depends on both.
      floorCopies(clip[f], destination, history);
      benchmark::DoNotOptimize(history.data());
    }
  }
  state.SetLabel(part == exponentials ? "exponentials" : "copies");
}

BENCHMARK(floor)
    ->ArgNames({"width", "height", "part"})
    ->ArgsProduct({{720}, {480}, {exponentials, frameCopies}})
    ->ArgsProduct({{1920}, {1080}, {exponentials, frameCopies}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
