// FFmpeg reports much damage only in its log: decoders conceal broken data
// and demuxers end early at a cut. Errors that a demuxer or a decoder logs are
// kept, so that reading can stop with FFmpeg's own words; nothing is printed.
#pragma once

#include <optional>
#include <string>

void captureLibraryErrors();

// The first demuxer or decoder error since the last call, if any.
std::optional<std::string> takeLibraryError();
