/*
 * Runs the temporal kernels over a band of rows as their input becomes ready. The walk calls back
 * into the stage: decideRow measures luma change per 2x2 block and hands the kernel two output
 * rows, then finishRow copies the source into the border that no decision writes. Block rows live
 * in a small ring, so decisions must come in ascending order. temporalPass does a whole frame with
 * a single advance.
 */
#include "engine/temporal_pass.h"

#include <cstring>

#include "engine/border.h"
#include "engine/working_buffers.h"

// Keeps blockDiff as a pointer and kernels as a reference, so both must outlive the stage.
TemporalStage::TemporalStage(std::int32_t width, std::int32_t height, RowRange band,
                             const TemporalRows& rows, bool writesLuma, std::uint32_t threshold,
                             std::uint32_t* blockDiff, const EngineKernels& kernels,
                             Pixel32 keptBits)
    : width_(width),
      height_(height),
      rows_(rows),
      writesLuma_(writesLuma),
      threshold_(threshold),
      blockDiff_(blockDiff),
      kernels_(kernels),
      keptBits_(keptBits),
      walk_(width, height, band) {}

std::int32_t TemporalStage::advance(std::int32_t readyRows) {
  return walk_.advance(
      readyRows, [this](std::int32_t i) { decideRow(i); },
      [this](std::int32_t r) { finishRow(r); });
}

// Neighbouring block rows take different slots: with two rows in the ring, row 5 goes to slot 1
// and row 4 to slot 0.
std::uint32_t* TemporalStage::blockRow(std::int32_t i) const {
  return blockDiff_ + static_cast<std::ptrdiff_t>(i % blockRingRows) * (width_ / 2);
}

void TemporalStage::computeBlocks(std::int32_t i) const {
  const std::uint8_t* now[2] = {rows_.lumaSource(2 * i), rows_.lumaSource(2 * i + 1)};
  const std::uint8_t* before[2] = {rows_.lumaHistory(2 * i), rows_.lumaHistory(2 * i + 1)};
  kernels_.temporalBlocks(now, before, blockRow(i), width_ / 2);
}

void TemporalStage::decideRow(std::int32_t i) const {
  // Later decisions find block row i - 1 left in the ring by the one before; the band's first has
  // to compute it.
  if (i == walk_.firstDecision()) computeBlocks(i - 1);
  computeBlocks(i);
  TemporalRow row{};
  row.blocksAbove = blockRow(i - 1);
  row.blocks = blockRow(i);
  for (int k = 0; k < 2; ++k) {
    // The middle two rows of the 4x4 window: decision 1 compares luma rows 0 to 3 and writes rows
    // 1 and 2.
    const std::int32_t r = 2 * i - 1 + k;
    row.source[k] = rows_.source(r);
    row.history[k] = rows_.history(r);
    row.output[k] = rows_.output(r);
    row.lumaSource[k] = rows_.lumaSource(r);
    row.lumaHistory[k] = rows_.lumaHistory(r);
    row.lumaTemporal[k] = writesLuma_ ? rows_.lumaTemporal(r) : nullptr;
  }
  row.threshold = threshold_;
  row.halfWidth = width_ / 2;
  row.keptBits = keptBits_;
  kernels_.temporalRow(row);
}

void TemporalStage::finishRow(std::int32_t r) const {
  forEachBorderRun(r, width_, height_, [&](std::int32_t c, std::int32_t count) {
    std::memcpy(rows_.output(r) + c, rows_.source(r) + c, sizeof(Pixel32) * count);
    // The luma follows the output here too, so that both hold the source on the border.
    if (writesLuma_) std::memcpy(rows_.lumaTemporal(r) + c, rows_.lumaSource(r) + c, count);
  });
}

void temporalPass(const FrameView& source, const FrameView& history, const FrameView& output,
                  const LumaPlane& lumaSource, const LumaPlane& lumaHistory,
                  const LumaPlane* lumaTemporal, std::uint32_t threshold,
                  std::uint32_t* blockDiff) {
  const TemporalRows rows{rowsOf(source),      rowsOf(history),
                          rowsOf(output),      rowsOf(lumaSource),
                          rowsOf(lumaHistory), lumaTemporal ? rowsOf(*lumaTemporal) : LumaRows{}};
  TemporalStage(source.width, source.height, {0, source.height}, rows, lumaTemporal != nullptr,
                threshold, blockDiff, activeKernels())
      .advance(source.height);
}
