// A first-in first-out hand-over between threads with room for a fixed number
// of items. Closing ends it after what it holds; cancelling ends it at once
// and wakes every thread that waits on it, so that no side can hang.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  // Waits for room; false once cancelled or closed, and the item is dropped.
  bool push(T item) {
    std::unique_lock<std::mutex> lock(guard_);
    roomLeft_.wait(lock, [this] { return ended() || items_.size() < capacity_; });
    if (ended()) return false;
    items_.push_back(std::move(item));
    itemWaiting_.notify_one();
    return true;
  }

  // Waits for an item; nothing once cancelled, or once closed and empty.
  std::optional<T> pop() {
    std::unique_lock<std::mutex> lock(guard_);
    itemWaiting_.wait(lock, [this] { return cancelled_ || closed_ || !items_.empty(); });
    if (cancelled_ || items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    roomLeft_.notify_one();
    return item;
  }

  void close() { end(closed_); }
  void cancel() { end(cancelled_); }

 private:
  bool ended() const { return cancelled_ || closed_; }

  void end(bool& flag) {
    const std::lock_guard<std::mutex> lock(guard_);
    flag = true;
    itemWaiting_.notify_all();
    roomLeft_.notify_all();
  }

  const std::size_t capacity_;
  std::mutex guard_;
  std::condition_variable itemWaiting_;
  std::condition_variable roomLeft_;
  std::deque<T> items_;
  bool closed_ = false;
  bool cancelled_ = false;
};
