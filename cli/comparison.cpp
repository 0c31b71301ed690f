/*
 * Picks one frame out of the stream and passes its input and output to writeSideBySide, with the
 * rotation and sample aspect read from the video stream. A frame number past the end is refused
 * early by checkDeclared() if a count is known, otherwise by checkWritten(), which relies on the
 * flag offer() sets.
 */
#include "cli/comparison.h"

#include <cmath>
#include <string>

#include "cli/errors.h"
#include "cli/side_by_side.h"

extern "C" {
#include <libavutil/display.h>
}

namespace {

// The quarter turns clockwise that players give the video, from its display matrix.
int clockwiseTurns(const AVStream& stream) {
  const std::uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (matrix == nullptr) return 0;
  const double counterclockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(counterclockwise)) return 0;
  // The library's angle is counterclockwise, hence the sign. Adding 4 keeps the remainder from
  // being negative: an angle of 90 gives -1 and then 3 turns, -90 gives 1.
  const long turns = std::lround(-counterclockwise / 90.0);
  return static_cast<int>(((turns % 4) + 4) % 4);
}

}  // namespace

Comparison::Comparison(const VideoOptions& options, bool overwrite, const AVStream& video)
    : file_(options.comparePath, overwrite),
      frame_(options.compareFrame),
      turns_(clockwiseTurns(video)),
      sampleAspect_(video.sample_aspect_ratio.num > 0 ? video.sample_aspect_ratio
                                                      : video.codecpar->sample_aspect_ratio),
      jpeg_(options.compareJpeg) {}

void Comparison::checkDeclared(std::optional<std::int64_t> declaredFrames) const {
  // Frames count from 0: of 100 declared, 99 passes and 100 throws.
  if (declaredFrames && frame_ >= *declaredFrames) beyond(*declaredFrames);
}

void Comparison::offer(std::int64_t index, const FrameView& input, const FrameView& output) {
  if (index != frame_) return;
  writeSideBySide(input, output, turns_, sampleAspect_, jpeg_, file_);
  written_ = true;
}

void Comparison::checkWritten(std::int64_t frames) const {
  if (!written_) beyond(frames);
}

void Comparison::beyond(std::int64_t frames) const {
  throw IoError("--compare-frame " + std::to_string(frame_) + ": the input has only " +
                std::to_string(frames) + " frames");
}
