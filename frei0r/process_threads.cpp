#include "frei0r/process_threads.h"

#include <algorithm>
#include <mutex>

namespace {

// Plain data and a mutex with nothing to do at exit: no destructor of ours
// runs when the process ends or the library is unloaded.
std::mutex sharing;
WorkerPool* pool = nullptr;
int holders = 0;

int threadsWanted() {
  const int asked = threadsFromEnvironment();
  return std::min(asked > 0 ? asked : processorsAvailable(), mostFrameThreads);
}

void letGo(WorkerPool* held) {
  const std::lock_guard<std::mutex> lock(sharing);
  if (--holders > 0) return;
  // Joined under the lock, so that a pool started meanwhile never runs beside it.
  delete held;
  pool = nullptr;
}

}  // namespace

std::shared_ptr<WorkerPool> processThreads() {
  WorkerPool* held = nullptr;
  {
    const std::lock_guard<std::mutex> lock(sharing);
    if (holders == 0) pool = new WorkerPool(threadsWanted());
    ++holders;
    held = pool;
  }
  // Should the holder's record fail to be had, shared_ptr lets go at once.
  return {held, letGo};
}
