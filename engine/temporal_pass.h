#pragma once

#include "engine/frame_view.h"

// Blends the source with the previous output where a 4x4 neighbourhood's luma
// changed by less than `threshold` in total; elsewhere and on the margin the
// source passes through. `history` and `output` share the source's geometry.
// When `lumaTemporal` is given (the spatial pass follows), it receives the
// luma of the result, blended from the two input planes.
void temporalPass(const FrameView& source, const FrameView& history, const FrameView& output,
                  const LumaPlane& lumaSource, const LumaPlane& lumaHistory,
                  const LumaPlane* lumaTemporal, std::uint32_t threshold, std::uint32_t* blockDiff);
