// A frame in memory as a host may hand it to a filter: rows `pitch` bytes
// apart, with spare bytes after each row's pixels when the pitch exceeds four
// bytes a pixel, and with the rows bottom-up (a negative pitch) on request.
#pragma once

#include <cstdint>
#include <vector>

#include "module/host_interface.h"

class FrameBuffer {
 public:
  // `rowBytes` is the distance between rows, at least 4 * width and a
  // multiple of 4.
  FrameBuffer(std::int32_t width, std::int32_t height, std::int32_t rowBytes, bool bottomUp);

  // The frame description the host hands over in the activation record.
  FrameDescription description();

  // Copies a frame of packed, top-down rows in and out.
  void load(const std::uint8_t* packed);
  void store(std::uint8_t* packed) const;

 private:
  std::uint8_t* row(std::int32_t y);
  const std::uint8_t* row(std::int32_t y) const;

  std::int32_t width_;
  std::int32_t height_;
  std::int32_t pitch_;  // negative for bottom-up rows
  std::vector<std::uint32_t> memory_;
};
