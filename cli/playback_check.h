// A written video file read back as a player would: a file that FFmpeg itself
// cannot decode is a failure, not a result.
#pragma once

#include <string>

// Decodes the first frame and the frames from the last key frame to the end
// of the file at `openedAs`, on at most `threads` threads (0: one a core);
// throws IoError naming `path`.
void checkPlayback(const std::string& path, const std::string& openedAs, int threads);
