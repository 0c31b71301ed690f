// A first-in first-out hand-over between threads with a fixed room, one for
// each item or as much as each item says it takes (its bytes, say). Closing
// ends it after what it holds; cancelling ends it at once and wakes every
// thread that waits on it, so that no side can hang.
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

  // Waits for room for `room` (an item that takes more than the whole room
  // gets in alone); false once cancelled or closed, and the item is dropped.
  bool push(T item, std::size_t room = 1) {
    std::unique_lock<std::mutex> lock(guard_);
    roomLeft_.wait(lock, [&] { return ended() || used_ + room <= capacity_ || items_.empty(); });
    if (ended()) return false;
    items_.push_back({std::move(item), room});
    used_ += room;
    itemWaiting_.notify_one();
    return true;
  }

  // Waits for an item; nothing once cancelled, or once closed and empty.
  std::optional<T> pop() {
    std::unique_lock<std::mutex> lock(guard_);
    itemWaiting_.wait(lock, [this] { return cancelled_ || closed_ || !items_.empty(); });
    if (cancelled_ || items_.empty()) return std::nullopt;
    T item = std::move(items_.front().first);
    used_ -= items_.front().second;
    items_.pop_front();
    roomLeft_.notify_all();  // room for more than one, perhaps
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
  std::deque<std::pair<T, std::size_t>> items_;  // with the room each takes
  std::size_t used_ = 0;
  bool closed_ = false;
  bool cancelled_ = false;
};
