// The part of the input to denoise: from --start, for --duration or --frames.
// The input is sought to the key frame before the start and the frames
// before it are decoded but not denoised, so the filter's history starts
// with the first frame of the range, as in a host that starts there. The
// output's timestamps begin at 0, at the start of the range or of the file,
// every stream moved by the same amount, as FFmpeg moves them; a subtitle on
// screen at --start is kept from 0.
#pragma once

#include <cstdint>
#include <optional>

#include "cli/media/av_handles.h"
#include "cli/media/media_input.h"
#include "cli/options.h"

class TimeRange {
 public:
  // `fileStart` is the input's first timestamp, in AV_TIME_BASE units; with
  // `frameRate` a range of N frames also ends the other streams after N frames' time.
  TimeRange(const VideoOptions& options, std::int64_t fileStart, AVRational frameRate);

  bool seeks() const { return seeks_; }
  std::int64_t start() const { return start_; }  // AV_TIME_BASE units, as the file counts

  enum Place { before, inside, after };
  Place placeOf(std::int64_t timestamp, AVRational base) const;
  // A kept frame; true once the range holds all it may.
  bool frameTaken();
  std::optional<std::int64_t> frameLimit() const { return frames_; }

  // A packet of another stream, its timestamps moved with the video's;
  // false when it lies outside the range.
  bool takePacket(AVPacket& packet, AVRational base) const;
  // A subtitle that begins before the range and is still on screen at its
  // start: true, and it begins at the output's 0 with what is left of its
  // duration. False for any other packet.
  bool takeLingering(AVPacket& packet, AVRational base) const;
  // Where the other streams end (AV_TIME_BASE units), when the range ends.
  std::optional<std::int64_t> packetEnd() const { return packetEnd_; }
  // A timestamp of the input as the output has it: from the range's start.
  std::int64_t shifted(std::int64_t timestamp, AVRational base) const;

  // The length of the range in microseconds, when it has one.
  std::optional<std::int64_t> length() const;

 private:
  std::int64_t start_;
  bool seeks_;
  std::optional<std::int64_t> end_;
  std::optional<std::int64_t> packetEnd_;  // for the other streams
  std::optional<std::int64_t> frames_;
  std::int64_t taken_ = 0;
};

// The input's first timestamp, in AV_TIME_BASE units.
std::int64_t fileStart(const MediaInput& input);

// The frames of the range, as far as the file tells: for the progress line.
std::optional<std::int64_t> expectedFrames(const MediaInput& input, const TimeRange& range);

// The count a file states for its whole video, or --frames: what a frame
// number can be held against before any work.
std::optional<std::int64_t> declaredFrames(const MediaInput& input, const TimeRange& range);
