#pragma once

#include "engine/frame_view.h"

// Smooths the interior with a normalised 3x3 kernel whose neighbour weights fall
// exponentially with the luma variance of each 4x4 window; the margin is copied.
// `luma` goes with `input`; `output` has the input's geometry.
void spatialPass(const FrameView& input, const FrameView& output, const LumaPlane& luma,
                 std::uint32_t* blockSum, double intensity);
