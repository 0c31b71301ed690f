// FFmpeg reports much damage only in its log: decoders conceal broken data
// and demuxers end early at a cut. Errors that a demuxer or a decoder logs are
// kept, so that reading can stop with FFmpeg's own words; so are a muxer's,
// which say why a container refuses its streams, and an encoder's, which say
// why it does not open. Nothing is printed.
#pragma once

#include <optional>
#include <string>

void captureLibraryErrors();

// The first demuxer or decoder error since the last call, if any.
std::optional<std::string> takeLibraryError();

// The first muxer error since the last call, if any.
std::optional<std::string> takeMuxerError();

// The first encoder error since the last call, if any.
std::optional<std::string> takeEncoderError();
