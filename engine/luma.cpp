/*
 * Turns pixels into luma bytes: one row in plain code, or a whole frame row by row through the
 * active kernel set.
 */
#include "engine/luma.h"

#include "engine/kernels.h"

void lumaRowScalar(const Pixel32* pixels, std::uint8_t* luma, std::int32_t count) {
  for (std::int32_t x = 0; x < count; ++x) luma[x] = lumaOf(pixels[x]);
}

void computeLuma(const FrameView& frame, const LumaPlane& plane) {
  const EngineKernels& kernels = activeKernels();
  for (std::int32_t y = 0; y < frame.height; ++y)
    kernels.luma(frame.row(y), plane.row(y), frame.width);
}
