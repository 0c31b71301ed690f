#pragma once

#include "engine/frame_view.h"
#include "engine/kernels.h"
#include "instance/denoiser_instance.h"

// Denoises one frame of a run: `source` in, `destinationFirstRow` (same
// geometry) out, and the result kept in the instance's history for the next
// frame. Every buffer used was allocated when the run started.
void processFrame(DenoiserInstance& instance, const FrameView& source,
                  Pixel32* destinationFirstRow);
// Told of the destination's rows in order, each run as soon as it is final and
// in the history, while it is still in the cache.
class FinishedRows {
 public:
  virtual void rowsFinished(std::int32_t first, std::int32_t count) = 0;

 protected:
  ~FinishedRows() = default;
};

// The same with a chosen kernel set, and optionally someone to tell of the
// rows as they are finished.
void processFrame(DenoiserInstance& instance, const FrameView& source, Pixel32* destinationFirstRow,
                  const EngineKernels& kernels, FinishedRows* finished = nullptr);
