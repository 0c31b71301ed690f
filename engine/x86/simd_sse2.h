// SSE2 vectors for the kernel templates: four pixels (32-bit lanes) at a time,
// two doubles per real vector. Included only by the SSE2 kernel files.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace {

struct Sse2 {
  static constexpr int lanes = 4;
  using Ints = __m128i;     // `lanes` 32-bit lanes
  using Wide = __m128i;     // 2 * `lanes` 16-bit lanes
  using Bytes = __m128i;    // 2 * `lanes` bytes in the low half
  using Doubles = __m128d;  // `lanes` / 2 doubles
  using Floats = __m128;    // `lanes` floats
  // Comparison results: all bits set in the lanes where they hold.
  using Mask = Ints;
  using DoubleMask = Doubles;

  static Ints load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void store(void* p, Ints v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static Ints constant(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static Ints add(Ints a, Ints b) { return _mm_add_epi32(a, b); }
  static Ints sub(Ints a, Ints b) { return _mm_sub_epi32(a, b); }
  static Ints bitAnd(Ints a, Ints b) { return _mm_and_si128(a, b); }
  static Ints bitOr(Ints a, Ints b) { return _mm_or_si128(a, b); }
  static Ints shiftLeft(Ints v, int n) { return _mm_slli_epi32(v, n); }
  static Ints shiftRight(Ints v, int n) { return _mm_srli_epi32(v, n); }
  // Signed comparison, all bits set where a < b.
  static Ints less(Ints a, Ints b) { return _mm_cmplt_epi32(a, b); }
  static Ints equal(Ints a, Ints b) { return _mm_cmpeq_epi32(a, b); }
  static bool any(Ints mask) { return _mm_movemask_epi8(mask) != 0; }
  static Ints select(Ints mask, Ints yes, Ints no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  }
  // a * b for lanes below 2^15.
  static Ints mulSmall(Ints a, Ints b) { return _mm_madd_epi16(a, b); }
  // The first `lanes` / 2 entries, in the low lanes.
  static Ints loadHalf(const std::uint32_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
  // The low lanes a, b, ... spread to a, a, b, b, ...
  static Ints duplicate(Ints v) { return _mm_unpacklo_epi32(v, v); }

  static Bytes loadBytes(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  }
  static Bytes absDiff(Bytes a, Bytes b) {
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
  }
  static Wide widen(Bytes v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
  // Lane n: v[2n] + v[2n + 1], and v[2n]^2 + v[2n + 1]^2.
  static Ints pairSums(Wide v) { return _mm_madd_epi16(v, _mm_set1_epi16(1)); }
  static Ints pairSquares(Wide v) { return _mm_madd_epi16(v, v); }
  // `lanes` bytes to lanes, and back (each lane 0 to 255).
  static Ints loadByteLanes(const std::uint8_t* p) {
    std::int32_t bits;
    std::memcpy(&bits, p, sizeof bits);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero);
  }
  static void storeByteLanes(std::uint8_t* p, Ints v) {
    const __m128i words = _mm_packs_epi32(v, v);
    const std::int32_t bits = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(p, &bits, sizeof bits);
  }

  static Floats floats(Ints v) { return _mm_cvtepi32_ps(v); }
  static Floats broadcastFloat(float v) { return _mm_set1_ps(v); }
  static Ints truncateFloats(Floats v) { return _mm_cvttps_epi32(v); }

  static Doubles broadcast(double v) { return _mm_set1_pd(v); }
  // The first `lanes` / 2 lanes as doubles (exact).
  static Doubles halfDoubles(Ints v) { return _mm_cvtepi32_pd(v); }
  static Doubles loadDoubles(const double* p) { return _mm_loadu_pd(p); }
  // Lanes 0, 1 and lanes 2, 3 as doubles. Values are whole numbers 0 to 2^31;
  // each conversion is exact: 2^52 + v is built from its bits, and 2^52 taken
  // away.
  static Doubles lowDoubles(Ints v) { return lowBiased(v) - twoToThe52(); }
  static Doubles highDoubles(Ints v) { return highBiased(v) - twoToThe52(); }
  // The same lanes as 2^52 + v, exactly.
  static Doubles lowBiased(Ints v) {
    return _mm_castsi128_pd(_mm_unpacklo_epi32(v, exponentBits()));
  }
  static Doubles highBiased(Ints v) {
    return _mm_castsi128_pd(_mm_unpackhi_epi32(v, exponentBits()));
  }
  // Truncates toward zero, as a cast to an integer does.
  static Ints truncate(Doubles low, Doubles high) {
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
  }
  // From one value per window of two pixel lanes, the values for the lanes
  // that lowDoubles and highDoubles take.
  static Doubles lowPairs(Doubles v) { return _mm_unpacklo_pd(v, v); }
  static Doubles highPairs(Doubles v) { return _mm_unpackhi_pd(v, v); }
  static void storeLanes(double* p, Doubles low, Doubles high) {
    _mm_storeu_pd(p, low);
    _mm_storeu_pd(p + 2, high);
  }

  // For the exponential: doubles as such, and their bits as 64-bit lanes.
  static constexpr int doubleLanes = 2;
  // History rows by memcpy: streamed in stores of less than a line (16
  // bytes tried) they were no faster.
  static constexpr bool streamsLines = false;
  // multiplyAdd rounds twice.
  static constexpr bool fused = false;
  static void storeDoubles(double* p, Doubles v) { _mm_storeu_pd(p, v); }
  // All bits set in the lanes where the comparison holds.
  static Doubles lessThan(Doubles a, Doubles b) { return _mm_cmplt_pd(a, b); }
  static Doubles atMost(Doubles a, Doubles b) { return _mm_cmple_pd(a, b); }
  static Doubles same(Doubles a, Doubles b) { return _mm_cmpeq_pd(a, b); }
  static Doubles both(Doubles a, Doubles b) { return _mm_and_pd(a, b); }
  static Doubles either(Doubles a, Doubles b) { return _mm_or_pd(a, b); }
  static Doubles onlyWhere(Doubles mask, Doubles v) { return _mm_and_pd(mask, v); }
  // Bit n set where lane n's mask is.
  static int laneBits(Doubles mask) { return _mm_movemask_pd(mask); }
  static Ints bitsOf(Doubles v) { return _mm_castpd_si128(v); }
  static Doubles doublesOf(Ints v) { return _mm_castsi128_pd(v); }
  static Ints constant64(std::uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); }
  static Ints sub64(Ints a, Ints b) { return _mm_sub_epi64(a, b); }
  static Ints shiftLeft64(Ints v, int n) { return _mm_slli_epi64(v, n); }
  // a * b + c, rounded twice as the scalar exponential does.
  static Doubles multiplyAdd(Doubles a, Doubles b, Doubles c) { return a * b + c; }
  // a * b - product exactly, barring underflow (Dekker's product).
  static Doubles productError(Doubles a, Doubles b, Doubles product) {
    const Doubles splitter = broadcast(134217729.0);  // 2^27 + 1
    const Doubles ca = splitter * a, cb = splitter * b;
    const Doubles aHigh = ca - (ca - a), bHigh = cb - (cb - b);
    const Doubles aLow = a - aHigh, bLow = b - bHigh;
    return ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
  }
  // entries[2 i] and entries[2 i + 1] for i the low byte of each 64-bit lane.
  static void pairsAt(const double* entries, Ints index, Doubles* high, Doubles* low) {
    const int i0 = _mm_cvtsi128_si32(index) & 0xFF;
    const int i1 = _mm_cvtsi128_si32(_mm_srli_si128(index, 8)) & 0xFF;
    const __m128d p0 = _mm_load_pd(entries + 2 * i0), p1 = _mm_load_pd(entries + 2 * i1);
    *high = _mm_unpacklo_pd(p0, p1);
    *low = _mm_unpackhi_pd(p0, p1);
  }

 private:
  static __m128i exponentBits() { return _mm_set1_epi32(0x43300000); }
  static __m128d twoToThe52() { return _mm_set1_pd(4503599627370496.0); }
};

}  // namespace
