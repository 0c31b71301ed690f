// A written video file read back as a player would: a file that FFmpeg itself
// cannot play is a failure, not a result.
#pragma once

#include <cstdint>
#include <string>

// Opens the file at `openedAs` again: its packets must read to the end, all
// `videoPackets` of the video among them, its first frame must decode as the
// file itself describes its video, and so must the frames from its last key
// frame to the end, on at most `threads` threads (0: one a core). Throws
// IoError naming `path`.
void checkPlayback(const std::string& path, const std::string& openedAs, std::int64_t videoPackets,
                   int threads);
