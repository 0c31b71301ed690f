#include "engine/spatial_pass.h"

#include <cfloat>
#include <cstring>

#include "engine/border.h"
#include "engine/working_buffers.h"

namespace {

// An intensity below about 5.6e-309 makes -1 / intensity infinite, and 0 x -inf
// would turn flat windows into NaN; the largest finite value gives the same
// weights for every other window and keeps flat windows averaged.
// (A comparison rather than fmax, which the 32-bit C library may do in x87
// code; a NaN gives the largest finite value too, as fmax would.)
double exponentScale(double intensity) {
  const double k = -1.0 / intensity;
  return k >= -DBL_MAX ? k : -DBL_MAX;
}

}  // namespace

SpatialStage::SpatialStage(std::int32_t width, std::int32_t height, RowRange band,
                           const PixelRows& input, const PixelRows& output, const LumaRows& luma,
                           std::uint32_t* blockSum, double intensity, const EngineKernels& kernels,
                           Pixel32 keptBits)
    : width_(width),
      height_(height),
      input_(input),
      output_(output),
      luma_(luma),
      blockSum_(blockSum),
      k_(exponentScale(intensity)),
      kernels_(kernels),
      keptBits_(keptBits),
      walk_(width, height, band) {}

std::int32_t SpatialStage::advance(std::int32_t readyRows) {
  return walk_.advance(
      readyRows, [this](std::int32_t i) { decideRow(i); },
      [this](std::int32_t r) { finishRow(r); });
}

std::uint32_t* SpatialStage::blockRow(std::int32_t i) const {
  return blockSum_ + static_cast<std::ptrdiff_t>(i % blockRingRows) * (width_ / 2);
}

void SpatialStage::computeBlocks(std::int32_t i) const {
  const std::uint8_t* luma[2] = {luma_(2 * i), luma_(2 * i + 1)};
  kernels_.spatialBlocks(luma, blockRow(i), width_ / 2);
}

void SpatialStage::decideRow(std::int32_t i) const {
  if (i == walk_.firstDecision()) computeBlocks(i - 1);
  computeBlocks(i);
  SpatialRow row{};
  row.blocksAbove = blockRow(i - 1);
  row.blocks = blockRow(i);
  for (int k = 0; k < 4; ++k) {
    row.luma[k] = luma_(2 * i - 2 + k);
    row.input[k] = input_(2 * i - 2 + k);
  }
  row.output[0] = output_(2 * i - 1);
  row.output[1] = output_(2 * i);
  row.k = k_;
  row.halfWidth = width_ / 2;
  row.keptBits = keptBits_;
  kernels_.spatialRow(row);
}

void SpatialStage::finishRow(std::int32_t r) const {
  forEachBorderRun(r, width_, height_, [&](std::int32_t c, std::int32_t count) {
    std::memcpy(output_(r) + c, input_(r) + c, sizeof(Pixel32) * count);
  });
}

void spatialPass(const FrameView& input, const FrameView& output, const LumaPlane& luma,
                 std::uint32_t* blockSum, double intensity) {
  SpatialStage(input.width, input.height, {0, input.height}, rowsOf(input), rowsOf(output),
               rowsOf(luma), blockSum, intensity, activeKernels())
      .advance(input.height);
}
