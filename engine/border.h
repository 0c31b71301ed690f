// The margin both passes copy from their input: row 0, column 0, and the last
// two rows and columns. For frames narrower or lower than 4 it is every pixel.
#pragma once

#include <algorithm>
#include <cstdint>

// Calls copyRun(row, firstColumn, count) for each horizontal run of the margin.
template <class CopyRun>
void forEachBorderRun(std::int32_t width, std::int32_t height, CopyRun copyRun) {
  if (width <= 0 || height <= 0) return;
  const std::int32_t rightStart = std::max(1, width - 2);
  const std::int32_t bottomStart = std::max(1, height - 2);
  copyRun(0, 0, width);
  for (std::int32_t r = 1; r < bottomStart; ++r) {
    copyRun(r, 0, 1);
    if (width > rightStart) copyRun(r, rightStart, width - rightStart);
  }
  for (std::int32_t r = bottomStart; r < height; ++r) copyRun(r, 0, width);
}
