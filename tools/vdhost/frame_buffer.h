// A frame in memory as a host hands it to a filter. The editor gives the
// filter the picture's bottom row first, at the lowest address, with rows a
// multiple of 16 bytes apart (spare bytes after each row's pixels); for tests
// the top row can come first instead, and the rows can descend through
// memory (a negative pitch).
#pragma once

#include <cstdint>
#include <vector>

#include "editor/records/host_interface.h"

struct FrameLayout {
  std::int32_t rowBytes;  // distance between rows: at least 4 * width, a multiple of 4
  bool topRowFirst;       // the filter's first row is the picture's top row
  bool descending;        // each row lies below the one before: a negative pitch
};

class FrameBuffer {
 public:
  FrameBuffer(std::int32_t width, std::int32_t height, const FrameLayout& layout);

  // The frame description the host hands over in the activation record.
  FrameDescription description();

  // Copies a picture of packed rows, top row first, in and out.
  void load(const std::uint8_t* packed);
  void store(std::uint8_t* packed) const;

 private:
  // Where the filter's row `row` lies.
  const std::uint8_t* filterRow(std::int32_t row) const;
  std::uint8_t* pictureRow(std::int32_t y);
  const std::uint8_t* pictureRow(std::int32_t y) const;

  std::int32_t width_;
  std::int32_t height_;
  FrameLayout layout_;
  std::vector<std::uint32_t> memory_;
};
