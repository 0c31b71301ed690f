// Notices a frame that enters an instance while another frame is in progress
// there. MLT's slices (threads other than 1 on a filter) call one instance
// from several threads at once, each with a band of the frame; the filter's
// history spans the whole frame, so such calls cannot give the right output
// and must not race on the instance's buffers.
#pragma once

#include <atomic>

class ReentryGuard {
 public:
  // True when the caller may go in; false while another frame is inside.
  bool enter() { return !inside_.test_and_set(std::memory_order_acquire); }
  void leave() { inside_.clear(std::memory_order_release); }

  // True the first time only, so that the refusal is reported once.
  bool firstRefusal() { return !refused_.exchange(true, std::memory_order_relaxed); }

 private:
  std::atomic_flag inside_ = ATOMIC_FLAG_INIT;
  std::atomic<bool> refused_{false};
};
