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

// How many bands a frame of this height is worth splitting into for that
// many threads, at least 1.
int frameBands(int threads, std::int32_t height);
// One band of a frame whose bands threads of the caller's own work at once
// (a host's slices): band `band` of `bands`, as processFrame splits a frame
// among threads, worked in `rings` of the working thread's own (the run's
// buffers on one thread, those of allocateRingBuffers on each other). The
// history is read from buffers.historyFrame and the new one written to
// `nextHistory`, another buffer, so that the bands need no order. The frame
// is done, with processFrame's bytes, when all its bands are.
void processFrameBand(const FilterSettings& settings, const WorkingBuffers& buffers,
                      const WorkingBuffers& rings, const FrameView& source,
                      Pixel32* destinationFirstRow, const EngineKernels& kernels,
                      bool keepUpperBits, Pixel32* nextHistory, int band, int bands);
