// FFmpeg reports much damage only in its log: decoders conceal broken data
// and demuxers end early at a cut. Errors that a demuxer or a decoder logs are
// kept, so that reading can stop with FFmpeg's own words; so are a muxer's,
// which say why a container refuses its streams. Nothing is printed.
#pragma once

#include <optional>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

void captureLibraryErrors();

// The first demuxer or decoder error since the last call, if any.
std::optional<std::string> takeLibraryError();

// The first muxer error since the last call, if any.
std::optional<std::string> takeMuxerError();

// What one decoder logs, kept apart from the errors above: a decoder that runs
// beside the input's must not have its errors taken for the input's damage.
class DecoderErrors {
 public:
  // From now on `decoder` (and its threads' copies of it) log here.
  void listenTo(AVCodecContext& decoder);
  // The first error since the last call, if any.
  std::optional<std::string> take();
  // For the log, which holds its lock.
  void keep(std::string message);

 private:
  std::optional<std::string> first_;
};
