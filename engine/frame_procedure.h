#pragma once

#include "engine/filter_settings.h"
#include "engine/frame_threads.h"
#include "engine/frame_view.h"
#include "engine/kernels.h"
#include "engine/working_buffers.h"

// Denoises one frame of a run: `source` in, `destinationFirstRow` (same
// geometry) out, and the result kept in the history for the next frame. The
// buffers were allocated for this geometry when the run started.
void processFrame(const FilterSettings& settings, WorkingBuffers& buffers, const FrameView& source,
                  Pixel32* destinationFirstRow);
// The same with a chosen kernel set, optionally with bits 24-31 (alpha to some
// hosts) of every pixel the passes work out taken from its source pixel
// instead of 0, and optionally in bands of rows on the threads of `threads`
// (set up for this geometry), with the same bytes for any number of them.
// The new history replaces the old in buffers.historyFrame, or goes to
// `nextHistory` (a buffer of the history's size) and leaves the old as it was.
void processFrame(const FilterSettings& settings, WorkingBuffers& buffers, const FrameView& source,
                  Pixel32* destinationFirstRow, const EngineKernels& kernels,
                  bool keepUpperBits = false, const FrameThreads* threads = nullptr,
                  Pixel32* nextHistory = nullptr);
