// The quick exponential, `doubleLanes` arguments at a time: the operations of
// engine/exponential.cpp lane by lane, with e^(2x) taken from the same
// reduction as the square of e^x's double-double value. Lanes whose result is
// subnormal, zero by a margin too thin, out of range, or undecided by the
// rounding test go to the scalar function, which gives the same bits.
#pragma once

#include "engine/exponential.h"
#include "engine/exponential_reduction.h"
#include "engine/kernels.h"

namespace {

// e^x / 2^M as the unevaluated sum high + low, and the bits of 2^M.
template <class V>
struct ReducedLanes {
  typename V::Doubles high, low, power;
};

template <class V>
ReducedLanes<V> reduceLanes(const exponential_reduction::Table& table, typename V::Doubles x) {
  namespace c = exponential_reduction;
  using D = typename V::Doubles;
  const D shifter = V::broadcast(c::roundingShifter);
  const D t = V::multiplyAdd(x, V::broadcast(c::nOverLn2), shifter);
  const D nd = t - shifter;
  // r = rh + rl = x - n ln2 / N.
  D rh, rl;
  if constexpr (V::fused) {
    rh = V::multiplyAdd(nd, V::broadcast(-c::ln2Rounded), x);
    rl = nd * V::broadcast(-c::ln2Rest);
  } else {
    const D a = V::multiplyAdd(nd, V::broadcast(-c::ln2High), x);
    const D b = nd * V::broadcast(-c::ln2Middle);
    rh = a + b;
    const D bVirtual = rh - a;
    const D rl0 = (a - (rh - bVirtual)) + (b - bVirtual);
    rl = V::multiplyAdd(nd, V::broadcast(-c::ln2Low), rl0);
  }
  const D one = V::broadcast(1.0), half = V::broadcast(0.5);
  // rh^2 / 2 = halfSquare + halfSquareError exactly, the same values either
  // way: against rh / 2 where the exact product is one fused operation, else
  // from the square, whose exact product splits rh only once.
  D halfSquare, halfSquareError;
  if constexpr (V::fused) {
    const D halfRh = rh * half;
    halfSquare = rh * halfRh;
    halfSquareError = V::productError(rh, halfRh, halfSquare);
  } else {
    const D square = rh * rh;
    halfSquare = square * half;
    halfSquareError = V::productError(rh, rh, square) * half;
  }
  const D twiceP = V::multiplyAdd(halfSquare,
                                  V::multiplyAdd(rh, V::broadcast(4 * c::inverseFactorial6),
                                                 V::broadcast(4 * c::inverseFactorial5)),
                                  V::multiplyAdd(rh, V::broadcast(2 * c::inverseFactorial4),
                                                 V::broadcast(2 * c::inverseFactorial3)));
  const D halfCube = halfSquare * rh;
  const D cubic = halfCube * twiceP;
  const D s1 = one + rh;
  const D t1 = rh - (s1 - one);
  const D s2 = s1 + halfSquare;
  const D t2 = halfSquare - (s2 - s1);
  // rl e^rh to the term the size of rl that matters: up to rh^3 where rl is
  // as large as the fused reduction leaves it.
  D correction;
  if constexpr (V::fused) {
    const D cube = halfCube * V::broadcast(2 * c::inverseFactorial3);
    correction = V::multiplyAdd(rl, (rh + halfSquare) + cube, rl);
  } else {
    correction = V::multiplyAdd(rl, rh + halfSquare, rl);
  }
  const D lo = ((halfSquareError + correction) + t1) + (t2 + cubic);
  D th, tl;
  V::pairsAt(table.entries, V::bitsOf(t), &th, &tl);
  const D high = th * s2;
  const D low = V::multiplyAdd(th, lo, V::multiplyAdd(tl, s2, V::productError(th, s2, high)));
  // 2^M: the exponent field is floor(n / N) + 1023, for n >= -1023 N.
  const typename V::Ints n =
      V::sub64(V::bitsOf(t), V::constant64(0x4338000000000000u - 1023u * c::tableSize));
  const typename V::Ints field = V::bitAnd(n, V::constant64(~std::uint64_t{c::tableSize - 1}));
  return {high, low, V::doublesOf(V::shiftLeft64(field, 52 - c::tableBits))};
}

// All bits set where every real within margin of high + low rounds to the
// same double, which goes to *rounded.
template <class V>
typename V::DoubleMask decided(typename V::Doubles high, typename V::Doubles low, double margin,
                               typename V::Doubles* rounded) {
  const typename V::Doubles up = high + (low + V::broadcast(margin));
  *rounded = up;
  return V::same(up, high + (low - V::broadcast(margin)));
}

// Arguments from lowest to highest inclusive.
template <class V>
typename V::DoubleMask within(typename V::Doubles x, double lowest, double highest) {
  return V::both(V::atMost(V::broadcast(lowest), x), V::atMost(x, V::broadcast(highest)));
}

// e^x and e^(2x) into first[0 .. doubleLanes - 1] and second[...] from the
// reduction of x; the lanes left to the scalar function, those of e^x in
// bits 0 .. doubleLanes - 1 and those of e^(2x) in the doubleLanes bits
// above. `InRange`: every x lies where both results are normal (the usual
// case), so that only the rounding tests can leave a lane.
template <class V, bool InRange>
int finishLanes(const ReducedLanes<V>& e, typename V::Doubles x, double* first, double* second) {
  namespace c = exponential_reduction;
  using D = typename V::Doubles;
  // (high + low)^2 as squareHigh + squareLow, to the roundings of squareLow
  // and of 2 high + low.
  const D squareHigh = e.high * e.high;
  const D squareLow = V::multiplyAdd(e.low, V::multiplyAdd(e.high, V::broadcast(2.0), e.low),
                                     V::productError(e.high, e.high, squareHigh));
  using Mask = typename V::DoubleMask;
  D rounded1, rounded2;
  Mask quick1 = decided<V>(e.high, e.low, c::valueMargin, &rounded1);
  Mask quick2 = decided<V>(squareHigh, squareLow, c::squareMargin, &rounded2);
  D result1 = rounded1 * e.power, result2 = rounded2 * (e.power * e.power);
  Mask done1 = quick1, done2 = quick2;
  if (!InRange) {
    quick1 = V::both(within<V>(x, c::normalLowest, c::normalHighest), quick1);
    quick2 = V::both(within<V>(x, c::squareLowest, c::squareHighest), quick2);
    done1 = V::either(quick1, V::lessThan(x, V::broadcast(c::zeroBelow)));
    done2 = V::either(quick2, V::lessThan(x, V::broadcast(c::zeroBelow / 2)));
    result1 = V::onlyWhere(quick1, result1);
    result2 = V::onlyWhere(quick2, result2);
  }
  V::storeDoubles(first, result1);
  V::storeDoubles(second, result2);
  const int all = (1 << V::doubleLanes) - 1;
  return (~V::laneBits(done1) & all) | (~V::laneBits(done2) & all) << V::doubleLanes;
}

template <class V>
int finishLanes(const ReducedLanes<V>& e, typename V::Doubles x, double* first, double* second) {
  namespace c = exponential_reduction;
  const bool inRange =
      V::laneBits(within<V>(x, c::squareLowest, c::squareHighest)) == (1 << V::doubleLanes) - 1;
  return inRange ? finishLanes<V, true>(e, x, first, second)
                 : finishLanes<V, false>(e, x, first, second);
}

// Values per block: all of a block's reductions are worked out before any of
// its results, so that the processor overlaps more of their long chains, and
// the lanes left to the scalar function wait for the end of the block, out of
// the way of the vector code.
// Eight vectors or more: as many chains in flight however wide the vectors.
template <class V>
constexpr std::int32_t blockValues = 8 * V::doubleLanes > 32 ? 8 * V::doubleLanes : 32;

// e^x[i] into first[i] and e^(2 x[i]) into second[i], i < count; the number
// of values that took the exact evaluation (lanes that a last, overlapping
// vector works out again may count twice). Fewer than a vector's values go to
// the scalar function.
template <class V>
std::int32_t exponentials(const exponential_reduction::Table& table, const double* x, double* first,
                          double* second, std::int32_t count) {
  if (count < V::doubleLanes) return exponentialsScalar(x, first, second, count);
  constexpr std::int32_t blockValuesHere = blockValues<V>;
  constexpr std::int32_t blockVectors = blockValuesHere / V::doubleLanes;
  constexpr int laneMask = (1 << V::doubleLanes) - 1;
  const auto vectorAt = [count](std::int32_t n) {
    return n + V::doubleLanes <= count ? n : count - V::doubleLanes;
  };
  std::int32_t exact = 0;
  for (std::int32_t begin = 0; begin < count; begin += blockValuesHere) {
    const std::int32_t end = begin + blockValuesHere < count ? begin + blockValuesHere : count;
    ReducedLanes<V> reduced[blockVectors];
    for (std::int32_t n = begin; n < end; n += V::doubleLanes)
      reduced[(n - begin) / V::doubleLanes] =
          reduceLanes<V>(table, V::loadDoubles(x + vectorAt(n)));
    // The lanes of e^x and of e^(2x) left, two bits a lane.
    std::uint16_t left[blockVectors];
    int anyLeft = 0;
    for (std::int32_t n = begin; n < end; n += V::doubleLanes) {
      const std::int32_t at = vectorAt(n), v = (n - begin) / V::doubleLanes;
      left[v] = static_cast<std::uint16_t>(
          finishLanes<V>(reduced[v], V::loadDoubles(x + at), first + at, second + at));
      anyLeft |= left[v];
    }
    if (!anyLeft) continue;
    for (std::int32_t n = begin; n < end; n += V::doubleLanes) {
      const std::int32_t at = vectorAt(n), v = (n - begin) / V::doubleLanes;
      if (left[v])
        exact += exponentialLanes(x + at, first + at, second + at, left[v] & laneMask,
                                  left[v] >> V::doubleLanes);
    }
  }
  return exact;
}

}  // namespace
