#include "engine/x86/simd_avx2.h"
// The kernel template after the vectors it is built from.
#include "engine/x86/luma_simd.h"
#include "engine/x86/x86_kernels.h"

void lumaRowAvx2(const Pixel32* pixels, std::uint8_t* luma, std::int32_t count) {
  lumaRow<Avx2>(pixels, luma, count);
}
