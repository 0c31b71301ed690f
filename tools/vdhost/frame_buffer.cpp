#include "tools/vdhost/frame_buffer.h"

#include <cstring>

namespace {

// Spare bytes and untouched pixels hold this, never zero, so that output which
// depends on them differs from the native command line's.
constexpr std::uint32_t fillPattern = 0xA5C3A5C3u;

}  // namespace

FrameBuffer::FrameBuffer(std::int32_t width, std::int32_t height, std::int32_t rowBytes,
                         bool bottomUp)
    : width_(width),
      height_(height),
      pitch_(bottomUp ? -rowBytes : rowBytes),
      memory_(static_cast<std::size_t>(rowBytes / 4) * height, fillPattern) {}

std::uint8_t* FrameBuffer::row(std::int32_t y) {
  return const_cast<std::uint8_t*>(static_cast<const FrameBuffer*>(this)->row(y));
}

const std::uint8_t* FrameBuffer::row(std::int32_t y) const {
  const auto* lowest = reinterpret_cast<const std::uint8_t*>(memory_.data());
  const std::int32_t span = pitch_ < 0 ? -pitch_ : pitch_;
  const std::int32_t fromLowest = pitch_ < 0 ? height_ - 1 - y : y;
  return lowest + static_cast<std::ptrdiff_t>(fromLowest) * span;
}

FrameDescription FrameBuffer::description() {
  FrameDescription frame{};
  frame.firstRow = reinterpret_cast<std::uint32_t*>(row(0));
  frame.bitsPerPixel = 32;
  frame.width = width_;
  frame.height = height_;
  frame.pitch = pitch_;
  frame.modulo = pitch_ - 4 * width_;
  frame.size = static_cast<std::int32_t>(memory_.size() * 4);
  return frame;
}

void FrameBuffer::load(const std::uint8_t* packed) {
  const std::size_t rowPixelsBytes = static_cast<std::size_t>(width_) * 4;
  for (std::int32_t y = 0; y < height_; ++y) {
    std::memcpy(row(y), packed + y * rowPixelsBytes, rowPixelsBytes);
  }
}

void FrameBuffer::store(std::uint8_t* packed) const {
  const std::size_t rowPixelsBytes = static_cast<std::size_t>(width_) * 4;
  for (std::int32_t y = 0; y < height_; ++y) {
    std::memcpy(packed + y * rowPixelsBytes, row(y), rowPixelsBytes);
  }
}
