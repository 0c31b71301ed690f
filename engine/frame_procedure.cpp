#include "engine/frame_procedure.h"

#include <cstdlib>
#include <cstring>

#include "engine/luma.h"
#include "engine/spatial_pass.h"
#include "engine/temporal_pass.h"

namespace {

std::size_t rowSpan(const FrameView& frame) {
  return static_cast<std::size_t>(std::abs(static_cast<std::ptrdiff_t>(frame.pitch)));
}

const unsigned char* lowestAddress(const FrameView& frame) {
  return reinterpret_cast<const unsigned char*>(frame.pitch < 0 ? frame.row(frame.height - 1)
                                                                : frame.firstRow);
}

void copyPixels(const FrameView& from, const FrameView& to) {
  if (from.width <= 0) return;
  const std::size_t rowBytes = sizeof(Pixel32) * static_cast<std::size_t>(from.width);
  for (std::int32_t y = 0; y < from.height; ++y) std::memcpy(to.row(y), from.row(y), rowBytes);
}

}  // namespace

FrameView ownedFrame(Pixel32* buffer, const FrameView& geometry) {
  FrameView view = geometry.over(buffer);
  if (geometry.pitch < 0 && geometry.height > 0) {
    view.firstRow = reinterpret_cast<Pixel32*>(reinterpret_cast<unsigned char*>(buffer) +
                                               rowSpan(geometry) * (geometry.height - 1));
  }
  return view;
}

void processFrame(DenoiserInstance& instance, const FrameView& source,
                  Pixel32* destinationFirstRow) {
  const bool temporal = instance.temporalEnabled != 0;
  const bool spatial = instance.spatialEnabled != 0;
  const FrameView destination = source.over(destinationFirstRow);
  const FrameView history = ownedFrame(instance.historyFrame, source);
  const FrameView stage = ownedFrame(instance.stageFrame, source);
  const LumaPlane lumaSource{instance.lumaSource, instance.lumaStride};
  const LumaPlane lumaHistory{instance.lumaHistory, instance.lumaStride};
  const LumaPlane lumaTemporal{instance.lumaTemporal, instance.lumaStride};

  computeLuma(source, lumaSource);
  FrameView spatialInput = source;
  LumaPlane spatialLuma = lumaSource;
  if (temporal) {
    computeLuma(history, lumaHistory);
    const FrameView& temporalOutput = spatial ? stage : destination;
    temporalPass(source, history, temporalOutput, lumaSource, lumaHistory,
                 spatial ? &lumaTemporal : nullptr, instance.temporalThreshold, instance.blockDiff);
    spatialInput = stage;
    spatialLuma = lumaTemporal;
  }
  if (spatial)
    spatialPass(spatialInput, destination, spatialLuma, instance.blockSum,
                instance.spatialIntensity);
  // With both passes off the filter hands the frame on unchanged.
  if (!temporal && !spatial) copyPixels(source, destination);

  if (source.height > 0) {
    std::memcpy(instance.historyFrame, lowestAddress(destination),
                rowSpan(source) * static_cast<std::size_t>(source.height));
  }
}
