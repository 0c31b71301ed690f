/*
 * Chooses FFmpeg's muxer from the output path and answers questions about what it can store.
 * containerFor() makes the Container that the other functions take; they keep no state and can be
 * called in any order. They tell muxers apart by FFmpeg's short name, and .m2ts from other MPEG-TS
 * by the bluray flag. Codec questions go to the table below for MPEG-TS and to FFmpeg for the
 * rest.
 */
#include "cli/media/container.h"

#include <cstring>
#include <initializer_list>

#include "cli/errors.h"

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Compares whole names, so related muxers such as mov and mp4 must each be listed.
bool named(const Container& container, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (std::strcmp(container.name(), name) == 0) return true;
  }
  return false;
}

bool isTransportStream(const Container& container) { return named(container, {"mpegts"}); }

// What FFmpeg 5.1's MPEG-TS muxer writes with a stream type that readers
// know. In .m2ts the Blu-ray types apply: the codecs outside them become
// private data there, which FFmpeg still reads back.
struct TransportCodec {
  AVCodecID codec;
  bool inTs;
  bool inBluray;
};
constexpr TransportCodec transportCodecs[] = {
    {AV_CODEC_ID_MPEG1VIDEO, true, false},
    {AV_CODEC_ID_MPEG2VIDEO, true, true},
    {AV_CODEC_ID_MPEG4, true, false},
    {AV_CODEC_ID_H264, true, true},
    {AV_CODEC_ID_HEVC, true, true},
    {AV_CODEC_ID_VC1, true, true},
    {AV_CODEC_ID_CAVS, true, false},
    {AV_CODEC_ID_DIRAC, true, false},
    {AV_CODEC_ID_MP2, true, false},
    {AV_CODEC_ID_MP3, true, false},
    {AV_CODEC_ID_AAC, true, false},
    {AV_CODEC_ID_AAC_LATM, true, false},
    {AV_CODEC_ID_AC3, true, true},
    {AV_CODEC_ID_EAC3, true, true},
    {AV_CODEC_ID_DTS, true, true},
    {AV_CODEC_ID_OPUS, true, false},
    {AV_CODEC_ID_TRUEHD, false, true},
    {AV_CODEC_ID_PCM_BLURAY, false, true},
    {AV_CODEC_ID_DVB_SUBTITLE, true, false},
    {AV_CODEC_ID_DVB_TELETEXT, true, false},
    {AV_CODEC_ID_HDMV_PGS_SUBTITLE, false, true},
};

// Null means that MPEG-TS does not hold the codec, in either form.
const TransportCodec* transportCodec(AVCodecID codec) {
  for (const TransportCodec& known : transportCodecs) {
    if (known.codec == codec) return &known;
  }
  return nullptr;
}

}  // namespace

Container containerFor(const std::string& path) {
  const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
  if (format == nullptr) {
    throw UsageError("cannot tell the container from output " + quoted(path) +
                     ": give it an extension such as .mp4 or .mkv");
  }
  // Muxers with this flag open their outputs themselves, as the one for numbered pictures does.
  if ((format->flags & AVFMT_NOFILE) != 0) {
    throw UsageError("output " + quoted(path) + " names " + format->long_name +
                     ", which is not one video file: use a container such as .mp4 or .mkv");
  }
  // FFmpeg's MPEG-TS muxer writes Blu-ray's packets for this extension alone.
  const bool m2ts = av_match_ext(path.c_str(), "m2ts") != 0;
  return {format, std::strcmp(format->name, "mpegts") == 0 && m2ts};
}

bool holds(const Container& container, AVCodecID codec, bool tried) {
  if (isTransportStream(container)) {
    const TransportCodec* known = transportCodec(codec);
    // The Blu-ray types add to the plain ones: TrueHD is refused in .ts and held in .m2ts, while
    // MP3 is held in both.
    return known != nullptr && (known->inTs || (container.bluray && known->inBluray));
  }
  const AVOutputFormat& format = *container.format;
  const int answer = avformat_query_codec(&format, codec, FF_COMPLIANCE_NORMAL);
  // A negative answer means FFmpeg cannot tell. A 0 is a firm no, which `tried` does not override.
  if (answer >= 0) return answer == 1;
  return tried || codec == format.audio_codec || codec == format.subtitle_codec;
}

AVCodecID ownAudioCodec(const Container& container) {
  // The muxer's default knows nothing of the bluray flag, so .m2ts gets a codec that has a Blu-ray
  // type in the table.
  return container.bluray ? AV_CODEC_ID_AC3 : container.format->audio_codec;
}

bool holdsOnlyAsPrivateData(const Container& container, AVCodecID codec) {
  if (!isTransportStream(container) || !container.bluray) return false;
  const TransportCodec* known = transportCodec(codec);
  // In .m2ts this is true for MP3 and false for H.264; a codec outside the table is not held at
  // all, so it gives false too.
  return known != nullptr && !known->inBluray;
}

bool keepsRotation(const Container& container) {
  return named(container, {"mov", "mp4", "3gp", "3g2", "ipod", "ismv", "psp", "f4v"});
}

bool holdsAttachments(const Container& container) { return named(container, {"matroska"}); }

CoverArt coverArtIn(const Container& container) {
  if (named(container, {"mp4", "ipod", "f4v"})) return CoverArt::pictureStream;
  if (holdsAttachments(container)) return CoverArt::attachment;
  return CoverArt::none;
}

bool isAvi(const Container& container) { return named(container, {"avi"}); }
