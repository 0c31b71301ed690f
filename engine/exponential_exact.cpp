// The exact exponential, in fixed-point integer arithmetic: e^x is enclosed
// in an interval of width about 2^-200 (relative), and rounded when both ends
// round to the same double; otherwise the precision doubles. e^x is never a
// midpoint between doubles for x != 0 (it is transcendental), so more bits
// always decide; no double known needs more than a small fraction of the
// first precision. Every truncation is a floor, and each step's error is
// counted in units of the last place (u = 2^-F), so the interval is proven.
#include <cstdint>
#include <limits>

#include "engine/double_bits.h"
#include "engine/exponential.h"
#include "engine/exponential_reduction.h"

namespace {

constexpr int integerBits = 16;

// A non-negative number below 2^16 with F = 32 Limbs - 16 fraction bits,
// least significant limb first.
template <int Limbs>
struct Fixed {
  static constexpr int fractionBits = 32 * Limbs - integerBits;
  std::uint32_t limb[Limbs] = {};

  static Fixed whole(std::uint32_t v) {
    Fixed f;
    f.limb[Limbs - 1] = v << integerBits;
    return f;
  }
  // The value of an integer count of units.
  static Fixed units(std::uint64_t n) {
    Fixed f;
    f.limb[0] = static_cast<std::uint32_t>(n);
    f.limb[1] = static_cast<std::uint32_t>(n >> 32);
    return f;
  }
  bool isZero() const {
    for (std::uint32_t l : limb) {
      if (l) return false;
    }
    return true;
  }
  bool operator<(const Fixed& o) const {
    for (int i = Limbs - 1; i >= 0; --i) {
      if (limb[i] != o.limb[i]) return limb[i] < o.limb[i];
    }
    return false;
  }
  Fixed operator+(const Fixed& o) const {
    Fixed r;
    std::uint64_t carry = 0;
    for (int i = 0; i < Limbs; ++i) {
      carry += std::uint64_t{limb[i]} + o.limb[i];
      r.limb[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    return r;
  }
  // For *this >= o.
  Fixed operator-(const Fixed& o) const {
    Fixed r;
    std::int64_t borrow = 0;
    for (int i = 0; i < Limbs; ++i) {
      const std::int64_t d = std::int64_t{limb[i]} - o.limb[i] - borrow;
      r.limb[i] = static_cast<std::uint32_t>(d);
      borrow = d < 0;
    }
    return r;
  }
  // Exact while the product stays below 2^16.
  Fixed times(std::uint32_t k) const {
    Fixed r;
    std::uint64_t carry = 0;
    for (int i = 0; i < Limbs; ++i) {
      carry += std::uint64_t{limb[i]} * k;
      r.limb[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    return r;
  }
  // Floor of the quotient: at most one unit below it.
  Fixed over(std::uint32_t d) const {
    Fixed r;
    std::uint64_t rest = 0;
    for (int i = Limbs - 1; i >= 0; --i) {
      const std::uint64_t part = rest << 32 | limb[i];
      r.limb[i] = static_cast<std::uint32_t>(part / d);
      rest = part % d;
    }
    return r;
  }
  // Floor of the product: at most one unit below it.
  Fixed operator*(const Fixed& o) const {
    std::uint32_t wide[2 * Limbs] = {};
    for (int i = 0; i < Limbs; ++i) {
      std::uint64_t carry = 0;
      for (int k = 0; k < Limbs; ++k) {
        carry += std::uint64_t{limb[i]} * o.limb[k] + wide[i + k];
        wide[i + k] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
      }
      wide[i + Limbs] = static_cast<std::uint32_t>(carry);
    }
    return fromWide(wide);
  }
  int bitLength() const {
    for (int i = Limbs - 1; i >= 0; --i) {
      if (limb[i]) return 32 * i + 32 - __builtin_clz(limb[i]);
    }
    return 0;
  }
  bool bit(int n) const { return n >= 0 && n < 32 * Limbs && (limb[n / 32] >> (n % 32) & 1u); }
  // The bits from position `from` up, at most 64 of them.
  std::uint64_t bitsFrom(int from) const {
    std::uint64_t v = 0;
    for (int n = 63; n >= 0; --n) v = v << 1 | bit(from + n);
    return v;
  }
  // Whether any bit below position `below` is set.
  bool anyBelow(int below) const {
    for (int n = 0; n < below; ++n) {
      if (bit(n)) return true;
    }
    return false;
  }

 private:
  // The product's units: bits fractionBits .. fractionBits + 32 Limbs - 1.
  static Fixed fromWide(const std::uint32_t* wide) {
    Fixed r;
    const int word = fractionBits / 32, shift = fractionBits % 32;
    for (int i = 0; i < Limbs; ++i) {
      std::uint64_t v = wide[word + i];
      if (word + i + 1 < 2 * Limbs) v |= std::uint64_t{wide[word + i + 1]} << 32;
      r.limb[i] = static_cast<std::uint32_t>(v >> shift);
    }
    return r;
  }
};

// v <= 2^53 as a double, from two halves that convert as 32-bit integers: a
// 32-bit build would otherwise convert the 64-bit integer with x87 code.
double exactDouble(std::uint64_t v) {
  const auto high = static_cast<std::int32_t>(v >> 26);
  const auto low = static_cast<std::int32_t>(v & ((1u << 26) - 1));
  return static_cast<double>(high) * 0x1p26 + static_cast<double>(low);
}

// |x| for 2^-60 <= |x| < 2^15, exactly: its 53 bits lie within the fraction.
template <int Limbs>
Fixed<Limbs> magnitudeOf(double x) {
  const std::uint64_t bits = bitsOf(x);
  const int exponent = static_cast<int>(bits >> 52 & 0x7FF) - 1075;  // of the last bit
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const int shift = Fixed<Limbs>::fractionBits + exponent;
  Fixed<Limbs> f;
  for (int n = 0; n < 53; ++n) {
    if (mantissa >> n & 1u) {
      const int at = shift + n;
      f.limb[at / 32] |= 1u << (at % 32);
    }
  }
  return f;
}

// ln 2 from below: 2 * sum over k of 1 / ((2k + 1) 3^(2k + 1)). Each power of
// 1/3 is at most 1.125 units low, each term 2.125, the tail below 1.3; so
// ln 2 - result is in [0, 4.25 terms + 2.6] units.
template <int Limbs>
Fixed<Limbs> ln2(std::uint64_t* errorUnits) {
  Fixed<Limbs> power = Fixed<Limbs>::whole(1).over(3), sum;
  std::uint64_t terms = 0;
  for (std::uint32_t k = 0; !power.isZero(); ++k, ++terms) {
    sum = sum + power.over(2 * k + 1);
    power = power.over(9);
  }
  *errorUnits = (425 * terms + 260 + 99) / 100;
  return sum.times(2);
}

// e^s for 0 <= s < 0.72, from below: each Taylor term is at most 7.2 units
// low (the error of the previous one shrinks by s / k < 0.72, and the two
// truncations add at most 2), the tail from the first zero term below 26.
template <int Limbs>
Fixed<Limbs> exponentialOf(const Fixed<Limbs>& s, std::uint64_t* errorUnits) {
  Fixed<Limbs> term = Fixed<Limbs>::whole(1), sum = term;
  std::uint64_t terms = 1;
  for (std::uint32_t k = 1; !term.isZero(); ++k, ++terms) {
    term = (term * s).over(k);
    sum = sum + term;
  }
  *errorUnits = 8 * terms + 26;
  return sum;
}

// The double nearest to v * 2^(scale - F), v > 0, subnormals and overflow
// included; ties to even.
template <int Limbs>
double nearestDouble(const Fixed<Limbs>& v, int scale) {
  const int low = scale - Fixed<Limbs>::fractionBits;  // the exponent of a unit
  const int length = v.bitLength();
  // The exponent of the last kept bit: 53 bits for a normal result, else the
  // subnormal quantum 2^-1074.
  int quantum = low + length - 53;
  if (quantum < -1074) quantum = -1074;
  if (quantum > 1023 - 52) return std::numeric_limits<double>::infinity();
  const int cut = quantum - low;  // bits of v below the kept ones
  std::uint64_t mantissa = v.bitsFrom(cut);
  if (v.bit(cut - 1) && (v.anyBelow(cut - 1) || (mantissa & 1u))) ++mantissa;
  // 2^quantum from its bits, a subnormal power where it must be; the product
  // is exact, or overflows to infinity as rounding would.
  std::uint64_t powerBits =
      quantum < -1022 ? std::uint64_t{1} << (quantum + 1074) : std::uint64_t(quantum + 1023) << 52;
  return exactDouble(mantissa) * fromBits(powerBits);
}

// e^x enclosed at this precision; true and *result when both ends of the
// enclosure round alike.
template <int Limbs>
bool exactAt(double x, double* result) {
  using F = Fixed<Limbs>;
  std::uint64_t ln2Error = 0, seriesError = 0;
  const F l = ln2<Limbs>(&ln2Error);
  const F a = magnitudeOf<Limbs>(x);
  // K with 0 < s = K ln2 - |x| < 0.7 for x < 0 (e^x = 2^-K e^s), and
  // 0 <= s = x - K ln2 < 0.7 for x > 0 (e^x = 2^K e^s). The double estimate
  // of |x| / ln 2 is within 2^-41 of it, which the margins 2^-30 cover.
  const bool negative = x < 0;
  const double estimate = (negative ? -x : x) * 1.4426950408889634;
  // Truncation is the floor here: the operands are positive.
  const auto k = static_cast<std::uint32_t>(negative             ? estimate + 1.0 + 0x1p-30
                                            : estimate > 0x1p-30 ? estimate - 0x1p-30
                                                                 : 0.0);
  const F s = negative ? l.times(k) - a : a - l.times(k);
  const F e = exponentialOf(s, &seriesError);
  // s is off by at most k ln2Error units, which moves e^s (< 2.04) by at most
  // 2.04 times that.
  const std::uint64_t error = seriesError + (k * ln2Error * 204 + 99) / 100 + 1;
  const F width = F::units(error);
  const int scale = negative ? -static_cast<int>(k) : static_cast<int>(k);
  const double below = nearestDouble(e - width, scale);
  const double above = nearestDouble(e + width, scale);
  *result = below;
  return below == above;
}

}  // namespace

double exponentialExact(double x) {
  if (x != x) return x + x;
  if (x >= -0x1p-54 && x <= 0x1p-54) return 1.0;  // e^x within 2^-54 of 1: no double between
  if (x < exponential_reduction::zeroBelow) return 0.0;
  if (x > exponential_reduction::infinityAbove) return std::numeric_limits<double>::infinity();
  double result = 0;
  if (exactAt<8>(x, &result) || exactAt<16>(x, &result) || exactAt<32>(x, &result)) return result;
  return result;  // 1000 equal bits past the rounding point: no double comes near
}

namespace exponential_reduction {

namespace {

// 2^(j/N) = e^(j ln2 / N) to F = 240 bits, as high + low.
Table buildTable() {
  using F = Fixed<8>;
  Table t;
  std::uint64_t ln2Error = 0, seriesError = 0;
  const F l = ln2<8>(&ln2Error);
  for (int j = 0; j < tableSize; ++j) {
    const F s = l.times(static_cast<std::uint32_t>(j)).over(tableSize);
    const F e = exponentialOf(s, &seriesError);
    const double high = nearestDouble(e, 0);
    const F highFixed = magnitudeOf<8>(high);
    // The rest, with its sign: |rest| <= half an ulp of high.
    const double low = highFixed < e   ? nearestDouble(e - highFixed, 0)
                       : e < highFixed ? -nearestDouble(highFixed - e, 0)
                                       : 0.0;
    t.entries[2 * j] = high;
    t.entries[2 * j + 1] = low;
  }
  return t;
}

}  // namespace

const Table& table() {
  static const Table built = buildTable();
  return built;
}

}  // namespace exponential_reduction
