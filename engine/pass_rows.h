// Where a pass finds the rows of a frame or a luma plane: the whole buffer, or
// a ring of a few rows that a walk row by row reuses, so that an intermediate
// result never leaves the cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/frame_view.h"

template <class T>
class PassRows {
 public:
  PassRows() = default;
  // Row y at first + y * stride bytes; with ringRows, row y shares the place
  // of row y % ringRows.
  PassRows(T* first, std::ptrdiff_t stride, std::int32_t ringRows = 0)
      : first_(reinterpret_cast<unsigned char*>(first)), stride_(stride), ringRows_(ringRows) {}

  T* operator()(std::int32_t y) const {
    const std::int32_t place = ringRows_ > 0 ? y % ringRows_ : y;
    return reinterpret_cast<T*>(first_ + static_cast<std::ptrdiff_t>(place) * stride_);
  }

 private:
  unsigned char* first_ = nullptr;
  std::ptrdiff_t stride_ = 0;
  std::int32_t ringRows_ = 0;
};

using PixelRows = PassRows<Pixel32>;
using LumaRows = PassRows<std::uint8_t>;

inline PixelRows rowsOf(const FrameView& frame) { return {frame.firstRow, frame.pitch}; }
inline LumaRows rowsOf(const LumaPlane& plane) { return {plane.data, plane.stride}; }
