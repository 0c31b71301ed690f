// Peak signal-to-noise ratio of 8-bit colour against a clean reference: one
// mean squared error over the red, green and blue values of every frame added.
#pragma once

#include <cstdint>

#include "engine/frame_view.h"

class PsnrMeter {
 public:
  // Both frames have the same width and height.
  void add(const FrameView& frame, const FrameView& reference);
  // In decibels; infinite when every value matched.
  double decibels() const;

 private:
  std::uint64_t squaredErrors_ = 0;
  std::uint64_t values_ = 0;
};
