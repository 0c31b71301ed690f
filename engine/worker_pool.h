// Threads that share the work of one frame: started once, woken for each
// batch of tasks, and the caller works on the batch beside them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// More threads than this would each get bands of a few rows, and cost more
// in the rows they read of their neighbours' than they save.
constexpr int mostFrameThreads = 64;

// The processors this process may run on, at least 1.
int processorsAvailable();

// The number TAVIK_THREADS in the environment sets, or 0 when it is unset,
// empty or refused (threadChoiceError()).
int threadsFromEnvironment();
// Why TAVIK_THREADS cannot be used, as one line; empty when it can or the
// variable is unset or empty. Front ends that can refuse to run check this.
std::string threadChoiceError();

class WorkerPool;

// The process's pool, which all its holders share (a host's several filter
// instances), started with the first: TAVIK_THREADS threads, or one for each
// processor the process may use, at most `mostThreads`. It stops when its
// last holder lets go, and never at the process's exit or a library's unload,
// where joining threads would wait on hosts' threads or the loader's lock.
std::shared_ptr<WorkerPool> sharedWorkerPool(int mostThreads);

class WorkerPool {
 public:
  // The caller and up to threads - 1 workers; a worker that cannot be started
  // leaves the pool smaller, never failed.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  static constexpr int mostTasks = 0xFFFF;

  // The caller included.
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls task(index, thread) for each index below `count` (at most
  // mostTasks), on the caller
  // (thread 0) and the workers (threads 1 and up), and returns when all are
  // done. Batches from several callers take turns.
  template <class Task>
  void forEach(int count, Task& task) {
    run(
        count,
        [](void* context, int index, int thread) { (*static_cast<Task*>(context))(index, thread); },
        &task);
  }

 private:
  using TaskFunction = void (*)(void* context, int index, int thread);
  void run(int count, TaskFunction function, void* context);
  void work(int thread);
  bool awaitBatch(std::uint64_t seen);
  void takeTasks(std::uint64_t batch, int thread);
  void awaitTasks(int count);

  // Batches come about a millisecond apart, less than the system takes to
  // wake a sleeping thread here: threads spin a while before they sleep.
  struct Signals;  // one batch at a time, sleeps and wake-ups; the system's own on Windows
  std::unique_ptr<Signals> signals_;
  std::atomic<int> sleepers_{0};
  std::atomic<bool> callerAsleep_{false};
  std::atomic<bool> stopping_{false};
  // The batch's number (bits 32-63), its count of tasks (16-31) and the next
  // task to take (0-15), in one word: a worker that comes late to a batch,
  // even after the next has begun, takes nothing of either. The caller waits
  // for the tasks to be done, not for every worker to look.
  std::atomic<std::uint64_t> tasks_{0};
  std::atomic<int> finished_{0};
  TaskFunction function_ = nullptr;
  void* context_ = nullptr;
  std::vector<std::thread> workers_;
};
