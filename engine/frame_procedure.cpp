#include "engine/frame_procedure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/spatial_pass.h"
#include "engine/temporal_pass.h"

namespace {

std::size_t rowSpan(const FrameView& frame) {
  return static_cast<std::size_t>(std::abs(static_cast<std::ptrdiff_t>(frame.pitch)));
}

// An owned frame buffer seen with a frame's geometry, its rows always upwards
// in memory: a walk over bottom-up host frames then reads at least this one
// forwards, as the processor's prefetching expects.
FrameView ownedFrame(Pixel32* buffer, const FrameView& geometry) {
  FrameView view = geometry.over(buffer);
  view.pitch = static_cast<std::int32_t>(rowSpan(geometry));
  return view;
}

}  // namespace

void processFrame(const FilterSettings& settings, WorkingBuffers& buffers, const FrameView& source,
                  Pixel32* destinationFirstRow) {
  processFrame(settings, buffers, source, destinationFirstRow, activeKernels());
}

void processFrame(const FilterSettings& settings, WorkingBuffers& buffers, const FrameView& source,
                  Pixel32* destinationFirstRow, const EngineKernels& kernels, bool keepUpperBits) {
  // The temporal pass keeps its source pixels' bits, and the spatial pass its
  // input's, which are the source's wherever the temporal pass left them.
  const Pixel32 keptBits = keepUpperBits ? upperBits : 0;
  const bool temporalOn = settings.temporalEnabled != 0;
  const bool spatialOn = settings.spatialEnabled != 0;
  const FrameView destination = source.over(destinationFirstRow);
  const FrameView history = ownedFrame(buffers.historyFrame, source);
  const std::int32_t ring = std::min(source.height, ringRows);
  const auto span = static_cast<std::ptrdiff_t>(rowSpan(source));
  const PixelRows stage(buffers.stageFrame, span, ring);
  const LumaRows lumaSource(buffers.lumaSource, buffers.lumaStride, ring);
  const LumaRows lumaHistory(buffers.lumaHistory, buffers.lumaStride, ring);
  const LumaRows lumaTemporal(buffers.lumaTemporal, buffers.lumaStride, ring);

  std::optional<TemporalStage> temporal;
  if (temporalOn) {
    const TemporalRows rows{
        rowsOf(source), rowsOf(history), spatialOn ? stage : rowsOf(destination),
        lumaSource,     lumaHistory,     lumaTemporal};
    temporal.emplace(source.width, source.height, rows, spatialOn, settings.temporalThreshold,
                     buffers.blockDiff, kernels, keptBits);
  }
  std::optional<SpatialStage> spatial;
  if (spatialOn) {
    spatial.emplace(source.width, source.height, temporalOn ? stage : rowsOf(source),
                    rowsOf(destination), temporalOn ? lumaTemporal : lumaSource, buffers.blockSum,
                    settings.spatialIntensity, kernels, keptBits);
  }

  // The history takes the destination's rows whole, spare bytes too, as soon
  // as they are final: the temporal pass has read those history rows by then.
  std::int32_t converted = 0, stored = 0;
  for (std::int32_t ready = 0; ready < source.height;) {
    ready = std::min(source.height, ready + bandRows);
    // A band's rows in memory order, upwards also in bottom-up frames: the
    // processor's prefetching follows a walk forwards.
    for (std::int32_t n = 0; n < ready - converted; ++n) {
      const std::int32_t y = source.pitch >= 0 ? converted + n : ready - 1 - n;
      kernels.luma(source.row(y), lumaSource(y), source.width);
    }
    for (std::int32_t y = converted; temporalOn && y < ready; ++y)
      kernels.luma(history.row(y), lumaHistory(y), source.width);
    converted = ready;
    std::int32_t final = ready;
    if (temporal) final = temporal->advance(final);
    if (spatial) final = spatial->advance(final);
    for (; stored < final; ++stored) {
      // With both passes off the filter hands the frame on unchanged.
      if (!temporalOn && !spatialOn && source.width > 0) {
        std::memcpy(destination.row(stored), source.row(stored),
                    sizeof(Pixel32) * static_cast<std::size_t>(source.width));
      }
      std::memcpy(history.row(stored), destination.row(stored), rowSpan(source));
    }
  }
}
