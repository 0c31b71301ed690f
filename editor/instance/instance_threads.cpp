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

using RunTable = std::map<const DenoiserInstance*, std::unique_ptr<RunThreads>>;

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
  std::unique_ptr<RunThreads> taken = std::move(run->second);
  module.runs.erase(run);
  return taken;
}

}  // namespace

void startInstanceThreads(const DenoiserInstance& instance, std::int32_t width, std::int32_t height,
                          std::int32_t pitch) {
  ModuleThreads& module = moduleThreads();
  std::unique_ptr<RunThreads> earlier, run;
  try {
    const std::lock_guard<std::mutex> guard(module.lock);
    earlier = takeRun(module, instance);  // a start without an end
    std::shared_ptr<WorkerPool> pool = sharedWorkerPool(mostInstanceThreads);
    if (pool->threads() == 1) return;
    run = std::make_unique<RunThreads>(std::move(pool), width, height, pitch);
    if (run->threads.allocated()) module.runs.emplace(&instance, std::move(run));
  } catch (const std::exception&) {
    // Out of memory for them: the run works on the caller's thread, and no
    // exception reaches the host.
  }
}

void endInstanceThreads(const DenoiserInstance& instance) {
  ModuleThreads& module = moduleThreads();
  std::unique_ptr<RunThreads> ended;
  {
    const std::lock_guard<std::mutex> guard(module.lock);
    ended = takeRun(module, instance);
  }
}

const FrameThreads* instanceThreads(const DenoiserInstance& instance) {
  ModuleThreads& module = moduleThreads();
  const std::lock_guard<std::mutex> guard(module.lock);
  const auto run = module.runs.find(&instance);
  return run != module.runs.end() ? &run->second->threads : nullptr;
}
