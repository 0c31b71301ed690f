/*
 * Adds up squared colour errors over all frames and converts the sum to decibels on request, so
 * long clips need no stored frames.
 */
#include "cli/report/psnr_meter.h"

#include <cmath>
#include <limits>

namespace {

std::uint64_t squaredDifference(std::uint32_t a, std::uint32_t b) {
  // Signed, because an unsigned 10 - 20 would wrap round; here it gives -10 and then 100.
  const std::int64_t difference = static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b);
  return static_cast<std::uint64_t>(difference * difference);
}

}  // namespace

void PsnrMeter::add(const FrameView& frame, const FrameView& reference) {
  for (std::int32_t y = 0; y < frame.height; ++y) {
    const Pixel32* row = frame.row(y);
    const Pixel32* clean = reference.row(y);
    for (std::int32_t x = 0; x < frame.width; ++x) {
      squaredErrors_ += squaredDifference(redOf(row[x]), redOf(clean[x])) +
                        squaredDifference(greenOf(row[x]), greenOf(clean[x])) +
                        squaredDifference(blueOf(row[x]), blueOf(clean[x]));
    }
  }
  values_ += 3 * static_cast<std::uint64_t>(frame.width) * frame.height;
}

double PsnrMeter::decibels() const {
  // Avoids a division by zero, also when nothing has been added. An error of 10 in every value
  // gives a mean of 100 and 28.13 dB.
  if (squaredErrors_ == 0) return std::numeric_limits<double>::infinity();
  const double meanSquaredError = static_cast<double>(squaredErrors_) / values_;
  return 10.0 * std::log10(255.0 * 255.0 / meanSquaredError);
}
