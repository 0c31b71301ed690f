/*
 * Holds one 32-bit frame in a vector and translates between a packed picture, top row first, and
 * the row order and pitch the filter sees. Both load and store find their rows through pictureRow,
 * which relies on filterRow, so the layout is decided in one place. description points the filter
 * at the same memory, so the buffer must outlive it.
 */
#include "tools/vdhost/frame_buffer.h"

#include <cstring>

namespace {

// Spare bytes and untouched pixels hold this, never zero, so that output which
// depends on them differs from the native command line's.
constexpr std::uint32_t fillPattern = 0xA5C3A5C3u;

}  // namespace

FrameBuffer::FrameBuffer(std::int32_t width, std::int32_t height, const FrameLayout& layout)
    : width_(width),
      height_(height),
      layout_(layout),
      memory_(static_cast<std::size_t>(layout.rowBytes / 4) * height, fillPattern) {}

// With 3 descending rows, row 0 starts 2 * rowBytes above the lowest address, so a negative pitch
// stays inside the memory.
const std::uint8_t* FrameBuffer::filterRow(std::int32_t row) const {
  const auto* lowest = reinterpret_cast<const std::uint8_t*>(memory_.data());
  const std::int32_t fromLowest = layout_.descending ? height_ - 1 - row : row;
  return lowest + static_cast<std::ptrdiff_t>(fromLowest) * layout_.rowBytes;
}

const std::uint8_t* FrameBuffer::pictureRow(std::int32_t y) const {
  return filterRow(layout_.topRowFirst ? y : height_ - 1 - y);
}

std::uint8_t* FrameBuffer::pictureRow(std::int32_t y) {
  return const_cast<std::uint8_t*>(static_cast<const FrameBuffer*>(this)->pictureRow(y));
}

FrameDescription FrameBuffer::description() {
  FrameDescription frame =
      describeFrame(reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(filterRow(0))),
                    width_, height_, layout_.descending ? -layout_.rowBytes : layout_.rowBytes);
  // The size includes the spare bytes.
  frame.size = static_cast<std::int32_t>(memory_.size() * 4);
  return frame;
}

void FrameBuffer::load(const std::uint8_t* packed) {
  const std::size_t rowPixelsBytes = static_cast<std::size_t>(width_) * 4;
  for (std::int32_t y = 0; y < height_; ++y) {
    // Only the pixels are copied, so loading leaves the spare bytes as they were.
    std::memcpy(pictureRow(y), packed + y * rowPixelsBytes, rowPixelsBytes);
  }
}

void FrameBuffer::store(std::uint8_t* packed) const {
  const std::size_t rowPixelsBytes = static_cast<std::size_t>(width_) * 4;
  for (std::int32_t y = 0; y < height_; ++y) {
    std::memcpy(packed + y * rowPixelsBytes, pictureRow(y), rowPixelsBytes);
  }
}
