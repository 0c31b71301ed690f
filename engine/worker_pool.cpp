#include "engine/worker_pool.h"

#include <cstdlib>
#include <memory>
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
  Lock state{};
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
  {
    const Held held(signals_->state);
    stopping_ = true;
  }
  wakeAll(signals_->wake);
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::run(int count, TaskFunction function, void* context) {
  const Held turn(signals_->turn);
  {
    const Held held(signals_->state);
    function_ = function;
    context_ = context;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    busy_ = static_cast<int>(workers_.size());
    ++batch_;
  }
  wakeAll(signals_->wake);
  takeTasks(0);
  Held held(signals_->state);
  held.wait(signals_->done, [this] { return busy_ == 0; });
}

void WorkerPool::work(int thread) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      Held held(signals_->state);
      held.wait(signals_->wake, [&] { return stopping_ || batch_ != seen; });
      if (stopping_) return;
      seen = batch_;
    }
    takeTasks(thread);
    const Held held(signals_->state);
    if (--busy_ == 0) wakeOne(signals_->done);
  }
}

void WorkerPool::takeTasks(int thread) {
  for (int index = next_.fetch_add(1, std::memory_order_relaxed); index < count_;
       index = next_.fetch_add(1, std::memory_order_relaxed)) {
    function_(context_, index, thread);
  }
}
