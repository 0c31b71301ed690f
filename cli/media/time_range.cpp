/*
 * Turns the start, duration and frame limits into bounds on the input's own clock and tests
 * timestamps against them, start included and end excluded. Bounds stay in AV_TIME_BASE units, so
 * timestamps are rescaled from their stream's base first. Only the count of taken frames changes
 * after construction; packets accepted are rewritten in place through the same shift.
 */
#include "cli/media/time_range.h"

#include <algorithm>

TimeRange::TimeRange(const VideoOptions& options, std::int64_t fileStart, AVRational frameRate)
    : start_(fileStart + options.start.value_or(0)),
      seeks_(options.start.value_or(0) > 0),
      frames_(options.preview != 0 ? std::optional<std::int64_t>(options.preview)
                                   : options.frames) {
  if (options.duration) end_ = start_ + *options.duration;
  packetEnd_ = end_;
  // A frame limit has no end time, so other streams get one from the rate: 48 frames at 24 fps end
  // them 2,000,000 units after the start.
  if (frames_ && !end_ && frameRate.num > 0 && frameRate.den > 0) {
    packetEnd_ = start_ + av_rescale_q(*frames_, av_inv_q(frameRate), AV_TIME_BASE_Q);
  }
}

TimeRange::Place TimeRange::placeOf(std::int64_t timestamp, AVRational base) const {
  if (timestamp == AV_NOPTS_VALUE) return inside;
  const std::int64_t time = av_rescale_q(timestamp, base, AV_TIME_BASE_Q);
  // Without a seek nothing counts as before, so timestamps earlier than the file's stated start
  // are kept.
  if (seeks_ && time < start_) return before;
  if (end_ && time >= *end_) return after;
  return inside;
}

// Call once per kept frame: with a limit of 3, the third call returns true, and that frame still
// belongs to the range.
bool TimeRange::frameTaken() {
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

bool TimeRange::takeLingering(AVPacket& packet, AVRational base) const {
  if (!seeks_ || packet.pts == AV_NOPTS_VALUE || packet.duration <= 0) return false;
  const std::int64_t start = av_rescale_q(start_, AV_TIME_BASE_Q, base);
  if (packet.pts >= start || packet.pts + packet.duration <= start) return false;
  // Needs the old pts, so it precedes the move: start 10 s, pts 8 s, duration 5 s leaves 3 s.
  packet.duration = packet.pts + packet.duration - start;
  packet.pts = packet.dts = shifted(start, base);
  return true;
}

std::int64_t TimeRange::shifted(std::int64_t timestamp, AVRational base) const {
  if (timestamp == AV_NOPTS_VALUE) return timestamp;
  return timestamp - av_rescale_q(start_, AV_TIME_BASE_Q, base);
}

std::optional<std::int64_t> TimeRange::length() const {
  if (!end_) return std::nullopt;
  return *end_ - start_;
}

std::int64_t fileStart(const MediaInput& input) {
  const std::int64_t start = input.format().start_time;
  return start == AV_NOPTS_VALUE ? 0 : start;
}

std::optional<std::int64_t> expectedFrames(const MediaInput& input, const TimeRange& range) {
  if (range.frameLimit()) return range.frameLimit();
  const std::optional<std::int64_t> whole = input.expectedFrames();
  const AVRational rate = input.videoStream().avg_frame_rate;
  if (!range.seeks() && !range.length()) return whole;
  if (!whole || rate.num <= 0 || rate.den <= 0) return std::nullopt;
  // The range's start includes the file's own, which is not skipped video. At 30 fps, starting 4 s
  // into 300 frames leaves 180; a 2 s length cuts that to 60.
  const std::int64_t skipped =
      av_rescale_q(range.start() - fileStart(input), AV_TIME_BASE_Q, av_inv_q(rate));
  std::int64_t frames = *whole - skipped;
  if (range.length()) {
    frames = std::min(frames, av_rescale_q(*range.length(), AV_TIME_BASE_Q, av_inv_q(rate)));
  }
  // A start beyond the end would give a negative count.
  return std::max<std::int64_t>(frames, 0);
}

std::optional<std::int64_t> declaredFrames(const MediaInput& input, const TimeRange& range) {
  const std::int64_t stated = input.videoStream().nb_frames;
  if (!range.seeks() && !range.length() && stated > 0) {
    return range.frameLimit() ? std::min(stated, *range.frameLimit()) : stated;
  }
  return range.frameLimit();
}
