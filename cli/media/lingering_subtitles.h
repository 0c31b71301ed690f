// Subtitles already on screen where a range begins. Seeking lands on the
// video's key frame before the start, past the packets of subtitles that
// began earlier, so the file is opened a second time and read from a while
// before the start.
#pragma once

#include <functional>

#include "cli/media/media_input.h"
#include "cli/media/time_range.h"

// The subtitle packets that begin in the minute before the range's start,
// in the input's stream numbers and time bases, each to `sink` (which
// decides, with TimeRange::takeLingering, whether it is still on screen).
// Nothing for a file that cannot be opened again.
void passEarlierSubtitles(const MediaInput& input, const TimeRange& range,
                          const std::function<void(AVPacket&)>& sink);
