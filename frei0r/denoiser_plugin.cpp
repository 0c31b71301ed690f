#include "frei0r/denoiser_plugin.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/frame_procedure.h"

namespace {

constexpr Pixel32 alphaMask = 0xFF000000u;

// Gives each finished output row its input row's alpha.
class AlphaRestorer final : public FinishedRows {
 public:
  AlphaRestorer(const Pixel32* in, Pixel32* out, std::int32_t width)
      : in_(in), out_(out), width_(width) {}
  void rowsFinished(std::int32_t first, std::int32_t count) override {
    const std::size_t begin = static_cast<std::size_t>(first) * width_;
    const std::size_t end = begin + static_cast<std::size_t>(count) * width_;
    std::transform(out_ + begin, out_ + end, in_ + begin, out_ + begin,
                   [](Pixel32 denoised, Pixel32 original) {
                     return (denoised & ~alphaMask) | (original & alphaMask);
                   });
  }

 private:
  const Pixel32* in_;
  Pixel32* out_;
  std::int32_t width_;
};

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
  parameters_.applyTo(filter_.instance());
  // The run procedure's own work, called directly so that each row gets its
  // alpha back while it is in the cache; the frame procedure only reads its
  // source frame.
  AlphaRestorer restorer(in, out, width_);
  processFrame(filter_.instance(), {const_cast<Pixel32*>(in), width_, height_, 4 * width_}, out,
               activeKernels(), &restorer);
}
