#include "editor/instance/host_procedures.h"

#include "editor/instance/instance_threads.h"
#include "editor/instance/lifecycle.h"
#include "engine/frame_procedure.h"

namespace {

DenoiserInstance& instanceOf(const FilterActivation* activation) {
  return *static_cast<DenoiserInstance*>(activation->instance);
}

}  // namespace

int TAVIK_CDECL denoiseInit(FilterActivation* activation, const HostFunctions*) {
  initInstance(instanceOf(activation));
  return 0;
}

int TAVIK_CDECL denoiseStart(FilterActivation* activation, const HostFunctions*) {
  const FrameDescription& destination = *activation->destination;
  return startInstance(instanceOf(activation), destination.width, destination.height,
                       destination.pitch);
}

int TAVIK_CDECL denoiseRun(const FilterActivation* activation, const HostFunctions*) {
  DenoiserInstance& instance = instanceOf(activation);
  // Not started, or the start was refused.
  if (instance.buffers.historyFrame == nullptr) return 1;
  const FrameDescription& source = *activation->source;
  processFrame(instance.settings, instance.buffers,
               {source.firstRow, source.width, source.height, source.pitch},
               activation->destination->firstRow, activeKernels(), false,
               instanceThreads(instance));
  return 0;
}

int TAVIK_CDECL denoiseEnd(FilterActivation* activation, const HostFunctions*) {
  endInstance(instanceOf(activation));
  return 0;
}

void TAVIK_CDECL denoiseCopy(FilterActivation* original, const HostFunctions*, void* copy) {
  copyInstance(instanceOf(original), copy);
}
