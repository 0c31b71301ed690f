// The temporal pass's kernels, `lanes` pixels of a row at a time. Each lane
// does the scalar kernel's arithmetic for its pixel; squares that do not blend
// are copied without any.
#pragma once

#include <cstring>

#include "engine/kernels.h"

namespace {

template <class V>
void temporalBlocks(const std::uint8_t* const now[2], const std::uint8_t* const before[2],
                    std::uint32_t* blocks, std::int32_t halfWidth) {
  std::int32_t j = 0;
  for (; j + V::lanes <= halfWidth; j += V::lanes) {
    typename V::Ints sum = V::constant(0);
    for (int k = 0; k < 2; ++k) {
      const typename V::Bytes d =
          V::absDiff(V::loadBytes(now[k] + 2 * j), V::loadBytes(before[k] + 2 * j));
      sum = V::add(sum, V::pairSums(V::widen(d)));
    }
    V::store(blocks + j, sum);
  }
  const std::uint8_t* nowRest[2] = {now[0] + 2 * j, now[1] + 2 * j};
  const std::uint8_t* beforeRest[2] = {before[0] + 2 * j, before[1] + 2 * j};
  temporalBlocksScalar(nowRest, beforeRest, blocks + j, halfWidth - j);
}

// Blend weights per lane, low and high halves.
template <class V>
struct LaneWeights {
  typename V::Doubles current[2];
  typename V::Doubles history[2];
};

// From the neighbourhood differences of the group's squares, in the first
// lanes / 2 lanes: each square's weights once, then spread to its lanes.
template <class V>
LaneWeights<V> laneWeights(typename V::Ints differences, typename V::Doubles threshold) {
  const typename V::Doubles half = V::broadcast(0.5), one = V::broadcast(1.0);
  const typename V::Doubles q = V::halfDoubles(differences) / threshold;
  const typename V::Doubles current = half * (one + q), history = half * (one - q);
  return {{V::lowPairs(current), V::highPairs(current)},
          {V::lowPairs(history), V::highPairs(history)}};
}

// v times the weight, rounded once, for the whole numbers v of the half of
// the lanes `half` names; fused, from 2^52 + v as in the spatial kernel.
template <class V, int half>
typename V::Doubles product(typename V::Ints v, typename V::Doubles w) {
  if constexpr (V::fused) {
    const typename V::Doubles biased = half == 0 ? V::lowBiased(v) : V::highBiased(v);
    return V::multiplyAdd(biased, w, w * V::broadcast(-0x1p52));  // the product exact
  } else {
    return (half == 0 ? V::lowDoubles(v) : V::highDoubles(v)) * w;
  }
}

template <class V, int half>
typename V::Doubles blendHalf(typename V::Ints now, typename V::Ints before,
                              const LaneWeights<V>& w) {
  return product<V, half>(now, w.current[half]) + product<V, half>(before, w.history[half]);
}

template <class V>
typename V::Ints blendLanes(typename V::Ints now, typename V::Ints before,
                            const LaneWeights<V>& w) {
  return V::truncate(blendHalf<V, 0>(now, before, w), blendHalf<V, 1>(now, before, w));
}

// The blended channels of half the lanes, each truncated toward zero, put
// together in the low bits of 2^52 + blue + 2^8 green + 2^16 red: exact, as
// each is below 256.
template <class V, int half>
typename V::Doubles packedHalf(const typename V::Ints now[3], const typename V::Ints before[3],
                               const LaneWeights<V>& w) {
  const typename V::Doubles base =
      V::towardZero(blendHalf<V, half>(now[0], before[0], w)) + V::broadcast(0x1p52);
  const typename V::Doubles blueGreen = V::multiplyAdd(
      V::towardZero(blendHalf<V, half>(now[1], before[1], w)), V::broadcast(256.0), base);
  return V::multiplyAdd(V::towardZero(blendHalf<V, half>(now[2], before[2], w)),
                        V::broadcast(65536.0), blueGreen);
}

template <class V>
typename V::Ints blendPixels(typename V::Ints now, typename V::Ints before, const LaneWeights<V>& w,
                             typename V::Ints keptBits) {
  const typename V::Ints byte = V::constant(0xFF);
  typename V::Ints nowChannels[3], beforeChannels[3];
  for (int c = 0; c < 3; ++c) {
    nowChannels[c] = V::bitAnd(V::shiftRight(now, 8 * c), byte);
    beforeChannels[c] = V::bitAnd(V::shiftRight(before, 8 * c), byte);
  }
  typename V::Ints result = V::bitAnd(now, keptBits);
  if constexpr (V::fused) {
    // One step back to integers serves the three channels.
    return V::bitOr(result, V::lowWords(packedHalf<V, 0>(nowChannels, beforeChannels, w),
                                        packedHalf<V, 1>(nowChannels, beforeChannels, w)));
  } else {
    for (int c = 0; c < 3; ++c) {
      const typename V::Ints channel = blendLanes<V>(nowChannels[c], beforeChannels[c], w);
      result = V::bitOr(result, V::shiftLeft(channel, 8 * c));
    }
    return result;
  }
}

// Output row k of a group of squares whose pixels start at column c; lanes
// where `blend` is clear keep the source.
template <class V>
void blendGroup(const TemporalRow& row, int k, std::int32_t c, typename V::Mask blend,
                const LaneWeights<V>& w) {
  const typename V::Ints now = V::load(row.source[k] + c);
  V::store(row.output[k] + c,
           V::select(blend,
                     blendPixels<V>(now, V::load(row.history[k] + c), w, V::constant(row.keptBits)),
                     now));
  if (!row.lumaTemporal[k]) return;
  const typename V::Ints lumaNow = V::loadByteLanes(row.lumaSource[k] + c);
  const typename V::Ints mixed =
      blendLanes<V>(lumaNow, V::loadByteLanes(row.lumaHistory[k] + c), w);
  V::storeByteLanes(row.lumaTemporal[k] + c, V::select(blend, mixed, lumaNow));
}

template <class V>
void copyGroup(const TemporalRow& row, int k, std::int32_t c) {
  V::store(row.output[k] + c, V::load(row.source[k] + c));
  if (row.lumaTemporal[k]) std::memcpy(row.lumaTemporal[k] + c, row.lumaSource[k] + c, V::lanes);
}

template <class V>
void temporalRow(const TemporalRow& row) {
  constexpr std::int32_t squares = V::lanes / 2;
  // Neighbourhood differences stay below 4081, so any larger threshold acts
  // like 4081, and the comparison can be a signed one.
  const typename V::Ints limit = V::constant(row.threshold < 4081 ? row.threshold : 4081);
  const typename V::Doubles threshold = V::broadcast(static_cast<double>(row.threshold));
  std::int32_t j = 1;
  for (; j + squares <= row.halfWidth; j += squares) {
    const typename V::Ints differences =
        V::add(V::add(V::loadHalf(row.blocks + j), V::loadHalf(row.blocks + j - 1)),
               V::add(V::loadHalf(row.blocksAbove + j), V::loadHalf(row.blocksAbove + j - 1)));
    const typename V::Mask blend = V::less(V::duplicate(differences), limit);
    const std::int32_t c = 2 * j - 1;
    if (V::any(blend)) {
      const LaneWeights<V> w = laneWeights<V>(differences, threshold);
      for (int k = 0; k < 2; ++k) blendGroup<V>(row, k, c, blend, w);
    } else {
      for (int k = 0; k < 2; ++k) copyGroup<V>(row, k, c);
    }
  }
  temporalRowScalar(withoutFirst(row, j - 1));
}

}  // namespace
