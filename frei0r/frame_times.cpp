#include "frei0r/frame_times.h"

#include <cmath>

namespace {

// Hosts compute a frame's time afresh for each render, from its number: the
// same frame gives the same time, give or take rounding.
constexpr double sameTime = 1e-6;
// Frames further apart than this (a second: footage of one frame a second
// still plays on) have nothing in common for the temporal pass.
constexpr double longestStep = 1.0 + sameTime;
constexpr double noTime = 1e9;

}  // namespace

FrameStep FrameTimes::step(double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > noTime) {
    last_.reset();
    return FrameStep::next;
  }
  const std::optional<double> last = last_;
  last_ = seconds;
  if (!last) return FrameStep::next;
  const double step = seconds - *last;
  if (std::fabs(step) <= sameTime) return FrameStep::again;
  return step < 0 || step > longestStep ? FrameStep::afresh : FrameStep::next;
}
