/*
 * Decides for each input stream whether it is copied, re-encoded, kept as cover art or left out.
 * Audio and subtitles that the container cannot hold end in a UsageError that suggests options,
 * while cover art and attachments are dropped with a notice. checkAudioChoice has to run before
 * planStream when the user names an audio encoder, because planAudio looks the name up without
 * testing the result.
 */
#include "cli/media/stream_plan.h"

#include "cli/errors.h"
#include "cli/media/encoder_names.h"
#include "cli/notices.h"

namespace {

// May be null when FFmpeg has no such encoder, which planAudio tests before relying on it.
const AVCodec* webmAudio() { return encoderNamed("opus"); }

// Reads like "the input's aac audio (stream 1)", to fit into the middle of both notices and
// errors.
std::string streamText(const AVStream& stream, const char* kind) {
  return std::string("the input's ") + avcodec_get_name(stream.codecpar->codec_id) + " " + kind +
         " (stream " + std::to_string(stream.index) + ")";
}

// Tells the user about private data as a side effect, so call it only once the copy is decided.
StreamPlan copied(const AVStream& stream, const char* kind, const Container& container) {
  tellPrivateData(container, stream.codecpar->codec_id, streamText(stream, kind));
  return {StreamPlan::copy, nullptr};
}

// The order sets the priority: --no-audio beats a codec name, and a named encoder re-encodes even
// audio that the container could hold as it is.
StreamPlan planAudio(const AVStream& stream, const StreamChoices& choices,
                     const Container& container) {
  if (choices.noAudio) return {StreamPlan::leave, nullptr};
  if (!choices.audioCodec.empty() && choices.audioCodec != "copy") {
    return {StreamPlan::encode, encoderNamed(choices.audioCodec)};
  }
  if (holds(container, stream.codecpar->codec_id, choices.audioCodec == "copy")) {
    return copied(stream, "audio", container);
  }
  // Only without a choice by the user: an explicit "copy" is not quietly turned into a re-encode
  // but falls through to the error.
  if (choices.audioCodec.empty() && std::string(container.name()) == "webm" && webmAudio()) {
    return {StreamPlan::encode, webmAudio()};
  }
  // A container with no audio codec of its own leaves --no-audio as the only advice.
  const AVCodecID own = ownAudioCodec(container);
  const std::string suggested = own == AV_CODEC_ID_NONE
                                    ? std::string(": add --no-audio")
                                    : std::string(": add --audio-codec ") + avcodec_get_name(own) +
                                          " or --no-audio, or choose .mkv";
  throw UsageError(std::string("the ") + container.name() + " container cannot hold " +
                   streamText(stream, "audio") + suggested);
}

// Cover art comes as a video stream of one picture.
StreamPlan planCover(const AVStream& stream, const Container& container) {
  // The stream is marked as a cover but carries no picture, so there is nothing to keep or to
  // tell.
  if (stream.attached_pic.size == 0) return {StreamPlan::leave, nullptr};
  const CoverArt place = coverArtIn(container);
  // A cover stored as an attachment needs no codec check; one stored as a picture stream does.
  if (place == CoverArt::attachment ||
      (place == CoverArt::pictureStream && holds(container, stream.codecpar->codec_id))) {
    return {StreamPlan::cover, nullptr};
  }
  notice("the " + std::string(container.name()) + " container cannot hold " +
         streamText(stream, "cover art") + ": it is left out (.mkv and .mp4 keep it)");
  return {StreamPlan::leave, nullptr};
}

}  // namespace

// FFmpeg reads back what it writes as private data; other players may not.
void tellPrivateData(const Container& container, AVCodecID codec, const std::string& what) {
  // Callers need not test first: for other containers and codecs this does nothing.
  if (!holdsOnlyAsPrivateData(container, codec)) return;
  notice(".m2ts has no stream type for " + what +
         ": it is written as private data, which players other than FFmpeg may not recognise "
         "(.ts has one)");
}

void checkAudioChoice(const StreamChoices& choices, const Container& container) {
  const std::string& name = choices.audioCodec;
  // Neither names an encoder; whether the input's own audio fits is settled stream by stream in
  // planAudio.
  if (name.empty() || name == "copy") return;
  const AVCodec* codec = encoderNamed(name);
  // Has to precede the type and container tests, which read through the pointer.
  if (codec == nullptr) throw UsageError("--audio-codec '" + name + "': " + noEncoderText(name));
  if (codec->type != AVMEDIA_TYPE_AUDIO) {
    throw UsageError("--audio-codec '" + name + "' is not an audio encoder");
  }
  if (!holds(container, codec->id, true)) {
    throw UsageError(std::string("the ") + container.name() + " container cannot hold " + name +
                     " audio: try --audio-codec " + avcodec_get_name(ownAudioCodec(container)));
  }
  // Re-encoded audio gets its notice here, since planAudio gives one only for streams it copies.
  tellPrivateData(container, codec->id, name + " audio");
}

StreamPlan planStream(const AVStream& stream, const StreamChoices& choices,
                      const Container& container) {
  switch (stream.codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      return planAudio(stream, choices, container);
    case AVMEDIA_TYPE_SUBTITLE:
      // Tested before the container, so that --no-subtitles gets past the error below, as its text
      // promises.
      if (choices.noSubtitles) return {StreamPlan::leave, nullptr};
      if (holds(container, stream.codecpar->codec_id)) {
        return copied(stream, "subtitles", container);
      }
      throw UsageError(std::string("the ") + container.name() + " container cannot hold " +
                       streamText(stream, "subtitles") + ": add --no-subtitles, or choose .mkv");
    case AVMEDIA_TYPE_ATTACHMENT:
      // Fonts for the subtitles, mostly: Matroska is the container that holds them.
      if (holdsAttachments(container)) return {StreamPlan::copy, nullptr};
      notice("the " + std::string(container.name()) + " container cannot hold attachments: " +
             streamText(stream, "attachment") + " is left out (.mkv keeps it)");
      return {StreamPlan::leave, nullptr};
    case AVMEDIA_TYPE_VIDEO:
      // Only covers are planned here. The video proper is left out of the copying because the
      // output gets its denoised version from the encoder.
      if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
        return planCover(stream, container);
      }
      return {StreamPlan::leave, nullptr};
    // Data streams and unknown types are dropped without a notice.
    default:
      return {StreamPlan::leave, nullptr};
  }
}
