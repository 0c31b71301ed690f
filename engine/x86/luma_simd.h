// Luma of a row, `lanes` pixels at a time, with the very multiplies and
// additions of lumaOf on each lane.
#pragma once

#include "engine/kernels.h"

namespace {

template <class V>
void lumaRow(const Pixel32* pixels, std::uint8_t* luma, std::int32_t count) {
  using Doubles = typename V::Doubles;
  const Doubles red = V::broadcast(0.299), green = V::broadcast(0.587), blue = V::broadcast(0.114);
  const typename V::Ints byte = V::constant(0xFF);
  std::int32_t x = 0;
  for (; x + V::lanes <= count; x += V::lanes) {
    const typename V::Ints p = V::load(pixels + x);
    const typename V::Ints r = V::bitAnd(V::shiftRight(p, 16), byte);
    const typename V::Ints g = V::bitAnd(V::shiftRight(p, 8), byte);
    const typename V::Ints b = V::bitAnd(p, byte);
    const Doubles low =
        (V::lowDoubles(r) * red + V::lowDoubles(g) * green) + V::lowDoubles(b) * blue;
    const Doubles high =
        (V::highDoubles(r) * red + V::highDoubles(g) * green) + V::highDoubles(b) * blue;
    V::storeByteLanes(luma + x, V::truncate(low, high));
  }
  lumaRowScalar(pixels + x, luma + x, count - x);
}

}  // namespace
