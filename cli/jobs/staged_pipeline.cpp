#include "cli/jobs/staged_pipeline.h"

#include <exception>
#include <mutex>
#include <thread>

namespace {

// The first exception of several threads; later ones follow from it (the
// stop), so they are dropped.
class FirstFailure {
 public:
  template <class Work>
  void capture(const Work& work, const std::function<void()>& stop) noexcept {
    try {
      work();
    } catch (...) {
      keep(std::current_exception(), stop);
    }
  }

  void keep(std::exception_ptr failure, const std::function<void()>& stop) noexcept {
    {
      const std::lock_guard<std::mutex> lock(guard_);
      if (first_) return;
      first_ = std::move(failure);
    }
    stop();
  }

  void rethrow() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::mutex guard_;
  std::exception_ptr first_;
};

}  // namespace

void runTogether(const std::vector<std::function<void()>>& tasks,
                 const std::function<void()>& stop) {
  FirstFailure failure;
  std::vector<std::thread> threads;
  threads.reserve(tasks.size());
  try {
    for (const std::function<void()>& task : tasks) {
      threads.emplace_back([&failure, &task, &stop] { failure.capture(task, stop); });
    }
  } catch (...) {
    failure.keep(std::current_exception(), stop);  // no thread to be had: those started end
  }
  for (std::thread& thread : threads) thread.join();
  failure.rethrow();
}
