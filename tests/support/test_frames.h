// Frames for tests: owned pixel buffers with a chosen pitch (spare bytes at the
// end of each row, or rows bottom-up) behind a FrameView.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/frame_view.h"

class TestFrame {
 public:
  // spareBytes per row (a multiple of 4); bottomUp hands the rows with a negative pitch.
  TestFrame(std::int32_t width, std::int32_t height, std::int32_t spareBytes = 0,
            bool bottomUp = false, Pixel32 fill = 0)
      : width_(width),
        height_(height),
        rowPixels_(width + spareBytes / 4),
        pixels_(static_cast<std::size_t>(rowPixels_) * std::max(height, 0) + 1, fill),
        bottomUp_(bottomUp) {}

  FrameView view() {
    const std::int32_t pitch = 4 * rowPixels_;
    if (!bottomUp_ || height_ == 0) return {pixels_.data(), width_, height_, pitch};
    return {pixels_.data() + static_cast<std::size_t>(rowPixels_) * (height_ - 1), width_, height_,
            -pitch};
  }
  Pixel32& at(std::int32_t x, std::int32_t y) { return view().row(y)[x]; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  // Every byte of the buffer, spare bytes included.
  const std::vector<Pixel32>& memory() const { return pixels_; }

  // The W x H pixels, row 0 first, whatever the layout.
  std::vector<Pixel32> pixels() {
    std::vector<Pixel32> out;
    for (std::int32_t y = 0; y < height_; ++y) {
      const Pixel32* row = view().row(y);
      out.insert(out.end(), row, row + width_);
    }
    return out;
  }
  void setPixels(const std::vector<Pixel32>& values) {
    for (std::int32_t y = 0; y < height_; ++y) {
      for (std::int32_t x = 0; x < width_; ++x)
        at(x, y) = values[static_cast<std::size_t>(y) * width_ + x];
    }
  }

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::int32_t rowPixels_;
  std::vector<Pixel32> pixels_;
  bool bottomUp_;
};

inline Pixel32 grey(std::uint32_t v) { return (v << 16) | (v << 8) | v; }
inline Pixel32 rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (r << 16) | (g << 8) | b;
}
