#include "engine/worker_pool.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>

#ifdef _WIN32
// mingw-w64's C++ headers define NOMINMAX already.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sched.h>

#include <condition_variable>
#include <mutex>
#endif

namespace {

// About 50 microseconds of spinning at most, on the processors here.
constexpr int spinLimit = 2000;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// TAVIK_THREADS, empty when unset. On Windows the process's own environment:
// a module's C runtime reads a copy of it taken when that runtime started,
// which a host's later SetEnvironmentVariable does not reach.
std::string threadsAsked() {
#ifdef _WIN32
  const char* name = "TAVIK_THREADS";
  std::string text(GetEnvironmentVariableA(name, nullptr, 0), '\0');
  if (text.empty()) return text;
  const DWORD length = GetEnvironmentVariableA(name, &text[0], static_cast<DWORD>(text.size()));
  text.resize(length < text.size() ? length : 0);  // a longer value set meanwhile: unset
  return text;
#else
  const char* text = std::getenv("TAVIK_THREADS");
  return text != nullptr ? text : "";
#endif
}

// Digits only, 1 to mostFrameThreads; else 0.
int parsedThreads(const std::string& text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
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

int threadsFromEnvironment() { return parsedThreads(threadsAsked()); }

std::string threadChoiceError() {
  const std::string text = threadsAsked();
  if (text.empty() || parsedThreads(text) != 0) return {};
  return "TAVIK_THREADS=" + text + ": expected a number of threads from 1 to " +
         std::to_string(mostFrameThreads);
}

namespace {

#ifdef _WIN32
// The system's own locks and condition variables: winpthread's wait on
// events and semaphores, and under Wine every such wait and wake goes through
// its server, about 2 ms a batch on 15 threads against 0.1 to 0.2 with these.
using Lock = SRWLOCK;
using Signal = CONDITION_VARIABLE;

class Held {
 public:
  explicit Held(Lock& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~Held() { ReleaseSRWLockExclusive(&lock_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  template <class Until>
  void wait(Signal& signal, Until until) {
    while (!until()) SleepConditionVariableSRW(&signal, &lock_, INFINITE, 0);
  }

 private:
  Lock& lock_;
};

void wakeAll(Signal& signal) { WakeAllConditionVariable(&signal); }
void wakeOne(Signal& signal) { WakeConditionVariable(&signal); }
#else
using Lock = std::mutex;
using Signal = std::condition_variable;

class Held {
 public:
  explicit Held(Lock& lock) : lock_(lock) {}

  template <class Until>
  void wait(Signal& signal, Until until) {
    signal.wait(lock_, until);
  }

 private:
  std::unique_lock<Lock> lock_;
};

void wakeAll(Signal& signal) { signal.notify_all(); }
void wakeOne(Signal& signal) { signal.notify_one(); }
#endif

}  // namespace

// Zeroed, the system's are ready for use.
struct WorkerPool::Signals {
  Lock turn{};  // one batch at a time
  Lock sleep{};
  Signal wake{}, done{};
};

WorkerPool::WorkerPool(int threads) : signals_(std::make_unique<Signals>()) {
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
  { const Held held(signals_->sleep); }
  wakeAll(signals_->wake);
  for (std::thread& worker : workers_) worker.join();
}

namespace {

std::uint64_t batchOf(std::uint64_t tasks) { return tasks >> 32; }
int countOf(std::uint64_t tasks) { return static_cast<int>((tasks >> 16) & 0xFFFF); }
int nextOf(std::uint64_t tasks) { return static_cast<int>(tasks & 0xFFFF); }

}  // namespace

void WorkerPool::run(int count, TaskFunction function, void* context) {
  const Held turn(signals_->turn);
  function_ = function;
  context_ = context;
  finished_.store(0, std::memory_order_relaxed);
  const std::uint64_t batch = batchOf(tasks_.load(std::memory_order_relaxed)) + 1;
  tasks_.store(batch << 32 | static_cast<std::uint64_t>(count) << 16);  // publishes the batch
  if (sleepers_.load() > 0) {
    // A worker between its last look at the batch and its sleep holds the lock.
    { const Held held(signals_->sleep); }
    wakeAll(signals_->wake);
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
    Held held(signals_->sleep);
    ++sleepers_;
    held.wait(signals_->wake, [&] { return stopping_ || batchOf(tasks_.load()) != seen; });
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
      { const Held held(signals_->sleep); }
      wakeOne(signals_->done);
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
    Held held(signals_->sleep);
    callerAsleep_ = true;
    held.wait(signals_->done, [&] { return finished_.load() == count; });
    callerAsleep_ = false;
  }
}

namespace {

// Never destroyed, nor taken from the heap, which a library loaded again
// would take anew: nothing of it runs at exit or unload.
struct SharedPool {
  Lock lock{};
  WorkerPool* pool = nullptr;
  int holders = 0;
};

SharedPool& sharedPool() {
  alignas(SharedPool) static unsigned char storage[sizeof(SharedPool)];
  static SharedPool* const shared = new (storage) SharedPool;
  return *shared;
}

void letGo(WorkerPool* held) {
  SharedPool& shared = sharedPool();
  const Held lock(shared.lock);
  if (--shared.holders > 0) return;
  // Joined under the lock, so that a pool started meanwhile never runs beside it.
  delete held;
  shared.pool = nullptr;
}

}  // namespace

std::shared_ptr<WorkerPool> sharedWorkerPool(int mostThreads) {
  SharedPool& shared = sharedPool();
  WorkerPool* held = nullptr;
  {
    const Held lock(shared.lock);
    if (shared.holders == 0) {
      const int asked = threadsFromEnvironment();
      shared.pool =
          new WorkerPool(std::min(asked > 0 ? asked : processorsAvailable(), mostThreads));
    }
    ++shared.holders;
    held = shared.pool;
  }
  // Should the holder's record fail to be had, shared_ptr lets go at once.
  return {held, letGo};
}
