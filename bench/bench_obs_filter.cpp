// The OBS Studio filter on NV12 frames as a webcam or capture card gives them,
// through the whole filter: conversion to RGB, denoising, conversion back, in
// place; on one thread and on the process's shared pool (all processors).
// Beside it, each of the three alone on as many threads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_clip.h"
#include "denoiser/denoiser.h"
#include "engine/worker_pool.h"
#include "obs-plugins/live_filter.h"
#include "obs-plugins/picture_conversion.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// In nanoseconds, the unit of OBS timestamps: 1000000000 / 60, rounded up.
constexpr std::uint64_t frameTime = 16'666'667;  // 60 frames a second

// NV12 keeps one luma byte a pixel and, at half the width and height, interleaved pairs of chroma
// bytes. The chroma plane thus has half as many bytes as the luma plane.
struct Nv12Frame {
  std::vector<std::uint8_t> luma;
  std::vector<std::uint8_t> chroma;
};

PictureShape nv12Shape(int width, int height) {
  return {AV_PIX_FMT_NV12, width, height, SWS_CS_ITU709, false, false};
}

// The planes point into the frame, which must outlive them. Both lines are width bytes long, since
// width / 2 chroma pairs take two bytes each.
Planes planesOf(Nv12Frame& frame, int width) {
  Planes planes{};
  planes.data[0] = frame.luma.data();
  planes.data[1] = frame.chroma.data();
  planes.linesize[0] = planes.linesize[1] = width;
  return planes;
}

// The benchmark clip's frames as limited-range BT.709 NV12.
std::vector<Nv12Frame> nv12Clip(int width, int height) {
  const Clip& clip = benchClip(width, height);
  PictureConversion conversion;
  conversion.prepare(nv12Shape(width, height), nullptr);
  std::vector<Nv12Frame> frames;
  for (const std::vector<Pixel32>& picture : clip) {
    Nv12Frame frame{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height),
                    std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height / 2)};
    conversion.fromFilter(picture.data(), planesOf(frame, width));
    frames.push_back(std::move(frame));
  }
  return frames;
}

// Reads the thread count from the second argument, so both benchmarks below must keep it in that
// place. Zero picks the shared pool; another count makes a pool for this run alone.
std::shared_ptr<WorkerPool> poolFor(const benchmark::State& state) {
  const auto threads = static_cast<int>(state.range(1));
  return threads == 0 ? sharedWorkerPool(mostFrameThreads) : std::make_shared<WorkerPool>(threads);
}

// Shows the pool's own count, because an argument of 0 does not tell how many threads ran.
void label(benchmark::State& state, const std::shared_ptr<WorkerPool>& pool, const char* what) {
  state.SetLabel(std::string(what) + ", " + std::to_string(pool->threads()) + " threads");
}

// The frame is filled afresh, outside the timing, before each call: the
// filter works in place.
void obsFilter(benchmark::State& state) {
  const auto height = static_cast<int>(state.range(0));
  // 1080 gives a width of 1920, and 2160 gives 3840.
  const int width = height * 16 / 9;
  const std::vector<Nv12Frame> clip = nv12Clip(width, height);
  const std::shared_ptr<WorkerPool> pool = poolFor(state);
  LiveFilter filter(pool);
  Nv12Frame working = clip[0];
  // The plane pointers are set once, so the vectors of working must keep their storage; the loop
  // therefore copies bytes into them and does not assign whole frames.
  obs_source_frame frame{};
  frame.data[0] = working.luma.data();
  frame.data[1] = working.chroma.data();
  frame.linesize[0] = frame.linesize[1] = static_cast<std::uint32_t>(width);
  frame.width = static_cast<std::uint32_t>(width);
  frame.height = static_cast<std::uint32_t>(height);
  frame.format = VIDEO_FORMAT_NV12;
  video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, VIDEO_FORMAT_NV12,
                                         frame.color_matrix, frame.color_range_min,
                                         frame.color_range_max);
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Nv12Frame& source = clip[next % clip.size()];
    std::memcpy(working.luma.data(), source.luma.data(), source.luma.size());
    std::memcpy(working.chroma.data(), source.chroma.data(), source.chroma.size());
    // The timestamp goes on rising when the clip starts again: the ninth call takes frame 0 but
    // carries 8 * 16666667 = 133333336. The filter thus sees one steady stream with no jump back
    // in time.
    frame.timestamp = next++ * frameTime;
    state.ResumeTiming();
    filter.filter(frame);
    benchmark::ClobberMemory();
  }
  label(state, pool, "NV12 in place");
}

// The order matters: the values index names at the end of obsFilterParts.
enum Part { toRgb, denoising, back };

void obsFilterParts(benchmark::State& state) {
  const auto height = static_cast<int>(state.range(0));
  const int width = height * 16 / 9;
  const auto part = static_cast<Part>(state.range(2));
  std::vector<Nv12Frame> clip = nv12Clip(width, height);
  const std::shared_ptr<WorkerPool> pool = poolFor(state);
  PictureConversion conversion;
  // The conversion and the denoiser use the same pool and are set up before the loop, so their
  // start is not timed.
  conversion.prepare(nv12Shape(width, height), pool);
  Denoiser denoiser;
  denoiser.shareThreads(pool);
  denoiser.keepAlpha(true);
  denoiser.start(width, height, 4 * width);
  std::vector<Pixel32> source(static_cast<std::size_t>(width) * height);
  std::vector<Pixel32> destination(source.size());
  std::size_t next = 0;
  for (auto _ : state) {
    Nv12Frame& frame = clip[next++ % clip.size()];
    // part is fixed for the run, so just one of these three calls happens in each iteration.
    if (part == toRgb) conversion.toFilter(planesOf(frame, width), source.data());
    if (part == denoising) denoiser.run(source.data(), destination.data());
    if (part == back) conversion.fromFilter(destination.data(), planesOf(frame, width));
    benchmark::ClobberMemory();
  }
  const char* names[] = {"NV12 to BGRX", "denoising", "BGRX to NV12"};
  label(state, pool, names[part]);
}

// Real time is measured because the work is spread over pool threads, whose processor time the
// main thread's clock would miss.
BENCHMARK(obsFilter)
    ->ArgNames({"height", "threads"})
    ->ArgsProduct({{1080, 2160}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Twelve runs: two heights, two thread settings and three parts.
BENCHMARK(obsFilterParts)
    ->ArgNames({"height", "threads", "part"})
    ->ArgsProduct({{1080, 2160}, {1, 0}, {toRgb, denoising, back}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
