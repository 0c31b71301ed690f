// The container that OUTPUT's extension names, and what it can hold: codecs,
// the display matrix, cover art. FFmpeg's muxers answer for most codecs; for
// MPEG-TS, which cannot be asked, a table of the streams it gives a type of
// their own says.
#pragma once

#include <string>

#include "cli/media/av_handles.h"

struct Container {
  const AVOutputFormat* format;
  bool bluray;  // MPEG-TS in Blu-ray's 192-byte packets (.m2ts), with types of its own

  const char* name() const { return format->name; }
};

// Throws UsageError for an extension that names no container, or no file.
Container containerFor(const std::string& path);

// Containers without a table of codecs (GIF, Ogg) hold for sure only their
// own defaults; `tried` takes the others on trust.
bool holds(const Container& container, AVCodecID codec, bool tried = false);

// The audio codec the container calls its own: the one to suggest.
AVCodecID ownAudioCodec(const Container& container);

// Held, but as private data that players other than FFmpeg may not
// recognise: some codecs in .m2ts.
bool holdsOnlyAsPrivateData(const Container& container, AVCodecID codec);

// Whether it stores a stream's display matrix (rotation), as MP4 and
// QuickTime do; FFmpeg 5.1's Matroska, WebM, AVI and MPEG-TS muxers do not.
bool keepsRotation(const Container& container);

// Attachments (the subtitles' fonts): Matroska holds them.
bool holdsAttachments(const Container& container);

// How it holds cover art (a picture attached to the file): as an attached
// picture stream, as an attachment, or not at all.
enum class CoverArt { none, pictureStream, attachment };
CoverArt coverArtIn(const Container& container);

bool isAvi(const Container& container);
