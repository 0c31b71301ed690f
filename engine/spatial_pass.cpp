#include "engine/spatial_pass.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/border.h"

namespace {

// An intensity below about 5.6e-309 makes -1 / intensity infinite, and 0 x -inf
// would turn flat windows into NaN; the largest finite value gives the same
// weights for every other window and keeps flat windows averaged.
double exponentScale(double intensity) { return std::fmax(-1.0 / intensity, -DBL_MAX); }

}  // namespace

SpatialStage::SpatialStage(const FrameView& input, const FrameView& output, const LumaPlane& luma,
                           std::uint32_t* blockSum, double intensity, const EngineKernels& kernels)
    : input_(input),
      output_(output),
      luma_(luma),
      blockSum_(blockSum),
      k_(exponentScale(intensity)),
      kernels_(kernels),
      rows_(input.width, input.height) {}

std::int32_t SpatialStage::advance(std::int32_t readyRows) {
  return rows_.advance(
      readyRows, [this](std::int32_t i) { decideRow(i); },
      [this](std::int32_t r) { finishRow(r); });
}

std::uint32_t* SpatialStage::blockRow(std::int32_t i) const {
  return blockSum_ + static_cast<std::ptrdiff_t>(i) * (input_.width / 2);
}

void SpatialStage::computeBlocks(std::int32_t i) const {
  const std::uint8_t* luma[2] = {luma_.row(2 * i), luma_.row(2 * i + 1)};
  kernels_.spatialBlocks(luma, blockRow(i), input_.width / 2);
}

void SpatialStage::decideRow(std::int32_t i) const {
  if (i == 1) computeBlocks(0);
  computeBlocks(i);
  SpatialRow row{};
  row.blocksAbove = blockRow(i - 1);
  row.blocks = blockRow(i);
  for (int k = 0; k < 4; ++k) {
    row.luma[k] = luma_.row(2 * i - 2 + k);
    row.input[k] = input_.row(2 * i - 2 + k);
  }
  row.output[0] = output_.row(2 * i - 1);
  row.output[1] = output_.row(2 * i);
  row.k = k_;
  row.halfWidth = input_.width / 2;
  kernels_.spatialRow(row);
}

void SpatialStage::finishRow(std::int32_t r) const {
  forEachBorderRun(r, input_.width, input_.height, [&](std::int32_t c, std::int32_t count) {
    std::memcpy(output_.row(r) + c, input_.row(r) + c, sizeof(Pixel32) * count);
  });
}

void spatialPass(const FrameView& input, const FrameView& output, const LumaPlane& luma,
                 std::uint32_t* blockSum, double intensity) {
  SpatialStage(input, output, luma, blockSum, intensity, activeKernels()).advance(input.height);
}
