// AVX-512 vectors for the kernel templates: sixteen pixels (32-bit lanes) at a
// time, eight doubles per real vector, comparisons into mask registers.
// Included only by the AVX-512 kernel files, which alone are built for
// AVX-512 (F, BW, VL, DQ).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

struct Avx512 {
  static constexpr int lanes = 16;
  using Ints = __m512i;
  using Wide = __m512i;
  using Bytes = __m256i;
  using Doubles = __m512d;
  using Floats = __m512;
  // A bit per lane: comparisons leave their results in mask registers, and
  // selections and range checks take them from there.
  using Mask = __mmask16;
  using DoubleMask = __mmask8;

  static Ints load(const void* p) { return _mm512_loadu_si512(p); }
  static void store(void* p, Ints v) { _mm512_storeu_si512(p, v); }
  static Ints constant(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  static Ints add(Ints a, Ints b) { return _mm512_add_epi32(a, b); }
  static Ints sub(Ints a, Ints b) { return _mm512_sub_epi32(a, b); }
  static Ints bitAnd(Ints a, Ints b) { return _mm512_and_si512(a, b); }
  static Ints bitOr(Ints a, Ints b) { return _mm512_or_si512(a, b); }
  static Ints shiftLeft(Ints v, int n) { return _mm512_slli_epi32(v, static_cast<unsigned>(n)); }
  static Ints shiftRight(Ints v, int n) { return _mm512_srli_epi32(v, static_cast<unsigned>(n)); }
  static Mask less(Ints a, Ints b) { return _mm512_cmplt_epi32_mask(a, b); }
  static Mask equal(Ints a, Ints b) { return _mm512_cmpeq_epi32_mask(a, b); }
  static bool any(Mask mask) { return mask != 0; }
  static Ints select(Mask mask, Ints yes, Ints no) {
    return _mm512_mask_blend_epi32(mask, no, yes);
  }
  static Ints mulSmall(Ints a, Ints b) { return _mm512_madd_epi16(a, b); }
  static Ints loadHalf(const std::uint32_t* p) {
    return _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  static Ints duplicate(Ints v) {
    return _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7), v);
  }

  static Bytes loadBytes(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static Bytes absDiff(Bytes a, Bytes b) {
    return _mm256_sub_epi8(_mm256_max_epu8(a, b), _mm256_min_epu8(a, b));
  }
  static Wide widen(Bytes v) { return _mm512_cvtepu8_epi16(v); }
  static Ints pairSums(Wide v) { return _mm512_madd_epi16(v, _mm512_set1_epi16(1)); }
  static Ints pairSquares(Wide v) { return _mm512_madd_epi16(v, v); }
  static Ints loadByteLanes(const std::uint8_t* p) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  // Each lane holds 0 to 255, which its low byte keeps.
  static void storeByteLanes(std::uint8_t* p, Ints v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_cvtepi32_epi8(v));
  }

  static Floats floats(Ints v) { return _mm512_cvtepi32_ps(v); }
  static Floats broadcastFloat(float v) { return _mm512_set1_ps(v); }
  static Ints truncateFloats(Floats v) { return _mm512_cvttps_epi32(v); }

  static Doubles broadcast(double v) { return _mm512_set1_pd(v); }
  static Doubles halfDoubles(Ints v) { return _mm512_cvtepi32_pd(_mm512_castsi512_si256(v)); }
  static Doubles loadDoubles(const double* p) { return _mm512_loadu_pd(p); }
  // As in the AVX2 set, the lanes are split within each 128-bit quarter: lanes
  // 0, 1, 4, 5, 8, 9, 12, 13 and lanes 2, 3, 6, 7, 10, 11, 14, 15. Values are
  // whole numbers 0 to 2^31; each conversion is exact: 2^52 + v is built from
  // its bits, and 2^52 taken away.
  static Doubles lowDoubles(Ints v) { return _mm512_sub_pd(lowBiased(v), twoToThe52()); }
  static Doubles highDoubles(Ints v) { return _mm512_sub_pd(highBiased(v), twoToThe52()); }
  // The same lanes as 2^52 + v, exactly.
  static Doubles lowBiased(Ints v) {
    return _mm512_castsi512_pd(_mm512_unpacklo_epi32(v, exponentBits()));
  }
  static Doubles highBiased(Ints v) {
    return _mm512_castsi512_pd(_mm512_unpackhi_epi32(v, exponentBits()));
  }
  // Truncates toward zero, as a cast to an integer does, and puts the lanes
  // back in order.
  static Ints truncate(Doubles low, Doubles high) {
    return lowWords(_mm512_add_pd(towardZero(low), twoToThe52()),
                    _mm512_add_pd(towardZero(high), twoToThe52()));
  }
  static Doubles towardZero(Doubles v) {
    return _mm512_roundscale_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  }
  // The low 32 bits of each double of the two groups, in lane order: the
  // whole number below 2^32 held by a whole number plus 2^52.
  static Ints lowWords(Doubles low, Doubles high) {
    return _mm512_castps_si512(
        _mm512_shuffle_ps(_mm512_castpd_ps(low), _mm512_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
  }
  // From one value per window of two pixel lanes, the values for the lanes
  // that lowDoubles and highDoubles take.
  static Doubles lowPairs(Doubles v) { return _mm512_unpacklo_pd(v, v); }
  static Doubles highPairs(Doubles v) { return _mm512_unpackhi_pd(v, v); }
  // Stores a group pair in lane order: the quarters of the two interleaved.
  static void storeLanes(double* p, Doubles low, Doubles high) {
    _mm512_storeu_pd(
        p, _mm512_permutex2var_pd(low, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), high));
    _mm512_storeu_pd(
        p + 8, _mm512_permutex2var_pd(low, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), high));
  }

  // A cache line written at once, past the cache, from anywhere to its line.
  static constexpr bool streamsLines = true;
  static constexpr std::size_t lineBytes = 64;
  static void streamLine(const unsigned char* from, unsigned char* line) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(line), _mm512_loadu_si512(from));
  }
  static void endStreaming() { _mm_sfence(); }

  // For the exponential: doubles as such, and their bits as 64-bit lanes.
  static constexpr int doubleLanes = 8;
  // multiplyAdd rounds once.
  static constexpr bool fused = true;
  static void storeDoubles(double* p, Doubles v) { _mm512_storeu_pd(p, v); }
  static DoubleMask lessThan(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static DoubleMask atMost(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static DoubleMask same(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  static DoubleMask both(DoubleMask a, DoubleMask b) { return _kand_mask8(a, b); }
  static DoubleMask either(DoubleMask a, DoubleMask b) { return _kor_mask8(a, b); }
  static Doubles onlyWhere(DoubleMask mask, Doubles v) { return _mm512_maskz_mov_pd(mask, v); }
  static int laneBits(DoubleMask mask) { return static_cast<int>(mask); }
  static Ints bitsOf(Doubles v) { return _mm512_castpd_si512(v); }
  static Doubles doublesOf(Ints v) { return _mm512_castsi512_pd(v); }
  static Ints constant64(std::uint64_t v) { return _mm512_set1_epi64(static_cast<long long>(v)); }
  static Ints sub64(Ints a, Ints b) { return _mm512_sub_epi64(a, b); }
  static Ints shiftLeft64(Ints v, int n) { return _mm512_slli_epi64(v, static_cast<unsigned>(n)); }
  // a * b + c rounded once, as in the AVX2 set.
  static Doubles multiplyAdd(Doubles a, Doubles b, Doubles c) { return _mm512_fmadd_pd(a, b, c); }
  // a * b - product exactly, barring underflow: one fused operation.
  static Doubles productError(Doubles a, Doubles b, Doubles product) {
    return _mm512_fmsub_pd(a, b, product);
  }
  // entries[2 i] and entries[2 i + 1] for i the low byte of each 64-bit lane:
  // eight loads of a pair each, cheaper here than two gathers.
  static void pairsAt(const double* entries, Ints index, Doubles* high, Doubles* low) {
    alignas(64) std::uint64_t i[8];
    _mm512_store_si512(i, index);
    const auto pair = [&](int n) { return _mm_load_pd(entries + 2 * (i[n] & 0xFF)); };
    // Pairs 0, 2, 4, 6 and 1, 3, 5, 7, a 128-bit quarter each.
    const __m512d even = quarters(pair(0), pair(2), pair(4), pair(6));
    const __m512d odd = quarters(pair(1), pair(3), pair(5), pair(7));
    *high = _mm512_unpacklo_pd(even, odd);
    *low = _mm512_unpackhi_pd(even, odd);
  }

 private:
  static __m512d quarters(__m128d a, __m128d b, __m128d c, __m128d d) {
    const __m256d low = _mm256_insertf128_pd(_mm256_castpd128_pd256(a), b, 1);
    const __m256d high = _mm256_insertf128_pd(_mm256_castpd128_pd256(c), d, 1);
    return _mm512_insertf64x4(_mm512_castpd256_pd512(low), high, 1);
  }
  static __m512i exponentBits() { return _mm512_set1_epi32(0x43300000); }
  static __m512d twoToThe52() { return _mm512_set1_pd(4503599627370496.0); }
};

}  // namespace
