// What a frame's time says about its history. An editor renders a paused
// frame again at the same time after each change of a setting, jumps when
// the user seeks, and plays frames one after another; a file's frames all
// come one after another.
#pragma once

#include <optional>

enum class FrameStep {
  next,    // the frame after the last: the history goes on
  again,   // the last frame once more: from the history before it
  afresh,  // a jump: from a black history, as a host starting at this frame
};

class FrameTimes {
 public:
  // The step to a frame at `seconds`, which becomes the last frame's time.
  // A time that is no number, or beyond any clip's (over 30 years), is a
  // host's "no time": such frames go on one after another.
  FrameStep step(double seconds);

 private:
  std::optional<double> last_;
};
