// The filter for front ends that hold pictures top row first, as FFmpeg and
// frei0r hosts do. The video editor hands a filter every picture bottom row
// first (the engine's first row is the picture's bottom row), so each
// picture goes to the filter that way here too: a picture then gives the
// same output picture in the editor and in every Linux front end, down to
// the margin the engine copies unchanged, which lies where the editor has it.
#pragma once

#include <cstdint>

#include "engine/frame_view.h"
#include "instance/hosted_filter.h"

class PictureFilter {
 public:
  // The instance record, for the settings; change them between frames only.
  DenoiserInstance& instance() { return filter_.instance(); }

  // Starts a run for pictures of this size whose rows lie `pitch` bytes
  // apart, top row first; false when the filter refuses.
  bool start(std::int32_t width, std::int32_t height, std::int32_t pitch);
  // Denoises one picture of the started size, given by its top rows.
  void run(Pixel32* sourceTopRow, Pixel32* destinationTopRow);
  void end() { filter_.end(); }
  bool running() const { return filter_.running(); }

  // A picture of the started size as the filter sees it: its first row is
  // the picture's bottom row, the pitch negative.
  FrameView filterView(Pixel32* topRow) const;

 private:
  HostedFilter filter_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t pitch_ = 0;
};
