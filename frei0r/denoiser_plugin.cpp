#include "frei0r/denoiser_plugin.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "frei0r/process_threads.h"

namespace {

std::int32_t dimension(unsigned value) {
  // A quarter of the int32 range keeps the pitch, 4 x width, representable.
  if (value == 0 || value > static_cast<unsigned>(std::numeric_limits<std::int32_t>::max() / 4)) {
    throw std::runtime_error("frame size out of range");
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

DenoiserPlugin::DenoiserPlugin(unsigned width, unsigned height)
    : width_(dimension(width)), height_(dimension(height)) {
  // frei0r fixes the size per instance: a host with frames of a new size makes
  // a new instance, and so a new start with a black history.
  filter_.keepAlpha(true);
  filter_.shareThreads(processThreads());
  if (!filter_.start(width_, height_, 4 * width_)) {
    throw std::runtime_error("cannot start the filter for this frame size");
  }
}

void DenoiserPlugin::update(const std::uint32_t* in, std::uint32_t* out) {
  const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
  if (in == out) {
    inputCopy_.assign(in, in + pixels);
    in = inputCopy_.data();
  }
  parameters_.applyTo(filter_.settings());
  filter_.run(in, out);
}
