/*
 * Runs the frame engine on pictures given top row first, turning each into a bottom-up view on the
 * way. start builds a Run, which owns the buffers and histories of one picture size; run and
 * runAgain then work a whole picture on the pool, while prepareBands, runBand and finishBands let
 * the caller's threads share one. When the earlier history is kept, two buffers trade places after
 * each new picture, so that the last one can be done again.
 */
#include "denoiser/denoiser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/frame_procedure.h"

Denoiser::Run::Run(std::int32_t width, std::int32_t height, std::int32_t pitch,
                   std::shared_ptr<WorkerPool> sharedPool, bool keepEarlier)
    : buffers(width, height, pitch),
      pool(std::move(sharedPool)),
      width(width),
      height(height),
      pitch(pitch) {
  if (!buffers.allocated()) return;
  historyBytes = workingSizes(width, height, pitch).historyBytes;
  if (keepEarlier) {
    // Black, and left untouched until used, as the history itself.
    spareHistory.reset(static_cast<Pixel32*>(allocateFrameMemory(historyBytes)));
    if (spareHistory == nullptr) return;  // not allocated
    earlierHistory = spareHistory.get();
  }
  // history and earlierHistory only point into the memory owned by buffers and spareHistory. They
  // get swapped, so neither may be used to free anything. On the early returns above history stays
  // null, which makes allocated() false.
  history = buffers.buffers().historyFrame;
  if (pool == nullptr || pool->threads() == 1) return;
  threads.emplace(*pool, width, height, pitch);
  // Without the rings of the other threads the run still goes, on one.
  if (!threads->allocated()) threads.reset();
}

Denoiser::Run::~Run() {
  // The rings in slots are plain structs that release nothing by themselves.
  for (WorkingBuffers& rings : slots) releaseWorkingBuffers(rings);
}

bool Denoiser::Run::haveSlots(int threads) {
  // Slot 0 works in the run's own buffers, so 4 threads need 3 entries. Rings from earlier
  // pictures stay, and only the missing ones are added.
  while (static_cast<int>(slots.size()) + 1 < threads) {
    WorkingBuffers rings;
    clearWorkingBuffers(rings);
    if (!allocateRingBuffers(rings, width, height, pitch)) return false;
    try {
      slots.push_back(rings);
    } catch (const std::bad_alloc&) {
      // These rings are not in slots yet, so the destructor would not release them.
      releaseWorkingBuffers(rings);
      return false;
    }
  }
  return true;
}

void Denoiser::useThreads(int count) {
  count = std::min(count, mostFrameThreads);
  // A null pool means the caller's thread alone. The run under way holds its own reference to the
  // old pool, so a change takes effect at the next start.
  pool_ = count > 1 ? std::make_shared<WorkerPool>(count) : nullptr;
  poolChosen_ = true;
}

void Denoiser::shareThreads(std::shared_ptr<WorkerPool> pool) {
  pool_ = std::move(pool);
  poolChosen_ = true;
}

bool Denoiser::start(std::int32_t width, std::int32_t height, std::int32_t pitch) {
  run_.reset();  // the earlier run's buffers go before the new ones are had
  if (!poolChosen_) useThreads(processorsAvailable());
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  // The pitch is negated to match engineView, which hands the engine its rows from the bottom up.
  run_.emplace(width, height, -pitch, pool_, keepEarlier_);
  if (!run_->allocated()) run_.reset();
  return running();
}

int Denoiser::threads() const { return run_ && run_->threads ? run_->pool->threads() : 1; }

void Denoiser::run(const Pixel32* sourceTopRow, Pixel32* destinationTopRow) {
  if (!run_) return;
  denoise(sourceTopRow, destinationTopRow, run_->history, run_->earlierHistory);
  // The new history was written to the other buffer; after the swap history is the newest and
  // earlierHistory is what this picture read.
  if (run_->earlierHistory != nullptr) std::swap(run_->history, run_->earlierHistory);
}

void Denoiser::runAgain(const Pixel32* sourceTopRow, Pixel32* destinationTopRow) {
  if (!run_ || run_->earlierHistory == nullptr) return run(sourceTopRow, destinationTopRow);
  // Reads what the last picture read and overwrites the history it made. There is no swap, so this
  // can be repeated with the same starting point.
  denoise(sourceTopRow, destinationTopRow, run_->earlierHistory, run_->history);
}

void Denoiser::restart() {
  if (run_) std::memset(run_->history, 0, run_->historyBytes);
}

int Denoiser::prepareBands(const Pixel32* sourceTopRow, Pixel32* destinationTopRow, bool again,
                           int threads) {
  // Bands need a separate buffer for the new history, since one band may not overwrite what
  // another still reads.
  if (!run_ || run_->earlierHistory == nullptr || !run_->haveSlots(threads)) return 0;
  WorkingBuffers buffers = run_->buffers.buffers();
  buffers.historyFrame = again ? run_->earlierHistory : run_->history;
  bands_ = {engineView(sourceTopRow),
            engineView(destinationTopRow).firstRow,
            buffers,
            again ? run_->history : run_->earlierHistory,
            frameBands(threads, height_),
            again};
  return bands_.count;
}

void Denoiser::runBand(int band, int slot) const {
  // Each slot has its own rings, so two bands running at once must not share one: slot 0 takes the
  // run's, slot 3 takes slots[2].
  processFrameBand(settings_, bands_.buffers, slot == 0 ? bands_.buffers : run_->slots[slot - 1],
                   bands_.source, bands_.destination, activeKernels(), keepAlpha_,
                   bands_.nextHistory, band, bands_.count);
}

void Denoiser::finishBands() {
  // Does for bands what run does after a picture; a repeated picture has written straight into
  // history, so nothing is swapped.
  if (!bands_.again) std::swap(run_->history, run_->earlierHistory);
}

void Denoiser::denoise(const Pixel32* sourceTopRow, Pixel32* destinationTopRow, Pixel32* history,
                       Pixel32* nextHistory) {
  const FrameView source = engineView(sourceTopRow);
  Pixel32* destination = engineView(destinationTopRow).firstRow;
  WorkingBuffers buffers = run_->buffers.buffers();
  buffers.historyFrame = history;
  processFrame(settings_, buffers, source, destination, activeKernels(), keepAlpha_,
               run_->threads ? &*run_->threads : nullptr, nextHistory);
}

void Denoiser::end() { run_.reset(); }

FrameView Denoiser::engineView(const Pixel32* topRow) const {
  // The engine only reads its source: the view is not const for its sake.
  auto* first = const_cast<Pixel32*>(topRow);
  const FrameView topDown{first, width_, height_, pitch_};
  // With 1080 rows of 7680 bytes the view starts 1079 * 7680 = 8,286,720 bytes in and steps
  // backwards. A height of 0 keeps the given pointer, as row -1 would lie outside the picture.
  return {height_ == 0 ? first : topDown.row(height_ - 1), width_, height_, -pitch_};
}
