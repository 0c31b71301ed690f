#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/kernels.h"

#ifdef TAVIK_X86_KERNELS
#include "engine/x86/x86_kernels.h"
#endif

namespace {

const EngineKernels scalarKernels{"scalar",          lumaRowScalar,       temporalBlocksScalar,
                                  temporalRowScalar, spatialBlocksScalar, spatialRowScalar,
                                  exponentialsScalar};

const EngineKernels* chooseKernels() {
  const char* forced = std::getenv("TAVIK_KERNELS");
  if (forced && std::strcmp(forced, "scalar") == 0) return &scalarKernels;
  if (forced && std::strcmp(forced, "sse2") == 0 && kernelsFor(KernelSet::sse2))
    return kernelsFor(KernelSet::sse2);
  for (KernelSet set : {KernelSet::avx2, KernelSet::sse2}) {
    if (const EngineKernels* kernels = kernelsFor(set)) return kernels;
  }
  return &scalarKernels;
}

}  // namespace

const EngineKernels* kernelsFor(KernelSet set) {
  switch (set) {
    case KernelSet::scalar:
      return &scalarKernels;
#ifdef TAVIK_X86_KERNELS
    case KernelSet::sse2:
      return sse2Kernels();
    case KernelSet::avx2:
      return avx2Kernels();
#else
    case KernelSet::sse2:
    case KernelSet::avx2:
      return nullptr;
#endif
  }
  return nullptr;
}

const EngineKernels& activeKernels() {
  static const EngineKernels* const chosen = chooseKernels();
  return *chosen;
}
