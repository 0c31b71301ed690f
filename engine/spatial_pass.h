#pragma once

#include "engine/frame_view.h"
#include "engine/kernels.h"
#include "engine/pass_rows.h"
#include "engine/square_rows.h"

// Smooths the interior with a normalised 3x3 kernel whose neighbour weights fall
// exponentially with the luma variance of each 4x4 window; the margin is copied.
// `luma` goes with `input`; `output` has the input's geometry. `blockSum`
// holds two rows of width / 2 blocks.
void spatialPass(const FrameView& input, const FrameView& output, const LumaPlane& luma,
                 std::uint32_t* blockSum, double intensity);

// The same pass fed row by row, as rows of the input and its luma become ready,
// for the output rows of `band`; they may be rings.
class SpatialStage {
 public:
  SpatialStage(std::int32_t width, std::int32_t height, RowRange band, const PixelRows& input,
               const PixelRows& output, const LumaRows& luma, std::uint32_t* blockSum,
               double intensity, const EngineKernels& kernels, Pixel32 keptBits = 0);
  // Input rows 0 .. readyRows - 1 (pixels and luma) are final; returns how many
  // output rows are.
  std::int32_t advance(std::int32_t readyRows);

 private:
  std::uint32_t* blockRow(std::int32_t i) const;
  void computeBlocks(std::int32_t i) const;
  void decideRow(std::int32_t i) const;
  void finishRow(std::int32_t r) const;

  std::int32_t width_, height_;
  PixelRows input_, output_;
  LumaRows luma_;
  std::uint32_t* blockSum_;
  double k_;
  const EngineKernels& kernels_;
  Pixel32 keptBits_;
  SquareRows walk_;
};
