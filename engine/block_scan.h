// The scan both passes share: a value per 2x2 block in a BlockGrid, each block
// computed once, and one decision per 4x4 neighbourhood of four blocks whose
// centre is the 2x2 square at rows 2i-1..2i, columns 2j-1..2j.
#pragma once

#include <cstddef>
#include <cstdint>

// blockValue(i, j) gives the value of block (i, j); onSquare(i, j, sum) gets
// the sum of blocks (i-1, j-1), (i-1, j), (i, j-1) and (i, j).
template <class BlockValue, class OnSquare>
void scanSquares(std::int32_t halfWidth, std::int32_t halfHeight, std::uint32_t* grid,
                 BlockValue blockValue, OnSquare onSquare) {
  if (halfWidth < 1 || halfHeight < 1) return;
  for (std::int32_t j = 0; j < halfWidth; ++j) grid[j] = blockValue(0, j);
  for (std::int32_t i = 1; i < halfHeight; ++i)
    grid[static_cast<std::ptrdiff_t>(i) * halfWidth] = blockValue(i, 0);
  for (std::int32_t i = 1; i < halfHeight; ++i) {
    std::uint32_t* here = grid + static_cast<std::ptrdiff_t>(i) * halfWidth;
    const std::uint32_t* above = here - halfWidth;
    for (std::int32_t j = 1; j < halfWidth; ++j) {
      here[j] = blockValue(i, j);
      onSquare(i, j, here[j] + here[j - 1] + above[j] + above[j - 1]);
    }
  }
}
