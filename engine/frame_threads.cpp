/*
 * Gives each pool thread but the caller its own rings, all or none.
 */
#include "engine/frame_threads.h"

FrameThreads::FrameThreads(WorkerPool& pool, std::int32_t width, std::int32_t height,
                           std::int32_t pitch)
    : pool_(pool), rings_(static_cast<std::size_t>(pool.threads() - 1)) {
  // release() walks every entry, also those a failed allocation never reached, so all are cleared
  // before the first is allocated.
  for (WorkingBuffers& rings : rings_) clearWorkingBuffers(rings);
  for (WorkingBuffers& rings : rings_) {
    if (!allocateRingBuffers(rings, width, height, pitch)) {
      release();
      return;
    }
  }
}

FrameThreads::~FrameThreads() { release(); }

void FrameThreads::release() {
  for (WorkingBuffers& rings : rings_) releaseWorkingBuffers(rings);
  allocated_ = false;
}
