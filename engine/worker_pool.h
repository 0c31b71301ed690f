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

class WorkerPool {
 public:
  // The caller and up to threads - 1 workers; a worker that cannot be started
  // leaves the pool smaller, never failed.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The caller included.
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls task(index, thread) for each index below `count`, on the caller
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
  void takeTasks(int thread);

  struct Signals;  // locks and wake-ups, the system's own on Windows
  std::unique_ptr<Signals> signals_;
  std::uint64_t batch_ = 0;
  int busy_ = 0;  // workers still on the current batch
  bool stopping_ = false;
  TaskFunction function_ = nullptr;
  void* context_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  std::vector<std::thread> workers_;
};
