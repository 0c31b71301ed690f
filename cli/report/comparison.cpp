/*
 * Captures one frame, counted from 0, as a picture of input beside output. Frames are offered in
 * turn and all but the chosen one are ignored; checkWritten belongs before commit, which does not
 * itself look at whether a picture was written.
 */
#include "cli/report/comparison.h"

#include <string>

#include "cli/errors.h"
#include "cli/report/side_by_side.h"

Comparison::Comparison(const VideoOptions& options, bool overwrite, const AVStream& video)
    : file_(options.comparePath, overwrite),
      frame_(options.compareFrame),
      shown_(displayTurnOf(video).exact.value_or(Orientation{})),
      sampleAspect_(video.sample_aspect_ratio.num > 0 ? video.sample_aspect_ratio
                                                      : video.codecpar->sample_aspect_ratio),
      jpeg_(options.compareJpeg) {}

void Comparison::checkDeclared(std::optional<std::int64_t> declaredFrames) const {
  // With 250 frames declared the last index is 249, so 250 is refused. An undeclared count passes
  // here and is left to checkWritten.
  if (declaredFrames && frame_ >= *declaredFrames) beyond(*declaredFrames);
}

void Comparison::offer(std::int64_t index, const FrameView& input, const FrameView& output) {
  if (index != frame_) return;
  writeSideBySide(input, output, shown_, sampleAspect_, jpeg_, file_);
  written_ = true;
}

void Comparison::checkWritten(std::int64_t frames) const {
  if (!written_) beyond(frames);
}

void Comparison::beyond(std::int64_t frames) const {
  throw IoError("--compare-frame " + std::to_string(frame_) + ": the input has only " +
                std::to_string(frames) + " frames");
}
