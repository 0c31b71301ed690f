#include "editor/instance/lifecycle.h"

#include <cstring>

#include "editor/instance/instance_threads.h"

void initInstance(DenoiserInstance& instance) {
  clearWorkingBuffers(instance.buffers);
  instance.settings = defaultFilterSettings;
}

int startInstance(DenoiserInstance& instance, std::int32_t width, std::int32_t height,
                  std::int32_t pitch) {
  endInstance(instance);  // a start without an end must not leak the earlier run
  if (!allocateWorkingBuffers(instance.buffers, width, height, pitch)) return 1;
  if (!startInstanceThreads(instance, {width, height, pitch})) {
    releaseWorkingBuffers(instance.buffers);
    return 1;
  }
  return 0;
}

void copyInstance(const DenoiserInstance& original, void* copy) {
  std::memset(copy, 0, sizeof(DenoiserInstance));  // padding too: the block holds whatever it held
  // Field by field: a whole-record assignment may copy the original's padding.
  FilterSettings& settings = static_cast<DenoiserInstance*>(copy)->settings;
  settings.spatialIntensity = original.settings.spatialIntensity;
  settings.temporalThreshold = original.settings.temporalThreshold;
  settings.temporalEnabled = original.settings.temporalEnabled;
  settings.spatialEnabled = original.settings.spatialEnabled;
}

void endInstance(DenoiserInstance& instance) {
  endInstanceThreads(instance);
  releaseWorkingBuffers(instance.buffers);
}
