// The margin both passes copy from their input: row 0, column 0, and the last
// two rows and columns. For frames narrower or lower than 4 it is every pixel.
#pragma once

#include <algorithm>
#include <cstdint>

// Calls copyRun(firstColumn, count) for each run of the margin in row r.
template <class CopyRun>
void forEachBorderRun(std::int32_t r, std::int32_t width, std::int32_t height, CopyRun copyRun) {
  if (width <= 0) return;
  if (r == 0 || r >= std::max(1, height - 2)) {
    copyRun(0, width);
    return;
  }
  const std::int32_t rightStart = std::max(1, width - 2);
  copyRun(0, 1);
  if (width > rightStart) copyRun(rightStart, width - rightStart);
}
