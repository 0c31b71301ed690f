#pragma once

#include "engine/frame_view.h"
#include "engine/kernels.h"
#include "engine/pass_rows.h"
#include "engine/square_rows.h"

// Blends the source with the previous output where a 4x4 neighbourhood's luma
// changed by less than `threshold` in total; elsewhere and on the margin the
// source passes through. `history` and `output` share the source's geometry.
// When `lumaTemporal` is given (the spatial pass follows), it receives the
// luma of the result, blended from the two input planes. `blockDiff` holds
// two rows of width / 2 blocks.
void temporalPass(const FrameView& source, const FrameView& history, const FrameView& output,
                  const LumaPlane& lumaSource, const LumaPlane& lumaHistory,
                  const LumaPlane* lumaTemporal, std::uint32_t threshold, std::uint32_t* blockDiff);

// The same pass fed row by row, as rows of both luma planes become ready, for
// the output rows of `band`. The output and the luma planes may be rings;
// lumaTemporal is written only when given.
struct TemporalRows {
  PixelRows source, history, output;
  LumaRows lumaSource, lumaHistory, lumaTemporal;
};

class TemporalStage {
 public:
  TemporalStage(std::int32_t width, std::int32_t height, RowRange band, const TemporalRows& rows,
                bool writesLuma, std::uint32_t threshold, std::uint32_t* blockDiff,
                const EngineKernels& kernels, Pixel32 keptBits = 0);
  // Luma rows 0 .. readyRows - 1 are in place; returns how many rows of the
  // output (and of lumaTemporal) are final.
  std::int32_t advance(std::int32_t readyRows);

 private:
  std::uint32_t* blockRow(std::int32_t i) const;
  void computeBlocks(std::int32_t i) const;
  void decideRow(std::int32_t i) const;
  void finishRow(std::int32_t r) const;

  std::int32_t width_, height_;
  TemporalRows rows_;
  bool writesLuma_;
  std::uint32_t threshold_;
  std::uint32_t* blockDiff_;
  const EngineKernels& kernels_;
  Pixel32 keptBits_;
  SquareRows walk_;
};
