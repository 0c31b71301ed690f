// What becomes of the input's streams other than the main video: audio and
// subtitles copied packet for packet where the container holds them, audio
// re-encoded where asked (or, for WebM, where it must be), attachments (the
// subtitles' fonts) copied into Matroska, cover art kept where the container
// has a place for it, the rest left out.
#pragma once

#include <string>

#include "cli/media/av_handles.h"
#include "cli/media/container.h"
#include "cli/options.h"

struct StreamPlan {
  // `cover`: the picture attached to the file, as the container holds one.
  enum Carry { leave, copy, encode, cover } carry;
  const AVCodec* encoder;  // for `encode`
};

// A notice when the container holds the codec only as private data.
void tellPrivateData(const Container& container, AVCodecID codec, const std::string& what);

// Checks --audio-codec against the container before any work. Throws UsageError.
void checkAudioChoice(const StreamChoices& choices, const Container& container);

// Throws UsageError when the container cannot hold the stream as it is and
// nothing was chosen, naming what would work. What is left out or kept
// only in part gets a notice.
StreamPlan planStream(const AVStream& stream, const StreamChoices& choices,
                      const Container& container);
