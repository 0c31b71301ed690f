/*
 * Turns the start, duration and frame limits into times in microseconds on the input's clock,
 * sorts timestamps into before, inside or after, and moves kept ones so that a chosen start
 * becomes zero. Frames are limited by time and by count; copied packets only by time.
 */
#include "cli/time_range.h"

TimeRange::TimeRange(const VideoOptions& options, std::int64_t fileStart, AVRational frameRate)
    : start_(fileStart + options.start.value_or(0)),
      shift_(options.start ? start_ : 0),
      frames_(options.preview != 0 ? std::optional<std::int64_t>(options.preview)
                                   : options.frames) {
  if (options.duration) end_ = start_ + *options.duration;
  packetEnd_ = end_;
  // Packets cannot be counted as frames, so a frame limit becomes a time for them: 100 frames at
  // 25 a second end 4,000,000 after start_. With an unknown rate packets get no end.
  if (frames_ && !end_ && frameRate.num > 0 && frameRate.den > 0) {
    packetEnd_ = start_ + av_rescale_q(*frames_, av_inv_q(frameRate), AV_TIME_BASE_Q);
  }
}

TimeRange::Place TimeRange::placeOf(std::int64_t timestamp, AVRational base) const {
  if (timestamp == AV_NOPTS_VALUE) return inside;
  const std::int64_t time = av_rescale_q(timestamp, base, AV_TIME_BASE_Q);
  if (shift_ != 0 && time < start_) return before;
  if (end_ && time >= *end_) return after;
  return inside;
}

bool TimeRange::frameTaken() {
  // True on the last wanted frame itself, so that the caller can stop without decoding another.
  ++taken_;
  return frames_ && taken_ >= *frames_;
}

bool TimeRange::takePacket(AVPacket& packet, AVRational base) const {
  const std::int64_t at = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  if (placeOf(at, base) != inside) return false;
  if (packetEnd_ && at != AV_NOPTS_VALUE && av_rescale_q(at, base, AV_TIME_BASE_Q) >= *packetEnd_) {
    return false;
  }
  if (packet.pts != AV_NOPTS_VALUE) packet.pts = shifted(packet.pts, base);
  if (packet.dts != AV_NOPTS_VALUE) packet.dts = shifted(packet.dts, base);
  return true;
}

std::int64_t TimeRange::shifted(std::int64_t timestamp, AVRational base) const {
  if (timestamp == AV_NOPTS_VALUE || shift_ == 0) return timestamp;
  return timestamp - av_rescale_q(shift_, AV_TIME_BASE_Q, base);
}

std::optional<std::int64_t> TimeRange::length() const {
  if (!end_) return std::nullopt;
  return *end_ - start_;
}
