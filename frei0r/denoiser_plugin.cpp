#include "frei0r/denoiser_plugin.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr Pixel32 alphaMask = 0xFF000000u;

// The input's alpha into denoised pixels. Eight pixels at a time where the
// processor can: this runs over every pixel of every frame.
__attribute__((target_clones("avx2", "default"))) void keepAlpha(Pixel32* __restrict denoised,
                                                                 const Pixel32* __restrict original,
                                                                 std::size_t pixels) {
  for (std::size_t x = 0; x < pixels; ++x)
    denoised[x] = (denoised[x] & ~alphaMask) | (original[x] & alphaMask);
}

// Gives each finished output row its input row's alpha.
class AlphaRestorer final : public FinishedPictureRows {
 public:
  AlphaRestorer(const Pixel32* in, Pixel32* out, std::int32_t width)
      : in_(in), out_(out), width_(width) {}
  void rowsFinished(std::int32_t top, std::int32_t count) override {
    const std::size_t first = static_cast<std::size_t>(top) * width_;
    keepAlpha(out_ + first, in_ + first, static_cast<std::size_t>(count) * width_);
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
  parameters_.applyTo(filter_.settings());
  // Each row gets its alpha back while it is still in the cache.
  AlphaRestorer restorer(in, out, width_);
  filter_.run(in, out, &restorer);
}
