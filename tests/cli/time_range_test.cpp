// The part of a clip that --start, --duration, --frames and --preview choose:
// which packets of the other streams it keeps, and where their timestamps
// land in the output, which starts at 0.
#include "cli/media/time_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

// Turns each row's options into a TimeRange through timeRange(), then hands it packets stamped in
// milliseconds, while the options themselves count microseconds. takePacket() and takeLingering()
// both answer whether a packet is kept and rewrite its timestamps in place, so the answer is
// checked first and the packet's fields only when it was kept. The last test covers the frame
// count and the queries that leave their arguments alone.
constexpr std::int64_t second = 1000000;
constexpr AVRational milliseconds{1, 1000};
// At this rate a frame lasts 40 ms, so the rows with 25 frames end at 1000 ms and the preview of
// 50 at 2000 ms.
constexpr AVRational frameRate{25, 1};
constexpr std::int64_t none = AV_NOPTS_VALUE;

// In the order of the options; microseconds.
struct Range {
  // Not explicit and with a default for each argument, so a table row can write {2 * second} for a
  // start alone, or {} for the whole clip.
  Range(std::optional<std::int64_t> start = {}, std::optional<std::int64_t> duration = {},
        std::optional<std::int64_t> frames = {}, std::int64_t preview = 0,
        std::int64_t fileStart = 0)
      : start(start), duration(duration), frames(frames), preview(preview), fileStart(fileStart) {}
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> duration;
  std::optional<std::int64_t> frames;
  std::int64_t preview;
  std::int64_t fileStart;  // as an MPEG-TS starts late
};

TimeRange timeRange(const Range& range) {
  VideoOptions options;
  options.start = range.start;
  options.duration = range.duration;
  options.frames = range.frames;
  options.preview = range.preview;
  return TimeRange(options, range.fileStart, frameRate);
}

struct PacketCase {
  const char* what;
  Range range;
  // The pts decides whether the packet is in the range; the dts does so only where there is no
  // pts.
  std::int64_t pts;  // milliseconds
  std::int64_t dts;
  bool kept;
  std::int64_t shiftedPts;  // as written, when kept
  std::int64_t shiftedDts;
};

TEST(TimeRange, KeepsThePacketsOfTheRangeMovedToTheOutputsStart) {
  // The start belongs to the range and the end does not: with a start of 2 s and a duration of 1
  // s, 2000 and 2999 are kept and 3000 is not. --start counts from the file's own start, so in a
  // file beginning at 1.4 s it falls on 3400 ms, which becomes 0. A dts may turn negative: 1960
  // becomes -40 for a packet whose pts is exactly at the start. A missing timestamp stays missing
  // instead of being shifted, and a packet with neither is kept.
  const PacketCase cases[] = {
      {"the whole clip", {}, 5000, 4960, true, 5000, 4960},
      {"the whole clip of a late file", {{}, {}, {}, 0, 1400000}, 1400, 1400, true, 0, 0},
      {"before --start", {2 * second}, 1999, 1999, false, 0, 0},
      {"at --start", {2 * second}, 2000, 1960, true, 0, -40},
      {"after --start", {2 * second}, 3500, 3500, true, 1500, 1500},
      {"--start in a late file", {2 * second, {}, {}, 0, 1400000}, 3400, 3400, true, 0, 0},
      {"before --start in a late file", {2 * second, {}, {}, 0, 1400000}, 3399, 3399, false, 0, 0},
      {"inside --duration", {2 * second, 1 * second}, 2999, 2999, true, 999, 999},
      {"at the end of --duration", {2 * second, 1 * second}, 3000, 3000, false, 0, 0},
      {"inside 25 frames' time", {{}, {}, 25}, 999, 999, true, 999, 999},
      {"after 25 frames' time", {{}, {}, 25}, 1000, 1000, false, 0, 0},
      {"--duration ends it before the frames", {{}, second, 100}, 1000, 1000, false, 0, 0},
      {"--preview's frames' time", {{}, {}, {}, 50}, 2000, 2000, false, 0, 0},
      {"no pts: the dts decides", {2 * second}, none, 2500, true, none, 500},
      {"no timestamps at all", {2 * second}, none, none, true, none, none},
  };
  for (const PacketCase& c : cases) {
    const TimeRange range = timeRange(c.range);
    AVPacket packet{};
    packet.pts = c.pts;
    packet.dts = c.dts;
    ASSERT_EQ(range.takePacket(packet, milliseconds), c.kept) << c.what;
    // A dropped packet's timestamps are not checked; the zeros in those rows are only filler.
    if (!c.kept) continue;
    EXPECT_EQ(packet.pts, c.shiftedPts) << c.what;
    EXPECT_EQ(packet.dts, c.shiftedDts) << c.what;
  }
}

struct LingeringCase {
  const char* what;
  std::optional<std::int64_t> start;
  std::int64_t pts;  // milliseconds
  std::int64_t duration;
  bool kept;
  std::int64_t keptDuration;  // from the output's 0
};

TEST(TimeRange, KeepsASubtitleOnScreenAtTheStartForWhatIsLeftOfIt) {
  // What is left is the packet's end less the start: 9000 + 3000 - 10000 = 2000. One that ends
  // exactly at the start has nothing left, and one that begins there is refused here because
  // takePacket() already keeps it. Without a start or a duration there is nothing to carry over.
  const LingeringCase cases[] = {
      {"on screen at --start", 10 * second, 9000, 3000, true, 2000},
      {"a minute before", 10 * second, 0, 60000, true, 50000},
      {"gone at --start", 10 * second, 9000, 1000, false, 0},
      {"beginning at --start", 10 * second, 10000, 3000, false, 0},
      {"without --start", std::nullopt, 0, 3000, false, 0},
      {"without a duration", 10 * second, 9000, 0, false, 0},
  };
  for (const LingeringCase& c : cases) {
    const TimeRange range = timeRange({c.start});
    AVPacket packet{};
    packet.pts = packet.dts = c.pts;
    packet.duration = c.duration;
    ASSERT_EQ(range.takeLingering(packet, milliseconds), c.kept) << c.what;
    if (!c.kept) continue;
    EXPECT_EQ(packet.pts, 0) << c.what;
    EXPECT_EQ(packet.dts, 0) << c.what;
    EXPECT_EQ(packet.duration, c.keptDuration) << c.what;
  }
}

TEST(TimeRange, EndsAfterItsFramesOrItsLength) {
  // Not const, unlike the other ranges, because frameTaken() counts its calls; it answers true on
  // the call that takes the last frame, here the third.
  TimeRange frames = timeRange({{}, {}, 3});
  EXPECT_FALSE(frames.frameTaken());
  EXPECT_FALSE(frames.frameTaken());
  EXPECT_TRUE(frames.frameTaken());
  // A frame limit alone gives no length, although three frames at this rate would last 120 ms.
  EXPECT_EQ(frames.length(), std::nullopt);

  // The range runs from 1.4 + 2 = 3.4 s to 8.4 s in the file's own time, with 8400 ms already
  // after it.
  const TimeRange ranged = timeRange({2 * second, 5 * second, {}, 0, 1400000});
  EXPECT_EQ(ranged.length(), 5 * second);
  EXPECT_EQ(ranged.start(), 3400000);
  EXPECT_EQ(ranged.placeOf(3399, milliseconds), TimeRange::before);
  EXPECT_EQ(ranged.placeOf(8399, milliseconds), TimeRange::inside);
  EXPECT_EQ(ranged.placeOf(8400, milliseconds), TimeRange::after);
  // shifted() only subtracts the start, 8400 - 3400, and does so even for a time that placeOf()
  // puts after the range.
  EXPECT_EQ(ranged.shifted(8400, milliseconds), 5000);
}

}  // namespace
