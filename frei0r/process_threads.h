// The threads every instance of the plug-in in a process shares: a host with
// several instances (MLT's render threads, several tracks) runs their frames
// on one pool, one frame after another, instead of a pool for each.
#pragma once

#include <memory>

#include "engine/worker_pool.h"

// The process's pool, started with its first holder: TAVIK_THREADS threads,
// or one for each processor the process may use. It stops when its last
// holder lets go, and never at the process's exit, whose destructors would
// otherwise join threads that hosts may still have at work.
std::shared_ptr<WorkerPool> processThreads();
