// Milliseconds a frame for the frame procedure with default settings and for
// the floor of its work, on the benchmark clip: a plain program, so that the
// 32-bit Windows build, which has no Google Benchmark, is measured the same
// way as the native one. Each figure is the best of several passes over the
// clip, after a pass that settles the history and the caches.
//
//   tavik_frame_times [WIDTH HEIGHT [THREADS]]   (1920 1080 1 if not given)
//
// On several threads (0: one for each processor this process may use) the
// frame procedure and the two frame copies are shared among a pool of them,
// and the floor is those copies alone, as bench_threads.cpp has it; the
// exponentials are the floor of one thread.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

#include "bench/floor_work.h"
#include "engine/frame_procedure.h"
#include "engine/kernels.h"

namespace {

constexpr int passes = 5;

// The best time of one pass over the clip's frames, divided by their number.
double bestMsPerFrame(std::size_t frames, const std::function<void(std::size_t)>& work) {
  double best = 0;
  for (int pass = 0; pass <= passes; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t f = 0; f < frames; ++f) work(f);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    const double perFrame = took.count() / static_cast<double>(frames);
    if (pass == 1 || (pass > 1 && perFrame < best)) best = perFrame;
  }
  return best;
}

// The whole argument as a decimal number, or -1.
long number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' ? value : -1;
}

int run(std::int32_t width, std::int32_t height, int threadCount) {
  const Clip& clip = benchClip(width, height);
  RunBuffers run(width, height, 4 * width);
  WorkerPool pool(threadCount);
  const FrameThreads threads(pool, width, height, 4 * width);
  if (!run.allocated() || !threads.allocated()) {
    std::fprintf(stderr, "tavik_frame_times: the filter refused to start for %dx%d\n", width,
                 height);
    return 1;
  }
  std::vector<Pixel32> destination(clip[0].size()), history(clip[0].size());
  const double engine = bestMsPerFrame(clip.size(), [&](std::size_t f) {
    const FrameView source{const_cast<Pixel32*>(clip[f].data()), width, height, 4 * width};
    processFrame(defaultFilterSettings, run.buffers(), source, destination.data(), activeKernels(),
                 false, &threads);
  });
  const double copies = bestMsPerFrame(
      clip.size(), [&](std::size_t f) { floorCopies(pool, clip[f], destination, history); });
  std::printf("engine %.2f ms (%s kernels)\nthreads %d\ncopies %.2f ms\n", engine,
              activeKernels().name, pool.threads(), copies);
  if (pool.threads() == 1) {
    const std::vector<std::vector<double>> arguments = floorArguments(clip, width, height);
    std::vector<double> results(2 * arguments[0].size());
    const double exponentials = bestMsPerFrame(
        clip.size(), [&](std::size_t f) { floorExponentials(arguments[f], results); });
    std::printf("exponentials %.2f ms\n", exponentials);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1 && argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: tavik_frame_times [WIDTH HEIGHT [THREADS]]\n");
    return 2;
  }
  const long width = argc >= 3 ? number(argv[1]) : 1920;
  const long height = argc >= 3 ? number(argv[2]) : 1080;
  const long threads = argc == 4 ? number(argv[3]) : 1;
  if (width < 4 || height < 4 || width > 16384 || height > 16384) {
    std::fprintf(stderr, "tavik_frame_times: frame size out of range\n");
    return 2;
  }
  if (threads < 0 || threads > mostFrameThreads) {
    std::fprintf(stderr, "tavik_frame_times: threads must be 0 (all) to %d\n", mostFrameThreads);
    return 2;
  }
  try {
    return run(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
               threads == 0 ? processorsAvailable() : static_cast<int>(threads));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavik_frame_times: %s\n", e.what());
    return 1;
  }
}
