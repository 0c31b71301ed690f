/*
 * Picks the row kernels for this process. One table pairs the name of a set with a check of the
 * processor, and the list of usable sets, the lookup by name and the error texts all read it.
 * activeKernels() takes the set the environment names if it is usable, else the last of the list,
 * and keeps it; the error functions only report and do not change that choice.
 */
#include <cstdlib>

#include "engine/kernels.h"

#ifdef TAVIK_X86_KERNELS
#include "engine/x86/x86_kernels.h"
#endif

namespace {

const EngineKernels scalarKernels{"scalar",           lumaRowScalar,       temporalBlocksScalar,
                                  temporalRowScalar,  spatialBlocksScalar, spatialRowScalar,
                                  exponentialsScalar, historyRowsScalar};

const EngineKernels* scalarHere() { return &scalarKernels; }

// Every set this build knows, slowest first. Each check gives the set, or null
// when this processor lacks its instructions. A new set is one row here.
struct KernelSetRow {
  const char* name;
  const EngineKernels* (*here)();
};

const KernelSetRow kernelSetTable[] = {
    {"scalar", scalarHere},
#ifdef TAVIK_X86_KERNELS
    {"sse2", sse2Kernels},
    {"avx2", avx2Kernels},
#endif
#ifdef TAVIK_AVX512_KERNELS
    {"avx512", avx512Kernels},
#endif
};

// Table order is kept, so the last entry is the fastest. The scalar check never gives null, so the
// list is never empty and back() on it is valid.
std::vector<const EngineKernels*> findSetsHere() {
  std::vector<const EngineKernels*> sets;
  for (const KernelSetRow& row : kernelSetTable) {
    if (const EngineKernels* kernels = row.here()) sets.push_back(kernels);
  }
  return sets;
}

std::string tableNames() {
  std::string names;
  for (const KernelSetRow& row : kernelSetTable)
    names += (names.empty() ? "" : ", ") + std::string(row.name);
  return names;
}

// An empty value counts as unset, as a cleared variable would.
const char* forcedName() {
  const char* name = std::getenv("TAVIK_KERNELS");
  return name != nullptr && *name != '\0' ? name : nullptr;
}

const EngineKernels* chooseKernels() {
  const char* forced = forcedName();
  if (forced != nullptr) {
    if (const EngineKernels* kernels = kernelSetNamed(forced)) return kernels;
  }
  return kernelSetsHere().back();
}

}  // namespace

const std::vector<const EngineKernels*>& kernelSetsHere() {
  static const std::vector<const EngineKernels*> sets = findSetsHere();
  return sets;
}

const EngineKernels* kernelSetNamed(const std::string& name) {
  for (const KernelSetRow& row : kernelSetTable) {
    if (name == row.name) return row.here();
  }
  return nullptr;
}

std::string kernelSetAbsence(const std::string& name) {
  if (kernelSetNamed(name) != nullptr) return {};
  // kernelSetNamed() gives null both for an unknown name and for a set this processor cannot run;
  // finding the name in the table tells the two apart.
  for (const KernelSetRow& row : kernelSetTable) {
    if (row.name == name) return "this processor lacks the " + name + " kernels";
  }
  return "no such kernel set (there are " + tableNames() + ")";
}

std::string kernelChoiceError() {
  const char* forced = forcedName();
  if (forced == nullptr) return {};
  const std::string absence = kernelSetAbsence(forced);
  return absence.empty() ? absence : "TAVIK_KERNELS=" + std::string(forced) + ": " + absence;
}

const EngineKernels& activeKernels() {
  // Initialised once, even when several threads arrive together. A later change of the variable
  // shows in kernelChoiceError(), which reads it afresh, but not here.
  static const EngineKernels* const chosen = chooseKernels();
  return *chosen;
}
