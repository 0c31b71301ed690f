// The AVX-512 kernel set: the kernel templates built with Avx512 vectors. Only
// this file of the set gets the instruction-set flags; the processor check is
// in processor_features.cpp, built without them.
#include "engine/x86/simd_avx512.h"
// The kernel templates after the vectors they are built from.
#include "engine/simd/kernel_set.h"
#include "engine/x86/processor_features.h"
#include "engine/x86/x86_kernels.h"

namespace {

const EngineKernels kernels = kernelSet<Avx512>("avx512");

}  // namespace

const EngineKernels* avx512Kernels() { return processorRunsAvx512() ? &kernels : nullptr; }
