// A frame shared among threads gives the bytes of the one-thread frame, the
// history included, whatever the number of threads, the size, the row order
// and the passes, whether the new history overwrites the old or goes to
// another buffer, and whether a pool or the caller's own threads work the
// bands; and the pool runs every task once.
#include "engine/frame_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/frame_procedure.h"
#include "tests/engine/reference_model.h"
#include "tests/support/test_frames.h"

namespace {

struct Size {
  std::int32_t width, height;
};

// One run of frames through the engine, with or without threads; with
// `twoHistories`, each frame reads the history from one buffer and writes
// the new one to the other, as the frei0r plug-in does; with `ownThreads`,
// the frame's bands are worked by that many threads of the run's own, as a
// host's slices work them in the plug-in.
class EngineRun {
 public:
  EngineRun(Size size, bool bottomUp, WorkerPool* pool, bool twoHistories = false,
            int ownThreads = 0)
      : source_(size.width, size.height, 8, bottomUp),
        destination_(size.width, size.height, 8, bottomUp),
        buffers_(size.width, size.height, source_.view().pitch),
        rings_(static_cast<std::size_t>(std::max(0, ownThreads - 1))) {
    if (pool) threads_.emplace(*pool, size.width, size.height, source_.view().pitch);
    if (twoHistories || ownThreads > 0) spare_.assign(destination_.memory().size(), 0);
    for (WorkingBuffers& rings : rings_) {
      clearWorkingBuffers(rings);
      ringsAllocated_ = ringsAllocated_ &&
                        allocateRingBuffers(rings, size.width, size.height, source_.view().pitch);
    }
  }
  ~EngineRun() {
    for (WorkingBuffers& rings : rings_) releaseWorkingBuffers(rings);
  }
  bool ready() const {
    return buffers_.allocated() && (!threads_ || threads_->allocated()) && ringsAllocated_;
  }

  std::vector<Pixel32> frame(const std::vector<Pixel32>& input, const FilterSettings& settings) {
    source_.setPixels(input);
    WorkingBuffers buffers = buffers_.buffers();
    Pixel32* next = nullptr;
    if (!spare_.empty()) {
      next = spare_.data();
      if (spareIsCurrent_) std::swap(buffers.historyFrame, next);
      spareIsCurrent_ = !spareIsCurrent_;
    }
    const std::vector<unsigned char> before = bytesOf(buffers.historyFrame);
    if (rings_.empty()) {
      processFrame(settings, buffers, source_.view(), destination_.view().firstRow, activeKernels(),
                   false, threads_ ? &*threads_ : nullptr, next);
    } else {
      workBands(settings, buffers, next);
    }
    if (next != nullptr) {
      EXPECT_EQ(bytesOf(buffers.historyFrame), before) << "old history";
    }
    return destination_.memory();
  }
  std::vector<Pixel32> pixels() { return destination_.pixels(); }
  // Every history byte, the spare ones of each row too.
  std::vector<unsigned char> history() {
    return bytesOf(spareIsCurrent_ ? spare_.data() : buffers_.buffers().historyFrame);
  }

 private:
  // Each of the run's threads takes every so-many-th band.
  void workBands(const FilterSettings& settings, const WorkingBuffers& buffers, Pixel32* next) {
    const int threads = static_cast<int>(rings_.size()) + 1;
    const int bands = frameBands(threads, source_.height());
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (int band = t; band < bands; band += threads) {
          processFrameBand(settings, buffers, t == 0 ? buffers : rings_[t - 1], source_.view(),
                           destination_.view().firstRow, activeKernels(), false, next, band, bands);
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
  }
  std::vector<unsigned char> bytesOf(const Pixel32* history) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(history);
    return {bytes, bytes + destination_.memory().size() * 4 - 4};
  }

  TestFrame source_, destination_;
  RunBuffers buffers_;
  std::optional<FrameThreads> threads_;
  std::vector<Pixel32> spare_;
  bool spareIsCurrent_ = false;
  std::vector<WorkingBuffers> rings_;
  bool ringsAllocated_ = true;
};

// Noise on a still picture that changes a little each frame: blends and
// copies both happen.
std::vector<Pixel32> noisyFrame(std::mt19937& random, const std::vector<Pixel32>& base) {
  std::vector<Pixel32> frame = base;
  for (Pixel32& p : frame) {
    if (random() % 3 == 0) p ^= random() & 0xFF070707u;
  }
  return frame;
}

TEST(FrameThreadsTest, EveryThreadCountGivesTheOneThreadBytes) {
  const Size sizes[] = {{37, 1}, {9, 2}, {41, 7}, {23, 16}, {31, 17}, {35, 33}, {19, 1080}};
  const int threadCounts[] = {1, 2, 3, 7, 16};
  struct Switches {
    bool temporal, spatial;
  };
  const Switches switches[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  std::mt19937 random(20);
  for (const int threads : threadCounts) {
    WorkerPool pool(threads);
    for (const Size size : sizes) {
      std::vector<Pixel32> base(static_cast<std::size_t>(size.width) * size.height);
      for (Pixel32& p : base) p = static_cast<Pixel32>(random());
      for (const bool bottomUp : {false, true}) {
        for (const Switches s : switches) {
          SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(size.width) + "x" +
                       std::to_string(size.height) + (bottomUp ? " bottom-up" : "") +
                       (s.temporal ? " temporal" : "") + (s.spatial ? " spatial" : ""));
          const FilterSettings settings{4.0, 400, s.temporal, s.spatial};
          EngineRun alone(size, bottomUp, nullptr), shared(size, bottomUp, &pool),
              moved(size, bottomUp, &pool, true), own(size, bottomUp, nullptr, true, threads);
          ASSERT_TRUE(alone.ready() && shared.ready() && moved.ready() && own.ready());
          for (int frame = 0; frame < 3; ++frame) {
            const std::vector<Pixel32> input = noisyFrame(random, base);
            const std::vector<Pixel32> expected = alone.frame(input, settings);
            ASSERT_EQ(shared.frame(input, settings), expected) << "frame " << frame;
            ASSERT_EQ(shared.history(), alone.history()) << "frame " << frame;
            ASSERT_EQ(moved.frame(input, settings), expected) << "frame " << frame;
            ASSERT_EQ(moved.history(), alone.history()) << "frame " << frame;
            ASSERT_EQ(own.frame(input, settings), expected) << "frame " << frame;
            ASSERT_EQ(own.history(), alone.history()) << "frame " << frame;
          }
        }
      }
    }
  }
}

// The plain model of the filter, frame after frame, on many threads.
TEST(FrameThreadsTest, ManyThreadsMatchTheReferenceModel) {
  const Size size{45, 97};
  WorkerPool pool(16);
  EngineRun run(size, true, &pool);
  ASSERT_TRUE(run.ready());
  ReferenceModel model(size.width, size.height);
  std::mt19937 random(21);
  std::vector<Pixel32> base(static_cast<std::size_t>(size.width) * size.height);
  for (Pixel32& p : base) p = static_cast<Pixel32>(random()) & 0x00FFFFFFu;
  ModelSettings settings;
  settings.threshold = 400;
  for (int frame = 0; frame < 4; ++frame) {
    const std::vector<Pixel32> input = noisyFrame(random, base);
    run.frame(input, {4.0, 400, 1, 1});
    ASSERT_EQ(run.pixels(), model.run(input, settings)) << "frame " << frame;
  }
}

TEST(WorkerPoolTest, EveryTaskRunsOnceOnAThreadOfThePoolWhoeverCalls) {
  WorkerPool pool(5);
  ASSERT_EQ(pool.threads(), 5);
  std::vector<std::atomic<int>> runs(1000);
  std::atomic<bool> threadOutside{false};
  auto task = [&](int index, int thread) {
    ++runs[static_cast<std::size_t>(index)];
    if (thread < 0 || thread >= pool.threads()) threadOutside = true;
  };
  // Two callers at once: their batches take turns.
  std::thread other([&] {
    for (int batch = 0; batch < 50; ++batch) pool.forEach(10, task);
  });
  for (int batch = 0; batch < 50; ++batch) pool.forEach(1000, task);
  other.join();
  for (std::size_t index = 0; index < runs.size(); ++index)
    ASSERT_EQ(runs[index], index < 10 ? 100 : 50) << "task " << index;
  EXPECT_FALSE(threadOutside);
}

}  // namespace
