#include "frei0r/denoiser_plugin.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/frame_procedure.h"

namespace {

constexpr Pixel32 alphaMask = 0xFF000000u;

// The input's alpha into a denoised row. Eight pixels at a time where the
// processor can: this runs over every pixel of every frame.
__attribute__((target_clones("avx2", "default"))) void keepAlpha(Pixel32* __restrict denoised,
                                                                 const Pixel32* __restrict original,
                                                                 std::int32_t width) {
  for (std::int32_t x = 0; x < width; ++x)
    denoised[x] = (denoised[x] & ~alphaMask) | (original[x] & alphaMask);
}

// Gives each finished output row its input row's alpha. Rows are counted as
// the frame procedure counts them, in the frames as it sees them.
class AlphaRestorer final : public FinishedRows {
 public:
  AlphaRestorer(const FrameView& in, const FrameView& out) : in_(in), out_(out) {}
  void rowsFinished(std::int32_t first, std::int32_t count) override {
    for (std::int32_t y = first; y < first + count; ++y) {
      const Pixel32* original = in_.row(y);
      Pixel32* denoised = out_.row(y);
      keepAlpha(denoised, original, out_.width);
    }
  }

 private:
  FrameView in_;
  FrameView out_;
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
  const FrameView source = filter_.filterView(const_cast<Pixel32*>(in));
  const FrameView destination = filter_.filterView(out);
  AlphaRestorer restorer(source, destination);
  processFrame(filter_.instance(), source, destination.firstRow, activeKernels(), &restorer);
}
