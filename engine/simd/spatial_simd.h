// The spatial pass's kernels, `lanes` pixels of a row at a time. The window
// variances come from the block sums and sums of squares, which is exact
// integer arithmetic; the two exponentials of each window are evaluated for
// a chunk of windows at once, and every real operation of the weights and of
// the kernel is the scalar kernel's, lane by lane. Where fused multiply-adds
// exist, a product and the exact conversion before it are one operation with
// the product's own rounding, and the truncated channels are put together
// exactly in doubles.
//
// The second exponent argument (2v) k equals 2 (v k) exactly: doubling is
// exact unless v k is subnormal, where both exponentials are 1, or the
// product overflows, where both are 0.
//
// A chunk whose windows do not fill the last vector lets that vector overlap
// the one before: overlapped arguments, weights and pixels are simply worked
// out twice, with the same result.
#pragma once

#include "engine/kernels.h"
#include "engine/simd/exponential_simd.h"

namespace {

template <class V>
void spatialBlocks(const std::uint8_t* const luma[2], std::uint32_t* blocks,
                   std::int32_t halfWidth) {
  std::int32_t j = 0;
  for (; j + V::lanes <= halfWidth; j += V::lanes) {
    typename V::Ints sum = V::constant(0), squares = V::constant(0);
    for (int k = 0; k < 2; ++k) {
      const typename V::Wide y = V::widen(V::loadBytes(luma[k] + 2 * j));
      sum = V::add(sum, V::pairSums(y));
      squares = V::add(squares, V::pairSquares(y));
    }
    V::store(blocks + j, V::bitOr(V::shiftLeft(squares, squaresShift), sum));
  }
  const std::uint8_t* rest[2] = {luma[0] + 2 * j, luma[1] + 2 * j};
  spatialBlocksScalar(rest, blocks + j, halfWidth - j);
}

// Windows per chunk: four vectors of them, at least 32, so that a chunk's
// exponentials fill the exponential's blocks.
template <class V>
constexpr std::int32_t chunkWindows = 4 * V::lanes > 32 ? 4 * V::lanes : 32;

constexpr double twoToThe52 = 0x1p52;

// Exponent arguments v * k of windows j .. j + lanes - 1.
template <class V>
void exponentArguments(const SpatialRow& row, std::int32_t j, typename V::Doubles k,
                       double* arguments) {
  const typename V::Ints window =
      V::add(V::add(V::load(row.blocks + j), V::load(row.blocks + j - 1)),
             V::add(V::load(row.blocksAbove + j), V::load(row.blocksAbove + j - 1)));
  const typename V::Ints sum = V::bitAnd(window, V::constant(sumMask));
  const typename V::Ints mean = V::shiftRight(sum, 4);
  // sum of (y - m)^2 = squares - 2 m sum + 16 m^2 = squares - m (2 sum - 16 m)
  const typename V::Ints deviations =
      V::sub(V::shiftRight(window, squaresShift),
             V::mulSmall(mean, V::sub(V::shiftLeft(sum, 1), V::shiftLeft(mean, 4))));
  const typename V::Ints variance = V::shiftRight(deviations, 4);
  V::storeLanes(arguments, V::lowDoubles(variance) * k, V::highDoubles(variance) * k);
}

// The exponent arguments of a chunk's windows, then their exponentials.
template <class V>
struct ChunkExponentials {
  alignas(64) double argument[chunkWindows<V>];
  alignas(64) double first[chunkWindows<V>];
  alignas(64) double second[chunkWindows<V>];
};

// Calls step(n) for n = 0, width, 2 width, ... and last for count - width,
// which covers the windows 0 .. count - 1 (count >= width).
template <class Step>
void coverChunk(std::int32_t count, std::int32_t width, Step step) {
  for (std::int32_t n = 0; n < count; n += width) step(n + width <= count ? n : count - width);
}

// One weight of a group of lanes / 2 windows, for the pixel lanes that
// lowDoubles ([0]) and highDoubles ([1]) take.
template <class V>
struct LaneWeight {
  typename V::Doubles value[2];
};

template <class V>
LaneWeight<V> laneWeight(typename V::Doubles perWindow) {
  return {{V::lowPairs(perWindow), V::highPairs(perWindow)}};
}

// The kernel weights of a group of lanes / 2 windows.
template <class V>
struct GroupWeights {
  LaneWeight<V> centre, direct, diagonal;
};

template <class V>
GroupWeights<V> groupWeights(const ChunkExponentials<V>& e, std::int32_t n) {
  const typename V::Doubles one = V::broadcast(1.0), four = V::broadcast(4.0);
  const typename V::Doubles first = V::loadDoubles(e.first + n),
                            second = V::loadDoubles(e.second + n);
  const typename V::Doubles centre = one / ((second + first) * four + one);
  return {laneWeight<V>(centre), laneWeight<V>(first * centre), laneWeight<V>(second * centre)};
}

// v times the weight, rounded once, for the whole numbers v of the half of
// the lanes `half` names. Fused, it is (2^52 + v) w - 2^52 w in one rounding,
// whose exact value is v w: the conversion's subtraction is saved.
template <class V, int half>
typename V::Doubles weighted(typename V::Ints v, const LaneWeight<V>& w) {
  if constexpr (V::fused) {
    const typename V::Doubles biased = half == 0 ? V::lowBiased(v) : V::highBiased(v);
    const typename V::Doubles scale = V::broadcast(-twoToThe52);  // exact: a power of two
    return V::multiplyAdd(biased, w.value[half], w.value[half] * scale);
  } else {
    return (half == 0 ? V::lowDoubles(v) : V::highDoubles(v)) * w.value[half];
  }
}

// Blue and red in 16-bit halves, green alone: sums of up to eight pixels stay
// apart.
template <class V>
struct Channels {
  typename V::Ints blueRed;
  typename V::Ints green;
};

template <class V>
Channels<V> channelsOf(const Pixel32* p) {
  const typename V::Ints v = V::load(p);
  return {V::bitAnd(v, V::constant(0x00FF00FFu)), V::bitAnd(v, V::constant(0x0000FF00u))};
}

template <class V>
Channels<V> operator+(const Channels<V>& a, const Channels<V>& b) {
  return {V::add(a.blueRed, b.blueRed), V::add(a.green, b.green)};
}

// One channel of a vector of pixels: the centre value, the sum of the direct
// neighbours and the sum of the diagonal ones.
template <class V>
struct ChannelTerms {
  typename V::Ints centre, direct, diagonal;
};

template <class V, int half>
typename V::Doubles smoothHalf(const ChannelTerms<V>& c, const GroupWeights<V>& w) {
  return (weighted<V, half>(c.centre, w.centre) + weighted<V, half>(c.direct, w.direct)) +
         weighted<V, half>(c.diagonal, w.diagonal);
}

// The kernel sums of the three channels of half the lanes, each truncated
// toward zero, put together in the low bits of 2^52 + blue + 2^8 green +
// 2^16 red: exact, as each is below 256.
template <class V, int half>
typename V::Doubles packedHalf(const ChannelTerms<V>& blue, const ChannelTerms<V>& green,
                               const ChannelTerms<V>& red, const GroupWeights<V>& w) {
  const typename V::Doubles base =
      V::towardZero(smoothHalf<V, half>(blue, w)) + V::broadcast(twoToThe52);
  const typename V::Doubles blueGreen =
      V::multiplyAdd(V::towardZero(smoothHalf<V, half>(green, w)), V::broadcast(256.0), base);
  return V::multiplyAdd(V::towardZero(smoothHalf<V, half>(red, w)), V::broadcast(65536.0),
                        blueGreen);
}

// The kernel sums of the three channels, each truncated toward zero, packed
// into pixels. Fused, one step back to integers serves the three channels.
template <class V>
typename V::Ints packPixels(const ChannelTerms<V>& blue, const ChannelTerms<V>& green,
                            const ChannelTerms<V>& red, const GroupWeights<V>& w) {
  if constexpr (V::fused) {
    return V::lowWords(packedHalf<V, 0>(blue, green, red, w),
                       packedHalf<V, 1>(blue, green, red, w));
  } else {
    const auto channel = [&](const ChannelTerms<V>& c) {
      return V::truncate(smoothHalf<V, 0>(c, w), smoothHalf<V, 1>(c, w));
    };
    return V::bitOr(V::bitOr(channel(blue), V::shiftLeft(channel(green), 8)),
                    V::shiftLeft(channel(red), 16));
  }
}

template <class V>
typename V::Ints smoothPixels(const Channels<V>& x, const Channels<V>& direct,
                              const Channels<V>& diagonal, const GroupWeights<V>& w) {
  const typename V::Ints low16 = V::constant(0xFFFF);
  const ChannelTerms<V> blue{V::bitAnd(x.blueRed, low16), V::bitAnd(direct.blueRed, low16),
                             V::bitAnd(diagonal.blueRed, low16)};
  const ChannelTerms<V> red{V::shiftRight(x.blueRed, 16), V::shiftRight(direct.blueRed, 16),
                            V::shiftRight(diagonal.blueRed, 16)};
  const ChannelTerms<V> green{V::shiftRight(x.green, 8), V::shiftRight(direct.green, 8),
                              V::shiftRight(diagonal.green, 8)};
  return packPixels<V>(blue, green, red, w);
}

// Both output rows at columns c .. c + lanes - 1, the pixels of one group.
template <class V>
void smoothColumns(const SpatialRow& row, std::int32_t c, const GroupWeights<V>& w) {
  Channels<V> centre[4], sides[4];
  for (int k = 0; k < 4; ++k) {
    centre[k] = channelsOf<V>(row.input[k] + c);
    sides[k] = channelsOf<V>(row.input[k] + c - 1) + channelsOf<V>(row.input[k] + c + 1);
  }
  for (int k = 0; k < 2; ++k) {
    const Channels<V> direct = sides[k + 1] + (centre[k] + centre[k + 2]);
    const Channels<V> diagonal = sides[k] + sides[k + 2];
    const typename V::Ints kept =
        V::bitAnd(V::load(row.input[k + 1] + c), V::constant(row.keptBits));
    V::store(row.output[k] + c,
             V::bitOr(smoothPixels<V>(centre[k + 1], direct, diagonal, w), kept));
  }
}

// Windows j .. j + count - 1; count is at least `lanes`.
template <class V>
void smoothChunk(const SpatialRow& row, const exponential_reduction::Table& table, std::int32_t j,
                 std::int32_t count) {
  constexpr std::int32_t group = V::lanes / 2;  // windows per vector of pixels
  const typename V::Doubles k = V::broadcast(row.k);
  ChunkExponentials<V> e;
  coverChunk(count, V::lanes,
             [&](std::int32_t n) { exponentArguments<V>(row, j + n, k, e.argument + n); });
  // GCC cannot see that coverChunk has written every argument by now.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  exponentials<V>(table, e.argument, e.first, e.second, count);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  // All the chunk's weights first: the kernel then takes them from memory
  // as it needs them, which keeps its registers for the pixels.
  GroupWeights<V> weights[chunkWindows<V> / group];
  GroupWeights<V>* next = weights;
  coverChunk(count, group, [&](std::int32_t n) { *next++ = groupWeights<V>(e, n); });
  next = weights;
  // The rows' pointers in locals: the stores of pixels could otherwise alias
  // the row record and have the pointers read again after each.
  const SpatialRow rows = row;
  coverChunk(count, group,
             [&](std::int32_t n) { smoothColumns<V>(rows, 2 * (j + n) - 1, *next++); });
}

template <class V>
void spatialRow(const SpatialRow& row) {
  const std::int32_t windows = row.halfWidth - 1;
  if (windows < V::lanes) {
    spatialRowScalar(row);
    return;
  }
  const exponential_reduction::Table& table = exponential_reduction::table();
  // Chunks of up to chunkWindows windows; none of fewer than `lanes`.
  for (std::int32_t j = 1; j <= windows;) {
    const std::int32_t left = windows - j + 1;
    std::int32_t count = left < chunkWindows<V> ? left : chunkWindows<V>;
    if (left - count > 0 && left - count < V::lanes) count = left - V::lanes;
    smoothChunk<V>(row, table, j, count);
    j += count;
  }
}

}  // namespace
