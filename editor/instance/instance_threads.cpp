#include "editor/instance/instance_threads.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

// A run's rings on the pool they were made for, which they keep alive.
struct RunThreads {
  RunThreads(std::shared_ptr<WorkerPool> sharedPool, std::int32_t width, std::int32_t height,
             std::int32_t pitch)
      : pool(std::move(sharedPool)), threads(*pool, width, height, pitch) {}
  std::shared_ptr<WorkerPool> pool;
  FrameThreads threads;
};

// What a started instance keeps outside the host's record: the geometry it
// was started for, which every frame must have, and its threads.
struct InstanceRun {
  RunGeometry geometry;
  std::unique_ptr<RunThreads> threads;  // null: the caller's thread alone
};

using RunTable = std::map<const DenoiserInstance*, InstanceRun>;

struct ModuleThreads {
  std::mutex lock;  // instances may start, run and end on different host threads
  RunTable runs;
};

// Never destroyed: its destructor would run at the module's unload. Not from
// the heap either, which a module loaded again would take from anew.
ModuleThreads& moduleThreads() {
  alignas(ModuleThreads) static unsigned char storage[sizeof(ModuleThreads)];
  static ModuleThreads* const threads = new (storage) ModuleThreads;
  return *threads;
}

// The run of `instance` out of the table. Runs are let go outside the table's
// lock: with the last, the pool joins its threads.
std::unique_ptr<RunThreads> takeRun(ModuleThreads& module, const DenoiserInstance& instance) {
  const auto run = module.runs.find(&instance);
  if (run == module.runs.end()) return nullptr;
  std::unique_ptr<RunThreads> taken = std::move(run->second.threads);
  module.runs.erase(run);
  return taken;
}

bool operator==(const RunGeometry& a, const RunGeometry& b) {
  return a.width == b.width && a.height == b.height && a.pitch == b.pitch;
}

}  // namespace

bool startInstanceThreads(const DenoiserInstance& instance, const RunGeometry& geometry) {
  ModuleThreads& module = moduleThreads();
  std::unique_ptr<RunThreads> earlier, threads;  // let go outside the lock
  try {
    const std::lock_guard<std::mutex> guard(module.lock);
    earlier = takeRun(module, instance);  // a start without an end
    InstanceRun& run = module.runs[&instance];
    run.geometry = geometry;
    std::shared_ptr<WorkerPool> pool = sharedWorkerPool(mostInstanceThreads);
    if (pool->threads() == 1) return true;
    threads = std::make_unique<RunThreads>(std::move(pool), geometry.width, geometry.height,
                                           geometry.pitch);
    if (threads->threads.allocated()) run.threads = std::move(threads);
  } catch (const std::exception&) {
    // Out of memory for the threads: the run works on the caller's thread,
    // and no exception reaches the host. Without its entry it cannot run.
  }
  const std::lock_guard<std::mutex> guard(module.lock);
  return module.runs.count(&instance) != 0;
}

void endInstanceThreads(const DenoiserInstance& instance) {
  ModuleThreads& module = moduleThreads();
  std::unique_ptr<RunThreads> ended;
  {
    const std::lock_guard<std::mutex> guard(module.lock);
    ended = takeRun(module, instance);
  }
}

bool instanceRunFor(const DenoiserInstance& instance, const RunGeometry& geometry,
                    const FrameThreads*& threads) {
  ModuleThreads& module = moduleThreads();
  const std::lock_guard<std::mutex> guard(module.lock);
  const auto run = module.runs.find(&instance);
  if (run == module.runs.end() || !(run->second.geometry == geometry)) return false;
  threads = run->second.threads ? &run->second.threads->threads : nullptr;
  return true;
}
