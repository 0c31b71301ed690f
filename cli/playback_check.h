// A written video file read back as a player would: a file that FFmpeg itself
// cannot play is a failure, not a result.
#pragma once

#include <cstdint>
#include <string>

#include "cli/errors.h"

// The error for an output at `path` that was written but does not play: `why`
// says what failed.
IoError unplayableOutput(const std::string& path, const std::string& why);

// How much of the video the read-back decodes: the first frame, where each
// packet has been decoded as it was written (EncodedVideoCheck), or every
// frame.
enum class PlaybackCheck { firstFrame, everyFrame };

// Opens the file at `openedAs` again: its packets must read to the end, all
// `videoPackets` of the video among them, and its video must decode as the
// file itself describes it, on at most `threads` threads (0: one a core).
// Throws IoError naming `path`.
void checkPlayback(const std::string& path, const std::string& openedAs, std::int64_t videoPackets,
                   PlaybackCheck check, int threads);
