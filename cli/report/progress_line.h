// One line on standard error that follows the work: frames done (of how
// many, where known), frames per second, time elapsed and, with a total,
// time left, how far into the video, the output's size so far and the speed
// against real time; after the last frame, what the work is doing instead of
// the time left. It fits the terminal's width, leaving out the figures that
// matter least where they do not fit. Shown only on a terminal; a pipe or a
// log gets no progress text. The summary line at the end is for both.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class ProgressLine {
 public:
  ProgressLine(bool wanted, std::optional<std::int64_t> totalFrames);
  ~ProgressLine();  // ends the line, so that what follows starts on its own
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `mediaSeconds`: the frame's time from the start of the output.
  void frameDone(double mediaSeconds, std::int64_t outputBytes);
  // What the work is doing once the frames are done, "checking the written
  // file": shown at once.
  void stage(const std::string& doing);
  // The line as it stays, with the output's final size.
  void end(std::int64_t outputBytes);

  // "250 frames (10.0 s of video) in 8.1 s, 30.9 fps, 1.2x real time, 2.3 MB"
  std::string summary(std::int64_t outputBytes) const;

 private:
  using Clock = std::chrono::steady_clock;
  void draw();
  double elapsed() const;

  bool shown_;
  std::optional<std::int64_t> total_;
  std::int64_t done_ = 0;
  double media_ = 0;         // seconds of video done
  double frameSeconds_ = 0;  // the last frame's own length, estimated
  std::int64_t bytes_ = 0;
  std::string stage_;
  bool ended_ = false;
  Clock::time_point started_ = Clock::now();
  Clock::time_point drawn_{};
};
