// One frame on several threads: the frame procedure with its defaults, beside
// its floor of memory traffic, two frame copies shared among the same threads,
// and beside a yardstick of arithmetic, whose speed-up is as much as this
// machine's threads give at the time (its cores slow down when many are busy).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "bench/bench_clip.h"
#include "bench/floor_work.h"
#include "engine/frame_procedure.h"

namespace {

enum Work { denoising, twoCopies, arithmetic };

// A frame's count of exponentials, as many a thread, each thread going over
// the same few kilobytes of arguments again and again: arithmetic in the
// cache, sharing nothing, with next to no memory traffic.
constexpr std::size_t cachedArguments = 2048;

void arithmeticInBands(WorkerPool& pool, const std::vector<double>& arguments,
                       std::vector<double>& results) {
  const std::size_t bands = static_cast<std::size_t>(pool.threads());
  auto band = [&](int index, int thread) {
    const auto k = static_cast<std::size_t>(index);
    double* first = results.data() + 2 * cachedArguments * static_cast<std::size_t>(thread);
    const std::size_t end = arguments.size() * (k + 1) / bands;
    for (std::size_t done = arguments.size() * k / bands; done < end; done += cachedArguments) {
      const auto count = static_cast<std::int32_t>(std::min(cachedArguments, end - done));
      activeKernels().exponentials(arguments.data(), first, first + cachedArguments, count);
    }
  };
  pool.forEach(pool.threads(), band);
}

int threadsOf(const benchmark::State& state) {
  const auto asked = static_cast<int>(state.range(2));
  return asked > 0 ? asked : processorsAvailable();
}

void threadedFrames(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const auto height = static_cast<std::int32_t>(state.range(1));
  const auto work = static_cast<Work>(state.range(3));
  const Clip& clip = benchClip(width, height);
  std::vector<Pixel32> destination(clip[0].size()), history(clip[0].size());
  const FrameView geometry{nullptr, width, height, 4 * width};
  WorkerPool pool(threadsOf(state));
  RunBuffers run(width, height, geometry.pitch);
  const FrameThreads threads(pool, width, height, geometry.pitch);
  if (!run.allocated() || !threads.allocated()) {
    state.SkipWithError("cannot start");
    return;
  }
  const std::vector<std::vector<double>> arguments =
      work == arithmetic ? floorArguments(clip, width, height) : std::vector<std::vector<double>>{};
  std::vector<double> results(2 * cachedArguments * static_cast<std::size_t>(pool.threads()));
  std::size_t frame = 0;
  for (auto _ : state) {
    const std::size_t f = frame++ % clip.size();
    if (work == denoising) {
      processFrame(defaultFilterSettings, run.buffers(),
                   geometry.over(const_cast<Pixel32*>(clip[f].data())), destination.data(),
                   activeKernels(), false, &threads);
    } else if (work == twoCopies) {
      floorCopies(pool, clip[f], destination, history);
    } else {
      arithmeticInBands(pool, arguments[f], results);
    }
    benchmark::DoNotOptimize(destination.data());
    benchmark::DoNotOptimize(results.data());
  }
  const char* names[] = {"denoise", "two copies", "arithmetic"};
  state.SetLabel(std::string(names[work]) + ", " + std::to_string(pool.threads()) + " threads");
}

// Threads 0: one for each processor this process may use, as the front ends
// do by default. scripts/bench runs these with random interleaving, so that
// the machine's load reaches the engine and its floor alike.
BENCHMARK(threadedFrames)
    ->ArgNames({"width", "height", "threads", "work"})
    ->ArgsProduct({{1920}, {1080}, {1, 2, 4, 8, 0}, {denoising, twoCopies, arithmetic}})
    ->ArgsProduct({{3840}, {2160}, {1, 2, 4, 8, 0}, {denoising, twoCopies, arithmetic}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What waking the pool costs: a batch of one empty task a thread.
void poolBatch(benchmark::State& state) {
  WorkerPool pool(static_cast<int>(state.range(0)));
  std::atomic<int> sink{0};
  auto task = [&](int index, int) { sink.fetch_add(index, std::memory_order_relaxed); };
  for (auto _ : state) pool.forEach(pool.threads(), task);
}

BENCHMARK(poolBatch)->ArgName("threads")->Arg(2)->Arg(8)->Arg(15)->UseRealTime()->Unit(
    benchmark::kMicrosecond);

}  // namespace
