// The threads that share the frames of one run: a pool, and for each of its
// threads but the caller the rows its walk over a band of the frame works in.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/worker_pool.h"
#include "engine/working_buffers.h"

class FrameThreads {
 public:
  // For frames of this geometry; the pool may serve other runs too.
  FrameThreads(WorkerPool& pool, std::int32_t width, std::int32_t height, std::int32_t pitch);
  ~FrameThreads();
  FrameThreads(const FrameThreads&) = delete;
  FrameThreads& operator=(const FrameThreads&) = delete;

  // False when the rings could not be had; then none are held.
  bool allocated() const { return allocated_; }
  WorkerPool& pool() const { return pool_; }
  // The rings of pool thread 1 and up; thread 0, the caller, works in the run's own.
  const WorkingBuffers& rings(int thread) const { return rings_[thread - 1]; }

 private:
  void release();

  WorkerPool& pool_;
  std::vector<WorkingBuffers> rings_;
  bool allocated_ = true;
};
