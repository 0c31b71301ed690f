#pragma once

#include "engine/filter_settings.h"
#include "engine/frame_view.h"
#include "engine/kernels.h"
#include "engine/working_buffers.h"

// Denoises one frame of a run: `source` in, `destinationFirstRow` (same
// geometry) out, and the result kept in the history for the next frame. The
// buffers were allocated for this geometry when the run started.
void processFrame(const FilterSettings& settings, WorkingBuffers& buffers, const FrameView& source,
                  Pixel32* destinationFirstRow);
// Told of the destination's rows in order, each run as soon as it is final and
// in the history, while it is still in the cache.
class FinishedRows {
 public:
  virtual void rowsFinished(std::int32_t first, std::int32_t count) = 0;

 protected:
  ~FinishedRows() = default;
};

// The same with a chosen kernel set, optionally someone to tell of the rows
// as they are finished, and optionally with bits 24-31 (alpha to some hosts)
// of every pixel the passes work out taken from its source pixel instead of 0.
void processFrame(const FilterSettings& settings, WorkingBuffers& buffers, const FrameView& source,
                  Pixel32* destinationFirstRow, const EngineKernels& kernels,
                  FinishedRows* finished = nullptr, bool keepUpperBits = false);
