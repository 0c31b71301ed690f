// The walk both passes share. A decision is made for each 2x2 square at rows
// 2i-1..2i, columns 2j-1..2j, from the 4x4 neighbourhood of blocks (i-1..i,
// j-1..j); decision row i reads input rows 2i-2 .. 2i+1. The walk follows its
// input as rows of it become ready, so that passes can be chained row by row.
// It may cover a band of the output rows only, for a thread of its own: a band
// starts at row 0 or an odd row and ends at the height or an odd row, so that
// no decision writes into two bands, and reads one input row more each side.
#pragma once

#include <algorithm>
#include <cstdint>

// Output rows first .. end - 1.
struct RowRange {
  std::int32_t first;
  std::int32_t end;
};

class SquareRows {
 public:
  SquareRows(std::int32_t width, std::int32_t height, RowRange band)
      : end_(band.end),
        lastDecision_(std::min(height / 2, (band.end + 1) / 2)),
        decides_(width >= 4 && height >= 4),
        next_(std::max(1, (band.first + 1) / 2)),
        firstDecision_(next_),
        final_(band.first) {}

  // The band's first decision row, whose block row above no earlier decision
  // of the walk computed.
  std::int32_t firstDecision() const { return firstDecision_; }

  // Calls decideRow(i) for each decision row whose input is ready, then
  // finishRow(r), in order, for each output row that no decision writes any
  // more. Returns how many output rows are final; all of them once readyRows
  // reaches the height.
  template <class DecideRow, class FinishRow>
  std::int32_t advance(std::int32_t readyRows, DecideRow decideRow, FinishRow finishRow) {
    if (decides_) {
      while (next_ < lastDecision_ && readyRows >= 2 * next_ + 2) decideRow(next_++);
    }
    const std::int32_t settled = !decides_ || next_ >= lastDecision_ ? end_ : 2 * next_ - 1;
    for (const std::int32_t last = std::min(settled, readyRows); final_ < last; ++final_)
      finishRow(final_);
    return final_;
  }

 private:
  std::int32_t end_;
  std::int32_t lastDecision_;  // one past the band's last decision row
  bool decides_;
  std::int32_t next_;
  std::int32_t firstDecision_;
  std::int32_t final_;
};
