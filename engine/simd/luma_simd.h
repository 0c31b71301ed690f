// Luma of a row, `lanes` pixels at a time, with the same bytes as lumaOf.
//
// The double formula differs from (299 r + 587 g + 114 b) / 1000 by less than
// 1e-13, because the weights and each rounding are that close. Unless that
// integer n is a multiple of 1000, n / 1000 lies at least 0.001 away from a
// whole number, so both truncate alike and integer arithmetic gives the luma.
// Pixels with a multiple of 1000 (every grey among them) sit on a whole
// number, where the rounding decides: they take the double formula itself.
#pragma once

#include "engine/kernels.h"

namespace {

// The very multiplies and additions of lumaOf, lane by lane.
template <class V>
typename V::Ints doubleLuma(typename V::Ints r, typename V::Ints g, typename V::Ints b) {
  using Doubles = typename V::Doubles;
  const Doubles red = V::broadcast(0.299), green = V::broadcast(0.587), blue = V::broadcast(0.114);
  const Doubles low = (V::lowDoubles(r) * red + V::lowDoubles(g) * green) + V::lowDoubles(b) * blue;
  const Doubles high =
      (V::highDoubles(r) * red + V::highDoubles(g) * green) + V::highDoubles(b) * blue;
  return V::truncate(low, high);
}

// n / 1000 rounded down, for 0 <= n <= 255000: (n + 0.5) / 1000 keeps at least
// 0.0005 from a whole number, far more than the floats' error of 5e-5.
template <class V>
typename V::Ints thousandths(typename V::Ints n) {
  return V::truncateFloats((V::floats(n) + V::broadcastFloat(0.5f)) * V::broadcastFloat(0.001f));
}

template <class V>
void lumaRow(const Pixel32* pixels, std::uint8_t* luma, std::int32_t count) {
  const typename V::Ints byte = V::constant(0xFF);
  std::int32_t x = 0;
  for (; x + V::lanes <= count; x += V::lanes) {
    const typename V::Ints p = V::load(pixels + x);
    // Blue and red in 16-bit halves meet 114 and 299 in one multiply-add.
    const typename V::Ints n =
        V::add(V::mulSmall(V::bitAnd(p, V::constant(0x00FF00FF)), V::constant(299 << 16 | 114)),
               V::mulSmall(V::bitAnd(V::shiftRight(p, 8), byte), V::constant(587)));
    typename V::Ints y = thousandths<V>(n);
    const typename V::Mask onWhole = V::equal(n, V::mulSmall(y, V::constant(1000)));
    if (V::any(onWhole)) {
      const typename V::Ints exact =
          doubleLuma<V>(V::bitAnd(V::shiftRight(p, 16), byte), V::bitAnd(V::shiftRight(p, 8), byte),
                        V::bitAnd(p, byte));
      y = V::select(onWhole, exact, y);
    }
    V::storeByteLanes(luma + x, y);
  }
  lumaRowScalar(pixels + x, luma + x, count - x);
}

}  // namespace
