// The walk both passes share. A decision is made for each 2x2 square at rows
// 2i-1..2i, columns 2j-1..2j, from the 4x4 neighbourhood of blocks (i-1..i,
// j-1..j); decision row i reads input rows 2i-2 .. 2i+1. The walk follows its
// input as rows of it become ready, so that passes can be chained row by row.
#pragma once

#include <algorithm>
#include <cstdint>

class SquareRows {
 public:
  SquareRows(std::int32_t width, std::int32_t height)
      : height_(height), halfHeight_(height / 2), decides_(width >= 4 && height >= 4) {}

  // Calls decideRow(i) for each decision row whose input is ready, then
  // finishRow(r), in order, for each output row that no decision writes any
  // more. Returns how many output rows are final; all of them once readyRows
  // reaches the height.
  template <class DecideRow, class FinishRow>
  std::int32_t advance(std::int32_t readyRows, DecideRow decideRow, FinishRow finishRow) {
    if (decides_) {
      while (next_ < halfHeight_ && readyRows >= 2 * next_ + 2) decideRow(next_++);
    }
    const std::int32_t settled = !decides_ || next_ == halfHeight_ ? height_ : 2 * next_ - 1;
    for (const std::int32_t last = std::min(settled, readyRows); final_ < last; ++final_)
      finishRow(final_);
    return final_;
  }

 private:
  std::int32_t height_;
  std::int32_t halfHeight_;
  bool decides_;
  std::int32_t next_ = 1;
  std::int32_t final_ = 0;
};
