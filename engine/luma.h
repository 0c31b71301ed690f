#pragma once

#include "engine/frame_view.h"

// Luma of one pixel: (r * 0.299 + g * 0.587) + b * 0.114 in double precision,
// truncated. The grouping is binding: another one changes 59 grey levels.
inline std::uint8_t lumaOf(Pixel32 pixel) {
  const double sum = static_cast<double>(redOf(pixel)) * 0.299 +
                     static_cast<double>(greenOf(pixel)) * 0.587 +
                     static_cast<double>(blueOf(pixel)) * 0.114;
  return static_cast<std::uint8_t>(sum);
}

// Writes the luma of the frame's W x H pixels into the plane; the plane's bytes
// past column W - 1 are left alone.
void computeLuma(const FrameView& frame, const LumaPlane& plane);
