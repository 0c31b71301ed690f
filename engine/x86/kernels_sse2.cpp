// The SSE2 kernel set: the kernel templates built with Sse2 vectors. Only
// this file of the set gets the instruction-set flags.
#include "engine/x86/simd_sse2.h"
// The kernel templates after the vectors they are built from.
#include "engine/simd/kernel_set.h"
#include "engine/x86/x86_kernels.h"

namespace {

const EngineKernels kernels = kernelSet<Sse2>("sse2");

}  // namespace

const EngineKernels* sse2Kernels() { return __builtin_cpu_supports("sse2") ? &kernels : nullptr; }
