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

  static Doubles broadcast(double v) { return _mm256_set1_pd(v); }
  static Doubles loadDoubles(const double* p) { return _mm256_loadu_pd(p); }
  static void storeDoubles(double* p, Doubles v) { _mm256_storeu_pd(p, v); }
  static void storeTwice(double* p, Doubles v) {
    const __m256d low = _mm256_unpacklo_pd(v, v);   // a a c c
    const __m256d high = _mm256_unpackhi_pd(v, v);  // b b d d
    _mm256_storeu_pd(p, _mm256_permute2f128_pd(low, high, 0x20));
    _mm256_storeu_pd(p + 4, _mm256_permute2f128_pd(low, high, 0x31));
  }
  static Doubles lowDoubles(Ints v) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)); }
  static Doubles highDoubles(Ints v) { return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)); }
  static Ints truncate(Doubles low, Doubles high) {
    return _mm256_set_m128i(_mm256_cvttpd_epi32(high), _mm256_cvttpd_epi32(low));
  }
};

}  // namespace
