// AVX2 vectors for the kernel templates: eight pixels (32-bit lanes) at a time,
// four doubles per real vector. Included only by the AVX2 kernel files, which
// alone are built for AVX2.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace {

struct Avx2 {
  static constexpr int lanes = 8;
  using Ints = __m256i;
  using Wide = __m256i;
  using Bytes = __m128i;
  using Doubles = __m256d;
  using Floats = __m256;
  using Mask = Ints;
  using DoubleMask = Doubles;

  static Ints load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  static void store(void* p, Ints v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  static Ints constant(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static Ints add(Ints a, Ints b) { return _mm256_add_epi32(a, b); }
  static Ints sub(Ints a, Ints b) { return _mm256_sub_epi32(a, b); }
  static Ints bitAnd(Ints a, Ints b) { return _mm256_and_si256(a, b); }
  static Ints bitOr(Ints a, Ints b) { return _mm256_or_si256(a, b); }
  static Ints shiftLeft(Ints v, int n) { return _mm256_slli_epi32(v, n); }
  static Ints shiftRight(Ints v, int n) { return _mm256_srli_epi32(v, n); }
  static Ints less(Ints a, Ints b) { return _mm256_cmpgt_epi32(b, a); }
  static Ints equal(Ints a, Ints b) { return _mm256_cmpeq_epi32(a, b); }
  static bool any(Ints mask) { return _mm256_movemask_epi8(mask) != 0; }
  static Ints select(Ints mask, Ints yes, Ints no) { return _mm256_blendv_epi8(no, yes, mask); }
  static Ints mulSmall(Ints a, Ints b) { return _mm256_madd_epi16(a, b); }
  static Ints loadHalf(const std::uint32_t* p) {
    return _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static Ints duplicate(Ints v) {
    const __m256i wide = _mm256_cvtepu32_epi64(_mm256_castsi256_si128(v));
    return _mm256_or_si256(wide, _mm256_slli_epi64(wide, 32));
  }

  static Bytes loadBytes(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static Bytes absDiff(Bytes a, Bytes b) {
    return _mm_sub_epi8(_mm_max_epu8(a, b), _mm_min_epu8(a, b));
  }
  static Wide widen(Bytes v) { return _mm256_cvtepu8_epi16(v); }
  static Ints pairSums(Wide v) { return _mm256_madd_epi16(v, _mm256_set1_epi16(1)); }
  static Ints pairSquares(Wide v) { return _mm256_madd_epi16(v, v); }
  static Ints loadByteLanes(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  static void storeByteLanes(std::uint8_t* p, Ints v) {
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
  }

  static Floats floats(Ints v) { return _mm256_cvtepi32_ps(v); }
  static Floats broadcastFloat(float v) { return _mm256_set1_ps(v); }
  static Ints truncateFloats(Floats v) { return _mm256_cvttps_epi32(v); }

  static Doubles broadcast(double v) { return _mm256_set1_pd(v); }
  static Doubles halfDoubles(Ints v) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)); }
  static Doubles loadDoubles(const double* p) { return _mm256_loadu_pd(p); }
  // The lanes of a vector are split into two groups of doubles, lanes 0, 1,
  // 4, 5 and lanes 2, 3, 6, 7, which keeps every step within 128-bit halves.
  // Values are whole numbers 0 to 2^31; each conversion is exact: 2^52 + v is
  // built from its bits, and 2^52 taken away.
  static Doubles lowDoubles(Ints v) { return _mm256_sub_pd(lowBiased(v), twoToThe52()); }
  static Doubles highDoubles(Ints v) { return _mm256_sub_pd(highBiased(v), twoToThe52()); }
  // The same lanes as 2^52 + v, exactly.
  static Doubles lowBiased(Ints v) {
    return _mm256_castsi256_pd(_mm256_unpacklo_epi32(v, exponentBits()));
  }
  static Doubles highBiased(Ints v) {
    return _mm256_castsi256_pd(_mm256_unpackhi_epi32(v, exponentBits()));
  }
  // Truncates toward zero, as a cast to an integer does, and puts the lanes
  // back in order.
  static Ints truncate(Doubles low, Doubles high) {
    return lowWords(_mm256_add_pd(towardZero(low), twoToThe52()),
                    _mm256_add_pd(towardZero(high), twoToThe52()));
  }
  static Doubles towardZero(Doubles v) {
    return _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  }
  // The low 32 bits of each double of the two groups, in lane order: the
  // whole number below 2^32 held by a whole number plus 2^52.
  static Ints lowWords(Doubles low, Doubles high) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castpd_ps(low), _mm256_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
  }
  // From one value per window of two pixel lanes, the values for the lanes
  // that lowDoubles and highDoubles take.
  static Doubles lowPairs(Doubles v) { return _mm256_unpacklo_pd(v, v); }
  static Doubles highPairs(Doubles v) { return _mm256_unpackhi_pd(v, v); }
  // Stores a group pair in lane order.
  static void storeLanes(double* p, Doubles low, Doubles high) {
    _mm256_storeu_pd(p, _mm256_permute2f128_pd(low, high, 0x20));
    _mm256_storeu_pd(p + 4, _mm256_permute2f128_pd(low, high, 0x31));
  }

  // For the exponential: doubles as such, and their bits as 64-bit lanes.
  static constexpr int doubleLanes = 4;
  // History rows by memcpy: streamed in 16-byte stores (SSE2's) they were no
  // faster; half-line stores of these vectors are untried.
  static constexpr bool streamsLines = false;
  // multiplyAdd rounds once.
  static constexpr bool fused = true;
  static void storeDoubles(double* p, Doubles v) { _mm256_storeu_pd(p, v); }
  static Doubles lessThan(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static Doubles atMost(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static Doubles same(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static Doubles both(Doubles a, Doubles b) { return _mm256_and_pd(a, b); }
  static Doubles either(Doubles a, Doubles b) { return _mm256_or_pd(a, b); }
  static Doubles onlyWhere(Doubles mask, Doubles v) { return _mm256_and_pd(mask, v); }
  static int laneBits(Doubles mask) { return _mm256_movemask_pd(mask); }
  static Ints bitsOf(Doubles v) { return _mm256_castpd_si256(v); }
  static Doubles doublesOf(Ints v) { return _mm256_castsi256_pd(v); }
  static Ints constant64(std::uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
  static Ints sub64(Ints a, Ints b) { return _mm256_sub_epi64(a, b); }
  static Ints shiftLeft64(Ints v, int n) { return _mm256_slli_epi64(v, n); }
  // a * b + c rounded once: never further from the real value than the two
  // roundings of the scalar form, which the exponential's bounds assume.
  static Doubles multiplyAdd(Doubles a, Doubles b, Doubles c) { return _mm256_fmadd_pd(a, b, c); }
  // a * b - product exactly, barring underflow: one fused operation.
  static Doubles productError(Doubles a, Doubles b, Doubles product) {
    return _mm256_fmsub_pd(a, b, product);
  }
  // Four loads of a pair each: cheaper here than two gathers.
  static void pairsAt(const double* entries, Ints index, Doubles* high, Doubles* low) {
    const __m128i lowHalf = _mm256_castsi256_si128(index);
    const __m128i highHalf = _mm256_extracti128_si256(index, 1);
    const double* e0 = entries + 2 * (_mm_cvtsi128_si32(lowHalf) & 0xFF);
    const double* e1 = entries + 2 * (_mm_extract_epi32(lowHalf, 2) & 0xFF);
    const double* e2 = entries + 2 * (_mm_cvtsi128_si32(highHalf) & 0xFF);
    const double* e3 = entries + 2 * (_mm_extract_epi32(highHalf, 2) & 0xFF);
    const __m256d p02 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(e0)), _mm_load_pd(e2), 1);
    const __m256d p13 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(e1)), _mm_load_pd(e3), 1);
    *high = _mm256_unpacklo_pd(p02, p13);
    *low = _mm256_unpackhi_pd(p02, p13);
  }

 private:
  static __m256i exponentBits() { return _mm256_set1_epi32(0x43300000); }
  static __m256d twoToThe52() { return _mm256_set1_pd(4503599627370496.0); }
};

}  // namespace
