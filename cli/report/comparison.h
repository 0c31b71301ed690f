// The side-by-side picture of one chosen frame, upright as players show the
// video, written under its name only when the whole run succeeds.
#pragma once

#include <cstdint>
#include <optional>

#include "cli/files/output_file.h"
#include "cli/media/av_handles.h"
#include "cli/media/orientation.h"
#include "cli/options.h"
#include "engine/frame_view.h"

class Comparison {
 public:
  // `video` is the input's video stream, for its display matrix and the shape
  // of its pixels. Throws IoError.
  Comparison(const VideoOptions& options, bool overwrite, const AVStream& video);

  // A frame beyond the count the file declares is an error before any work.
  void checkDeclared(std::optional<std::int64_t> declaredFrames) const;

  void offer(std::int64_t index, const FrameView& input, const FrameView& output);
  void checkWritten(std::int64_t frames) const;
  void commit() { file_.commit(); }

 private:
  [[noreturn]] void beyond(std::int64_t frames) const;

  OutputFile file_;
  std::int64_t frame_;
  Orientation shown_;  // as players show the video
  AVRational sampleAspect_;
  bool jpeg_;
  bool written_ = false;
};
