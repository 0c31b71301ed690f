// One line on standard error that follows the work: frames done (of how
// many, where known), frames per second and, with a total, the time left.
// Shown only on a terminal; a pipe or a log gets no progress text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class ProgressLine {
 public:
  ProgressLine(bool wanted, std::optional<std::int64_t> totalFrames);
  ~ProgressLine();  // ends the line, so that what follows starts on its own
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void frameDone();

 private:
  using Clock = std::chrono::steady_clock;
  void draw();

  bool shown_;
  std::optional<std::int64_t> total_;
  std::int64_t done_ = 0;
  Clock::time_point started_ = Clock::now();
  Clock::time_point drawn_{};
};
