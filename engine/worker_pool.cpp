#include "engine/worker_pool.h"

#include <system_error>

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
  {
    const std::lock_guard<std::mutex> lock(state_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::run(int count, TaskFunction function, void* context) {
  const std::lock_guard<std::mutex> turn(turn_);
  {
    const std::lock_guard<std::mutex> lock(state_);
    function_ = function;
    context_ = context;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    busy_ = static_cast<int>(workers_.size());
    ++batch_;
  }
  wake_.notify_all();
  takeTasks(0);
  std::unique_lock<std::mutex> lock(state_);
  done_.wait(lock, [this] { return busy_ == 0; });
}

void WorkerPool::work(int thread) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(state_);
      wake_.wait(lock, [&] { return stopping_ || batch_ != seen; });
      if (stopping_) return;
      seen = batch_;
    }
    takeTasks(thread);
    const std::lock_guard<std::mutex> lock(state_);
    if (--busy_ == 0) done_.notify_one();
  }
}

void WorkerPool::takeTasks(int thread) {
  for (int index = next_.fetch_add(1, std::memory_order_relaxed); index < count_;
       index = next_.fetch_add(1, std::memory_order_relaxed)) {
    function_(context_, index, thread);
  }
}
