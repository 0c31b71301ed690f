#include "engine/luma.h"

void computeLuma(const FrameView& frame, const LumaPlane& plane) {
  for (std::int32_t y = 0; y < frame.height; ++y) {
    const Pixel32* pixels = frame.row(y);
    std::uint8_t* luma = plane.row(y);
    for (std::int32_t x = 0; x < frame.width; ++x) luma[x] = lumaOf(pixels[x]);
  }
}
