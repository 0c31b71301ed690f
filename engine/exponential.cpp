// The quick exponential in scalar code, the reference for the vector forms
// in simd/exponential_simd.h, which do the same operations lane by lane.
// Each step and its error bound is in exponential_bound.md.
#include "engine/exponential.h"

#include <cstdint>
#include <limits>

#include "engine/double_bits.h"
#include "engine/exponential_reduction.h"

namespace {

using namespace exponential_reduction;

// a * b + c in two roundings; the AVX2 form fuses it into one (see
// exponential_bound.md).
double multiplyAdd(double a, double b, double c) { return a * b + c; }

// a * b = product + error exactly (Dekker), barring underflow.
double productError(double a, double b, double product) {
  constexpr double splitter = 134217729.0;  // 2^27 + 1
  const double ca = splitter * a, cb = splitter * b;
  const double aHigh = ca - (ca - a), bHigh = cb - (cb - b);
  const double aLow = a - aHigh, bLow = b - bHigh;
  return ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

// e^x / 2^M as the unevaluated sum high + low (|low| < 2^-30), within
// valueMargin of it less the rounding of the test, and n.
struct Reduced {
  double high, low;
  std::int64_t n;
};

Reduced reduce(double x) {
  const double t = multiplyAdd(x, nOverLn2, roundingShifter);
  const double nd = t - roundingShifter;
  const auto n = static_cast<std::int64_t>(bitsOf(t) - bitsOf(roundingShifter));
  const int j = static_cast<int>(n & (tableSize - 1));
  // r = rh + rl = x - n ln2 / N.
  const double a = multiplyAdd(nd, -ln2High, x);
  const double b = nd * -ln2Middle;
  const double rh = a + b;
  const double bVirtual = rh - a;
  const double rl0 = (a - (rh - bVirtual)) + (b - bVirtual);
  const double rl = multiplyAdd(nd, -ln2Low, rl0);
  // e^r = 1 + rh + rh^2 / 2 + rh^3 P(rh) + rl (1 + rh + rh^2 / 2), where
  // rh^2 / 2 = halfSquare + halfSquareError exactly, and 2 P(rh) is taken in
  // powers of rh and halfSquare.
  const double square = rh * rh;
  const double halfSquare = square * 0.5;
  const double halfSquareError = productError(rh, rh, square) * 0.5;
  const double twiceP =
      multiplyAdd(halfSquare, multiplyAdd(rh, 4 * inverseFactorial6, 4 * inverseFactorial5),
                  multiplyAdd(rh, 2 * inverseFactorial4, 2 * inverseFactorial3));
  const double cubic = (halfSquare * rh) * twiceP;
  const double s1 = 1.0 + rh;
  const double t1 = rh - (s1 - 1.0);
  const double s2 = s1 + halfSquare;
  const double t2 = halfSquare - (s2 - s1);
  const double correction = multiplyAdd(rl, rh + halfSquare, rl);
  const double lo = ((halfSquareError + correction) + t1) + (t2 + cubic);
  // Times 2^(j/N) = th + tl.
  const double* entry = table().entries + 2 * j;
  const double th = entry[0], tl = entry[1];
  const double high = th * s2;
  return {high, multiplyAdd(th, lo, multiplyAdd(tl, s2, productError(th, s2, high))), n};
}

// Whether every real within margin of high + low rounds to the same double,
// which goes to *rounded.
bool decided(double high, double low, double margin, double* rounded) {
  const double up = high + (low + margin);
  *rounded = up;
  return up == high + (low - margin);
}

double powerOfTwo(std::int64_t exponent) {
  return fromBits(static_cast<std::uint64_t>(exponent + 1023) << 52);
}

// M = floor(n / N).
std::int64_t scaleOf(std::int64_t n) { return (n - (n & (tableSize - 1))) / tableSize; }

// The result below 2^-1021, from value + error with |error| <= ulp(value) / 2,
// rounded to a multiple of 2^-1074: in units of 2^-1074 it is below 2^52,
// where adding 2^52 rounds it to a whole number.
bool subnormalResult(double value, double error, std::int64_t m, double* result) {
  const double toUnits = powerOfTwo(m + 1074);
  const double units = value * toUnits, unitsError = error * toUnits;
  const double whole = (units + 0x1p52) - 0x1p52;
  const double fraction = (units - whole) + unitsError;
  const double b = errorBound * units + 0x1p-50;
  double rounded = whole;
  if (fraction - b > 0.5) {
    rounded = whole + 1.0;
  } else if (fraction + b < -0.5) {
    rounded = whole - 1.0;
  } else if (!(fraction + b < 0.5 && fraction - b > -0.5)) {
    return false;
  }
  *result = rounded * 0x1p-1074;
  return true;
}

}  // namespace

bool exponentialQuick(double x, double* result) {
  if (!(x >= zeroBelow && x <= normalHighest)) {
    if (x > normalHighest && x <= infinityAbove) return false;
    *result = x != x ? x + x : x < 0 ? 0.0 : std::numeric_limits<double>::infinity();
    return true;
  }
  const Reduced e = reduce(x);
  const std::int64_t m = scaleOf(e.n);
  if (m <= -1022) {
    // Normalised: value + error = high + low exactly.
    const double value = e.high + e.low;
    if (m < -1022 || value < 1.0)
      return subnormalResult(value, e.low - (value - e.high), m, result);
  }
  double rounded;
  if (!decided(e.high, e.low, valueMargin, &rounded)) return false;
  *result = rounded * powerOfTwo(m);
  return true;
}

double exponential(double x) {
  double result;
  return exponentialQuick(x, &result) ? result : exponentialExact(x);
}

std::int32_t exponentialLanes(const double* x, double* first, double* second, int firstLanes,
                              int secondLanes) {
  std::int32_t exact = 0;
  const auto settle = [&exact](double argument, double* result) {
    if (exponentialQuick(argument, result)) return;
    *result = exponentialExact(argument);
    ++exact;
  };
  for (int lane = 0; (firstLanes | secondLanes) >> lane; ++lane) {
    if (firstLanes >> lane & 1) settle(x[lane], &first[lane]);
    if (secondLanes >> lane & 1) settle(2 * x[lane], &second[lane]);
  }
  return exact;
}
