// Frames and luma planes as the engine sees them: memory plus geometry, no host.
#pragma once

#include <cstddef>
#include <cstdint>

using Pixel32 = std::uint32_t;  // red bits 16-23, green 8-15, blue 0-7

// A frame of Pixel32 rows; pitch is the signed byte distance between rows.
struct FrameView {
  Pixel32* firstRow;
  std::int32_t width;
  std::int32_t height;
  std::int32_t pitch;

  Pixel32* row(std::int32_t y) const {
    return reinterpret_cast<Pixel32*>(reinterpret_cast<unsigned char*>(firstRow) +
                                      static_cast<std::ptrdiff_t>(y) * pitch);
  }
  // The same geometry over another buffer's first row.
  FrameView over(Pixel32* otherFirstRow) const { return {otherFirstRow, width, height, pitch}; }
};

// One luma byte per pixel, rows `stride` bytes apart.
struct LumaPlane {
  std::uint8_t* data;
  std::int32_t stride;

  std::uint8_t* row(std::int32_t y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
};

inline std::uint32_t redOf(Pixel32 p) { return (p >> 16) & 0xFFu; }
inline std::uint32_t greenOf(Pixel32 p) { return (p >> 8) & 0xFFu; }
inline std::uint32_t blueOf(Pixel32 p) { return p & 0xFFu; }

// A computed pixel: bits 24-31 carry nothing and are cleared.
inline Pixel32 packPixel(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu);
}
