// The record's life: defaults, a run's buffers, their release, and the copies
// the host makes of an instance.
#pragma once

#include <cstdint>

#include "editor/instance/denoiser_instance.h"

// Default settings; every buffer field null, so an end before any start frees nothing.
void initInstance(DenoiserInstance& instance);

// Allocates the buffers for frames of this geometry, clears the history to
// black and gives the run its threads and keeps its geometry, which every
// frame must have (instance_threads.h). Returns 0, or 1 when a size cannot be
// represented or memory runs out, in which case every buffer field is null.
int startInstance(DenoiserInstance& instance, std::int32_t width, std::int32_t height,
                  std::int32_t pitch);

// Releases every buffer and nulls its field, and lets the run's threads go; a
// second end changes nothing.
void endInstance(DenoiserInstance& instance);

// Writes every byte of `copy` (which may hold anything): the settings of
// `original`, every buffer field null and lumaStride 0, so the copy owns
// nothing of the original's and counts as never started.
void copyInstance(const DenoiserInstance& original, void* copy);
