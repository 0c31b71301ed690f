// The threads the started instances share each frame among. The host's record
// has a fixed size and the host copies it, so neither the threads nor a run's
// rings for them can live in it: they are kept here, by the record's address,
// from its start to its end. One pool serves every running instance of the
// module; it is made with the first start and let go with the last end, in
// the host's calls, never at the module's unload, where joining threads would
// wait on the loader lock for ever.
#pragma once

#include <cstdint>

#include "editor/instance/denoiser_instance.h"
#include "engine/frame_threads.h"

// A 32-bit host keeps its address space for the frames of its own and of the
// other filters: each thread but the caller reserves a stack (the host
// program's size, 1 or 2 MB) and holds rings (0.46 MB for each running 4K
// instance), up to 40 MB at this many. More threads would give bands of a
// 1080p frame under 68 rows, nearly a tenth of which is the rows worked out
// again past each end.
constexpr int mostInstanceThreads = sizeof(void*) < 8 ? 16 : mostFrameThreads;

// The frames of a run, as the start was given them.
struct RunGeometry {
  std::int32_t width, height, pitch;
};

// Keeps the geometry of the instance's run, and gives the run rings for
// frames of it on the process's pool (sharedWorkerPool: TAVIK_THREADS, or one
// thread for each processor when it is unset or refused, which the module has
// no way to say; at most mostInstanceThreads). With one thread, or rings that
// cannot be had, it gets none and works on the caller's thread alone. False
// when not even the geometry can be kept: the run cannot start.
bool startInstanceThreads(const DenoiserInstance& instance, const RunGeometry& geometry);
// Lets the run's rings go, and the pool with the last run.
void endInstanceThreads(const DenoiserInstance& instance);
// True, with the run's threads (null: the caller's thread alone), when the
// instance was started for frames of this geometry; false when it was not
// started, or for other frames, whose rows would lie past its buffers.
bool instanceRunFor(const DenoiserInstance& instance, const RunGeometry& geometry,
                    const FrameThreads*& threads);
