#include "frei0r/denoiser_plugin.h"

#include <limits>
#include <stdexcept>

namespace {

std::int32_t dimension(std::int64_t value) {
  // A quarter of the int32 range keeps the pitch, 4 x width, representable.
  if (value <= 0 || value > std::numeric_limits<std::int32_t>::max() / 4) {
    throw std::runtime_error("frame size out of range");
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

DenoiserPlugin::DenoiserPlugin(unsigned width, unsigned height)
    : width_(dimension(width)), bandHeight_(dimension(height)) {
  filter_.keepAlpha(true);
  filter_.keepEarlierHistory(true);
  filter_.shareThreads(sharedWorkerPool(mostFrameThreads));
  startFor(bandHeight_);
}

void DenoiserPlugin::startFor(std::int64_t height) {
  // frei0r fixes the size per instance: a host with frames of a new size makes
  // a new instance, and so a new start with a black history. Slices show the
  // picture's height only with its first picture.
  height_ = 0;
  times_ = FrameTimes();
  if (!filter_.start(width_, dimension(height), 4 * width_)) {
    throw std::runtime_error("cannot start the filter for this frame size");
  }
  height_ = static_cast<std::int32_t>(height);
}

int DenoiserPlugin::begin(double seconds, const std::uint32_t* in, std::uint32_t* out, int bands,
                          int callers) {
  const std::int64_t height = std::int64_t{bandHeight_} * bands;
  if (height != height_) startFor(height);
  if (in == out) {
    inputCopy_.assign(in, in + static_cast<std::size_t>(width_) * height_);
    in = inputCopy_.data();
  }
  parameters_.applyTo(filter_.settings());
  const FrameStep step = times_.step(seconds);
  if (step == FrameStep::afresh) filter_.restart();
  const bool again = step == FrameStep::again;
  if (callers > 1 && callers >= filter_.threads()) {
    const int prepared = filter_.prepareBands(in, out, again, callers);
    if (prepared > 0) return prepared;
  }
  if (again) {
    filter_.runAgain(in, out);
  } else {
    filter_.run(in, out);
  }
  return 0;
}
