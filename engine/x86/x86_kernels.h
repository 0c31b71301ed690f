// The x86 kernel sets, one file each, built for its instruction set. Each is
// offered only on processors that have it: null elsewhere.
#pragma once

#include "engine/kernels.h"

const EngineKernels* sse2Kernels();
const EngineKernels* avx2Kernels();
// x86-64 only (TAVIK_AVX512_KERNELS).
const EngineKernels* avx512Kernels();
