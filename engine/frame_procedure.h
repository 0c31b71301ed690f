#pragma once

#include "engine/frame_view.h"
#include "engine/kernels.h"
#include "instance/denoiser_instance.h"

// Denoises one frame of a run: `source` in, `destinationFirstRow` (same
// geometry) out, and the result kept in the instance's history for the next
// frame. Every buffer used was allocated when the run started.
void processFrame(DenoiserInstance& instance, const FrameView& source,
                  Pixel32* destinationFirstRow);
// The same with a chosen kernel set.
void processFrame(DenoiserInstance& instance, const FrameView& source, Pixel32* destinationFirstRow,
                  const EngineKernels& kernels);
