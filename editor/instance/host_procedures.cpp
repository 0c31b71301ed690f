/*
 * Adapts the host's calls to the instance functions and the frame engine. Init sets defaults,
 * start allocates buffers and threads for one frame geometry, run filters a frame with them, and
 * end releases them. Run depends on a successful start and reports 1 otherwise.
 */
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
  // The run is sized by the destination frame; denoiseRun later insists that the source has the
  // same width, height and pitch.
  const FrameDescription& destination = *activation->destination;
  return startInstance(instanceOf(activation), destination.width, destination.height,
                       destination.pitch);
}

int TAVIK_CDECL denoiseRun(const FilterActivation* activation, const HostFunctions*) {
  DenoiserInstance& instance = instanceOf(activation);
  const FrameDescription& source = *activation->source;
  const FrameDescription& destination = *activation->destination;
  // Filled in by instanceRunFor; still null afterwards when the run works on the caller's thread
  // alone.
  const FrameThreads* threads = nullptr;
  // Not started, the start refused, or frames other than those it was
  // started for (the destination is written with the source's geometry).
  if (instance.buffers.historyFrame == nullptr || destination.width != source.width ||
      destination.height != source.height || destination.pitch != source.pitch ||
      !instanceRunFor(instance, {source.width, source.height, source.pitch}, threads)) {
    // Refused before processFrame, so neither the destination nor the history has been touched.
    return 1;
  }
  processFrame(instance.settings, instance.buffers,
               {source.firstRow, source.width, source.height, source.pitch}, destination.firstRow,
               activeKernels(), false, threads);
  return 0;
}

// Harmless after a refused start, whose buffer fields are already null.
int TAVIK_CDECL denoiseEnd(FilterActivation* activation, const HostFunctions*) {
  endInstance(instanceOf(activation));
  return 0;
}

// `copy` stays an untyped pointer because it holds no valid record until copyInstance has written
// it.
void TAVIK_CDECL denoiseCopy(FilterActivation* original, const HostFunctions*, void* copy) {
  copyInstance(instanceOf(original), copy);
}
