#include "engine/temporal_pass.h"

#include <cstring>

#include "engine/border.h"

TemporalStage::TemporalStage(const FrameView& source, const FrameView& history,
                             const FrameView& output, const LumaPlane& lumaSource,
                             const LumaPlane& lumaHistory, const LumaPlane* lumaTemporal,
                             std::uint32_t threshold, std::uint32_t* blockDiff,
                             const EngineKernels& kernels)
    : source_(source),
      history_(history),
      output_(output),
      lumaSource_(lumaSource),
      lumaHistory_(lumaHistory),
      lumaTemporal_(lumaTemporal ? *lumaTemporal : LumaPlane{nullptr, 0}),
      writesLuma_(lumaTemporal != nullptr),
      threshold_(threshold),
      blockDiff_(blockDiff),
      kernels_(kernels),
      rows_(source.width, source.height) {}

std::int32_t TemporalStage::advance(std::int32_t readyRows) {
  return rows_.advance(
      readyRows, [this](std::int32_t i) { decideRow(i); },
      [this](std::int32_t r) { finishRow(r); });
}

std::uint32_t* TemporalStage::blockRow(std::int32_t i) const {
  return blockDiff_ + static_cast<std::ptrdiff_t>(i) * (source_.width / 2);
}

void TemporalStage::computeBlocks(std::int32_t i) const {
  const std::uint8_t* now[2] = {lumaSource_.row(2 * i), lumaSource_.row(2 * i + 1)};
  const std::uint8_t* before[2] = {lumaHistory_.row(2 * i), lumaHistory_.row(2 * i + 1)};
  kernels_.temporalBlocks(now, before, blockRow(i), source_.width / 2);
}

void TemporalStage::decideRow(std::int32_t i) const {
  if (i == 1) computeBlocks(0);
  computeBlocks(i);
  TemporalRow row{};
  row.blocksAbove = blockRow(i - 1);
  row.blocks = blockRow(i);
  for (int k = 0; k < 2; ++k) {
    const std::int32_t r = 2 * i - 1 + k;
    row.source[k] = source_.row(r);
    row.history[k] = history_.row(r);
    row.output[k] = output_.row(r);
    row.lumaSource[k] = lumaSource_.row(r);
    row.lumaHistory[k] = lumaHistory_.row(r);
    row.lumaTemporal[k] = writesLuma_ ? lumaTemporal_.row(r) : nullptr;
  }
  row.threshold = threshold_;
  row.halfWidth = source_.width / 2;
  kernels_.temporalRow(row);
}

void TemporalStage::finishRow(std::int32_t r) const {
  forEachBorderRun(r, source_.width, source_.height, [&](std::int32_t c, std::int32_t count) {
    std::memcpy(output_.row(r) + c, source_.row(r) + c, sizeof(Pixel32) * count);
    if (writesLuma_) std::memcpy(lumaTemporal_.row(r) + c, lumaSource_.row(r) + c, count);
  });
}

void temporalPass(const FrameView& source, const FrameView& history, const FrameView& output,
                  const LumaPlane& lumaSource, const LumaPlane& lumaHistory,
                  const LumaPlane* lumaTemporal, std::uint32_t threshold,
                  std::uint32_t* blockDiff) {
  TemporalStage(source, history, output, lumaSource, lumaHistory, lumaTemporal, threshold,
                blockDiff, activeKernels())
      .advance(source.height);
}
