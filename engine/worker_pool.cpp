#include "engine/worker_pool.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sched.h>
#endif

namespace {

// About 50 microseconds of spinning at most, on the processors here.
constexpr int spinLimit = 2000;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

const char* threadsAsked() {
  const char* text = std::getenv("TAVIK_THREADS");
  return text != nullptr && *text != '\0' ? text : nullptr;
}

// Digits only, 1 to mostFrameThreads; else 0.
int parsedThreads(const char* text) {
  int value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
    if (value > mostFrameThreads) return 0;
  }
  return value;
}

}  // namespace

int processorsAvailable() {
#ifdef _WIN32
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#else
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  const unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? static_cast<int>(reported) : 1;
}

int threadsFromEnvironment() {
  const char* text = threadsAsked();
  return text != nullptr ? parsedThreads(text) : 0;
}

std::string threadChoiceError() {
  const char* text = threadsAsked();
  if (text == nullptr || parsedThreads(text) != 0) return {};
  return "TAVIK_THREADS=" + std::string(text) + ": expected a number of threads from 1 to " +
         std::to_string(mostFrameThreads);
}

WorkerPool::WorkerPool(int threads) {
  workers_.reserve(threads > 1 ? static_cast<std::size_t>(threads - 1) : 0);
  for (int thread = 1; thread < threads; ++thread) {
    try {
      workers_.emplace_back(&WorkerPool::work, this, thread);
    } catch (const std::system_error&) {
      break;  // the system has no more threads for us: work with those started
    }
  }
}

WorkerPool::~WorkerPool() {
  stopping_ = true;
  { const std::lock_guard<std::mutex> lock(sleep_); }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

namespace {

std::uint64_t batchOf(std::uint64_t tasks) { return tasks >> 32; }
int countOf(std::uint64_t tasks) { return static_cast<int>((tasks >> 16) & 0xFFFF); }
int nextOf(std::uint64_t tasks) { return static_cast<int>(tasks & 0xFFFF); }

}  // namespace

void WorkerPool::run(int count, TaskFunction function, void* context) {
  const std::lock_guard<std::mutex> turn(turn_);
  function_ = function;
  context_ = context;
  finished_.store(0, std::memory_order_relaxed);
  const std::uint64_t batch = batchOf(tasks_.load(std::memory_order_relaxed)) + 1;
  tasks_.store(batch << 32 | static_cast<std::uint64_t>(count) << 16);  // publishes the batch
  if (sleepers_.load() > 0) {
    // A worker between its last look at the batch and its sleep holds the lock.
    { const std::lock_guard<std::mutex> lock(sleep_); }
    wake_.notify_all();
  }
  takeTasks(batch, 0);
  awaitTasks(count);
}

void WorkerPool::work(int thread) {
  std::uint64_t seen = 0;
  while (awaitBatch(seen)) {
    seen = batchOf(tasks_.load(std::memory_order_acquire));
    takeTasks(seen, thread);
  }
}

// False when the pool stops.
bool WorkerPool::awaitBatch(std::uint64_t seen) {
  for (int spin = 0;; ++spin) {
    if (stopping_) return false;
    if (batchOf(tasks_.load(std::memory_order_acquire)) != seen) return true;
    if (spin < spinLimit) {
      pause();
      continue;
    }
    std::unique_lock<std::mutex> lock(sleep_);
    ++sleepers_;
    wake_.wait(lock, [&] { return stopping_ || batchOf(tasks_.load()) != seen; });
    --sleepers_;
  }
}

// Takes tasks of that batch while it has some left.
void WorkerPool::takeTasks(std::uint64_t batch, int thread) {
  std::uint64_t tasks = tasks_.load(std::memory_order_acquire);
  while (batchOf(tasks) == batch && nextOf(tasks) < countOf(tasks)) {
    if (!tasks_.compare_exchange_weak(tasks, tasks + 1, std::memory_order_acquire)) continue;
    const int count = countOf(tasks);
    function_(context_, nextOf(tasks), thread);
    if (finished_.fetch_add(1) + 1 == count && callerAsleep_.load()) {
      { const std::lock_guard<std::mutex> lock(sleep_); }
      done_.notify_one();
    }
    tasks = tasks_.load(std::memory_order_acquire);
  }
}

void WorkerPool::awaitTasks(int count) {
  for (int spin = 0; finished_.load(std::memory_order_acquire) != count; ++spin) {
    if (spin < spinLimit) {
      pause();
      continue;
    }
    std::unique_lock<std::mutex> lock(sleep_);
    callerAsleep_ = true;
    done_.wait(lock, [&] { return finished_.load() == count; });
    callerAsleep_ = false;
  }
}
