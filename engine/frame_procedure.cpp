#include "engine/frame_procedure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/spatial_pass.h"
#include "engine/temporal_pass.h"

namespace {

// A band of a frame is worth a thread of its own from this many rows: below,
// the rows it reads of its neighbours' would cost more than it saves.
constexpr std::int32_t minimumBandRows = 8;
// Where the frame allows bands of this many rows, two a thread, taken as
// threads come free: a thread the system runs late (a shared machine, a
// decoder and an encoder beside the filter) then holds up the frame less.
constexpr std::int32_t balancedBandRows = 32;
constexpr std::int32_t bandsPerThread = 2;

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

// What every band of one frame shares.
struct FrameWork {
  const FilterSettings& settings;
  const EngineKernels& kernels;
  Pixel32 keptBits;
  bool temporalOn, spatialOn;
  FrameView source, destination, history;
  FrameView nextHistory;  // where the new history goes: `history` itself, or another buffer

  // The input rows a band reads past each of its ends: a pass reads one, and
  // the temporal pass's output two more rows each side when the spatial pass
  // follows.
  std::int32_t reach() const {
    if (!temporalOn && !spatialOn) return 0;
    return temporalOn && spatialOn ? 3 : 1;
  }
  // The history rows at each end of a band that a neighbouring band reads:
  // when the new history overwrites the old, they take the new output only
  // once every band is done.
  std::int32_t sharedHistoryRows() const {
    return temporalOn && nextHistory.firstRow == history.firstRow ? reach() : 0;
  }

  RowRange clipped(std::int32_t first, std::int32_t end) const {
    return {std::max(0, first), std::min(source.height, end)};
  }
  // Of a band's history rows, those it stores itself as they become final.
  RowRange ownHistory(RowRange band) const {
    const std::int32_t shared = sharedHistoryRows();
    return {band.first > 0 ? band.first + shared : 0,
            band.end < source.height ? band.end - shared : band.end};
  }
  void storeHistory(std::int32_t first, std::int32_t end) const {
    // History rows written in place the frame has just read: they are in the
    // cache, where a plain copy is best.
    const auto copy =
        nextHistory.firstRow == history.firstRow ? historyRowsScalar : kernels.historyRows;
    copy(destination, nextHistory, first, end, rowSpan(source));
  }
};

// Output rows `band` of the frame, in `rings`.
void processBand(const FrameWork& work, const WorkingBuffers& rings, RowRange band) {
  const FrameView& source = work.source;
  const std::int32_t ring = std::min(source.height, ringRows);
  const auto span = static_cast<std::ptrdiff_t>(rowSpan(source));
  const PixelRows stage(rings.stageFrame, span, ring);
  const LumaRows lumaSource(rings.lumaSource, rings.lumaStride, ring);
  const LumaRows lumaHistory(rings.lumaHistory, rings.lumaStride, ring);
  const LumaRows lumaTemporal(rings.lumaTemporal, rings.lumaStride, ring);
  const RowRange input = work.clipped(band.first - work.reach(), band.end + work.reach());

  std::optional<TemporalStage> temporal;
  if (work.temporalOn) {
    const TemporalRows rows{
        rowsOf(source), rowsOf(work.history), work.spatialOn ? stage : rowsOf(work.destination),
        lumaSource,     lumaHistory,          lumaTemporal};
    // With the spatial pass after it, the rows that pass reads past the band.
    const RowRange rowsWanted = work.spatialOn ? work.clipped(band.first - 2, band.end + 2) : band;
    temporal.emplace(source.width, source.height, rowsWanted, rows, work.spatialOn,
                     work.settings.temporalThreshold, rings.blockDiff, work.kernels, work.keptBits);
  }
  std::optional<SpatialStage> spatial;
  if (work.spatialOn) {
    spatial.emplace(source.width, source.height, band, work.temporalOn ? stage : rowsOf(source),
                    rowsOf(work.destination), work.temporalOn ? lumaTemporal : lumaSource,
                    rings.blockSum, work.settings.spatialIntensity, work.kernels, work.keptBits);
  }

  // The history takes the destination's rows whole, spare bytes too, as soon
  // as they are final: the temporal pass has read those history rows by then.
  const RowRange ownHistory = work.ownHistory(band);
  std::int32_t converted = input.first, done = band.first;
  for (std::int32_t ready = input.first; ready < input.end;) {
    ready = std::min(input.end, ready + chunkRows);
    // A chunk's rows in memory order, upwards also in bottom-up frames: the
    // processor's prefetching follows a walk forwards.
    for (std::int32_t n = 0; n < ready - converted; ++n) {
      const std::int32_t y = source.pitch >= 0 ? converted + n : ready - 1 - n;
      work.kernels.luma(source.row(y), lumaSource(y), source.width);
    }
    for (std::int32_t y = converted; work.temporalOn && y < ready; ++y)
      work.kernels.luma(work.history.row(y), lumaHistory(y), source.width);
    converted = ready;
    std::int32_t final = ready;
    if (temporal) final = temporal->advance(final);
    if (spatial) final = spatial->advance(final);
    // With both passes off the filter hands the frame on unchanged.
    for (std::int32_t y = done; !work.temporalOn && !work.spatialOn && y < final; ++y) {
      if (source.width > 0) {
        std::memcpy(work.destination.row(y), source.row(y),
                    sizeof(Pixel32) * static_cast<std::size_t>(source.width));
      }
    }
    work.storeHistory(std::max(done, ownHistory.first), std::min(final, ownHistory.end));
    done = final;
  }
}

std::int32_t bandCount(const FrameThreads* threads, std::int32_t height) {
  return threads == nullptr ? 1 : frameBands(threads->pool().threads(), height);
}

// Band k of n: bands meet at odd rows, where no decision of a pass straddles them.
RowRange bandOf(std::int32_t k, std::int32_t n, std::int32_t height) {
  const auto edge = [&](std::int32_t e) {
    if (e == 0 || e == n) return e == 0 ? 0 : height;
    return static_cast<std::int32_t>(std::int64_t{height} * e / n) | 1;
  };
  return {edge(k), edge(k + 1)};
}

void processBands(const FrameWork& work, WorkingBuffers& buffers, const FrameThreads& threads,
                  std::int32_t bands) {
  const std::int32_t height = work.source.height;
  auto band = [&](int k, int thread) {
    processBand(work, thread == 0 ? buffers : threads.rings(thread), bandOf(k, bands, height));
  };
  threads.pool().forEach(bands, band);
  if (work.sharedHistoryRows() == 0) return;
  // Every band has read the old history rows its neighbours own.
  auto sharedRows = [&](int k, int) {
    const RowRange whole = bandOf(k, bands, height);
    const RowRange own = work.ownHistory(whole);
    work.storeHistory(whole.first, own.first);
    work.storeHistory(own.end, whole.end);
  };
  threads.pool().forEach(bands, sharedRows);
}

FrameWork frameWork(const FilterSettings& settings, const WorkingBuffers& buffers,
                    const FrameView& source, Pixel32* destinationFirstRow,
                    const EngineKernels& kernels, bool keepUpperBits, Pixel32* nextHistory) {
  // The temporal pass keeps its source pixels' bits, and the spatial pass its
  // input's, which are the source's wherever the temporal pass left them.
  return {settings,
          kernels,
          keepUpperBits ? upperBits : 0,
          settings.temporalEnabled != 0,
          settings.spatialEnabled != 0,
          source,
          source.over(destinationFirstRow),
          ownedFrame(buffers.historyFrame, source),
          ownedFrame(nextHistory != nullptr ? nextHistory : buffers.historyFrame, source)};
}

}  // namespace

int frameBands(int threads, std::int32_t height) {
  const std::int32_t balanced = std::min(threads * bandsPerThread, height / balancedBandRows);
  return std::max({1, balanced, std::min(threads, height / minimumBandRows)});
}

void processFrame(const FilterSettings& settings, WorkingBuffers& buffers, const FrameView& source,
                  Pixel32* destinationFirstRow) {
  processFrame(settings, buffers, source, destinationFirstRow, activeKernels());
}

void processFrame(const FilterSettings& settings, WorkingBuffers& buffers, const FrameView& source,
                  Pixel32* destinationFirstRow, const EngineKernels& kernels, bool keepUpperBits,
                  const FrameThreads* threads, Pixel32* nextHistory) {
  const FrameWork work = frameWork(settings, buffers, source, destinationFirstRow, kernels,
                                   keepUpperBits, nextHistory);
  const std::int32_t bands = bandCount(threads, source.height);
  if (bands == 1) {
    processBand(work, buffers, {0, source.height});
  } else {
    processBands(work, buffers, *threads, bands);
  }
}

void processFrameBand(const FilterSettings& settings, const WorkingBuffers& buffers,
                      const WorkingBuffers& rings, const FrameView& source,
                      Pixel32* destinationFirstRow, const EngineKernels& kernels,
                      bool keepUpperBits, Pixel32* nextHistory, int band, int bands) {
  const FrameWork work = frameWork(settings, buffers, source, destinationFirstRow, kernels,
                                   keepUpperBits, nextHistory);
  processBand(work, rings, bandOf(band, bands, source.height));
}
