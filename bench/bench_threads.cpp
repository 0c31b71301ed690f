// One frame on several threads: the frame procedure with its defaults, beside
// its floor of memory traffic, two frame copies shared among the same threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "bench/bench_clip.h"
#include "engine/frame_procedure.h"

namespace {

enum Work { denoising, twoCopies };

int threadsOf(const benchmark::State& state) {
  const auto asked = static_cast<int>(state.range(2));
  return asked > 0 ? asked : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Frame to destination and destination to history, in bands of rows, one a thread.
void copyInBands(WorkerPool& pool, const Pixel32* frame, Pixel32* destination, Pixel32* history,
                 std::size_t pixels) {
  const auto bands = static_cast<std::size_t>(pool.threads());
  auto band = [&](int k, int) {
    const std::size_t first = pixels * k / bands, end = pixels * (k + 1) / bands;
    std::memcpy(destination + first, frame + first, sizeof(Pixel32) * (end - first));
    std::memcpy(history + first, destination + first, sizeof(Pixel32) * (end - first));
  };
  pool.forEach(pool.threads(), band);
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
  std::size_t frame = 0;
  for (auto _ : state) {
    const std::vector<Pixel32>& source = clip[frame++ % clip.size()];
    if (work == denoising) {
      processFrame(defaultFilterSettings, run.buffers(),
                   geometry.over(const_cast<Pixel32*>(source.data())), destination.data(),
                   activeKernels(), false, &threads);
    } else {
      copyInBands(pool, source.data(), destination.data(), history.data(), source.size());
    }
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetLabel(std::string(work == denoising ? "denoise" : "two copies") + ", " +
                 std::to_string(pool.threads()) + " threads");
}

// Threads 0: as many as the machine has. The two kinds of work take turns.
BENCHMARK(threadedFrames)
    ->ArgNames({"width", "height", "threads", "work"})
    ->ArgsProduct({{1920}, {1080}, {1, 2, 4, 8, 0}, {denoising, twoCopies}})
    ->ArgsProduct({{3840}, {2160}, {1, 2, 4, 8, 0}, {denoising, twoCopies}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What waking the pool costs: a batch of one empty task a thread.
void poolBatch(benchmark::State& state) {
  WorkerPool pool(static_cast<int>(state.range(0)));
  int sink = 0;
  auto task = [&](int index, int) { benchmark::DoNotOptimize(sink += index); };
  for (auto _ : state) pool.forEach(pool.threads(), task);
}

BENCHMARK(poolBatch)->ArgName("threads")->Arg(2)->Arg(8)->Arg(15)->UseRealTime()->Unit(
    benchmark::kMicrosecond);

}  // namespace
