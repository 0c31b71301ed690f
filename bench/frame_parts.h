// The frame procedure's work split into its parts, each run on its own over
// a whole frame with the inputs it meets in the clip once the history has
// settled: the two luma conversions, the temporal pass, the spatial pass. The
// spatial pass's exponentials and the frame copies are the floor's
// (floor_work.h); what the spatial pass takes beyond its exponentials is the
// rest of it. The parts add up to more than the frame procedure, which walks
// the passes together row by row while the rows are in the cache.
#pragma once

#include <vector>

#include "bench/bench_clip.h"

enum class FramePart { luma, temporal, spatial };

class FrameParts {
 public:
  FrameParts(const Clip& clip, std::int32_t width, std::int32_t height);
  // Runs the part on frame f of the clip.
  void run(FramePart part, std::size_t f);
  std::size_t frames() const { return history_.size(); }

 private:
  const Clip& clip_;
  std::int32_t width_, height_, stride_;
  std::vector<std::vector<Pixel32>> history_;
  std::vector<std::vector<std::uint8_t>> lumaSource_, lumaHistory_, lumaTemporal_;
  std::vector<std::vector<Pixel32>> stage_;
  std::vector<Pixel32> output_;
  std::vector<std::uint8_t> lumaScratch_;
  std::vector<std::uint32_t> grid_;
};
