/*
 * Decides for each audio, subtitle, attachment or other stream of the input whether it is copied,
 * encoded anew or left out, given the user's choices and what the output container can hold.
 * checkAudioChoice judges the named audio encoder by itself; planStream then judges one stream at
 * a time. Audio or subtitles that do not fit raise a UsageError naming options that would help,
 * while attachments are dropped with a notice.
 */
#include "cli/stream_plan.h"

#include "cli/encoder_names.h"
#include "cli/errors.h"
#include "cli/notices.h"

namespace {

// Containers without a table of codecs (GIF, Ogg) hold for sure only their
// own defaults; `tried` takes the others on trust.
bool holds(const AVOutputFormat& container, AVCodecID codec, bool tried = false) {
  // The answer is 1 for yes, 0 for no and negative when the container cannot tell; only the last
  // case falls through to the defaults and `tried`.
  const int answer = avformat_query_codec(&container, codec, FF_COMPLIANCE_NORMAL);
  if (answer >= 0) return answer == 1;
  return tried || codec == container.audio_codec || codec == container.subtitle_codec;
}

const AVCodec* webmAudio() { return encoderNamed("opus"); }

std::string streamText(const AVStream& stream, const char* kind) {
  return std::string("the input's ") + avcodec_get_name(stream.codecpar->codec_id) + " " + kind +
         " (stream " + std::to_string(stream.index) + ")";
}

StreamPlan planAudio(const AVStream& stream, const StreamChoices& choices,
                     const AVOutputFormat& container) {
  if (choices.noAudio) return {StreamPlan::leave, nullptr};
  // A named encoder is used without asking the container, and its pointer is not tested:
  // checkAudioChoice has to have accepted the name before.
  if (!choices.audioCodec.empty() && choices.audioCodec != "copy") {
    return {StreamPlan::encode, encoderNamed(choices.audioCodec)};
  }
  // An explicit "copy" counts an unsure container as a yes; with no choice made, only its default
  // codecs pass such a container.
  if (holds(container, stream.codecpar->codec_id, choices.audioCodec == "copy")) {
    return {StreamPlan::copy, nullptr};
  }
  // Opus replaces the audio only when the user chose nothing. An explicit "copy" that WebM
  // refuses, or a build without an Opus encoder, goes on to the error.
  if (choices.audioCodec.empty() && std::string(container.name) == "webm" && webmAudio()) {
    return {StreamPlan::encode, webmAudio()};
  }
  const std::string suggested = container.audio_codec == AV_CODEC_ID_NONE
                                    ? std::string(": add --no-audio")
                                    : std::string(": add --audio-codec ") +
                                          avcodec_get_name(container.audio_codec) +
                                          " or --no-audio, or choose .mkv";
  throw UsageError(std::string("the ") + container.name + " container cannot hold " +
                   streamText(stream, "audio") + suggested);
}

}  // namespace

void checkAudioChoice(const StreamChoices& choices, const AVOutputFormat& container) {
  const std::string& name = choices.audioCodec;
  // Neither case names an encoder; whether the stream's own codec fits is decided later in
  // planAudio.
  if (name.empty() || name == "copy") return;
  const AVCodec* codec = encoderNamed(name);
  if (codec == nullptr) throw UsageError("--audio-codec '" + name + "': " + noEncoderText(name));
  if (codec->type != AVMEDIA_TYPE_AUDIO) {
    throw UsageError("--audio-codec '" + name + "' is not an audio encoder");
  }
  // The codec is asked about rather than the encoder's name, and an unsure container is accepted
  // since the user asked for this encoder.
  if (!holds(container, codec->id, true)) {
    throw UsageError(std::string("the ") + container.name + " container cannot hold " + name +
                     " audio: try --audio-codec " + avcodec_get_name(container.audio_codec));
  }
}

StreamPlan planStream(const AVStream& stream, const StreamChoices& choices,
                      const AVOutputFormat& container) {
  switch (stream.codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      return planAudio(stream, choices, container);
    case AVMEDIA_TYPE_SUBTITLE:
      if (choices.noSubtitles) return {StreamPlan::leave, nullptr};
      if (holds(container, stream.codecpar->codec_id)) return {StreamPlan::copy, nullptr};
      throw UsageError(std::string("the ") + container.name + " container cannot hold " +
                       streamText(stream, "subtitles") + ": add --no-subtitles, or choose .mkv");
    case AVMEDIA_TYPE_ATTACHMENT:
      // Fonts for the subtitles, mostly: Matroska is the container that holds them.
      if (std::string(container.name) == "matroska") return {StreamPlan::copy, nullptr};
      notice("the " + std::string(container.name) + " container cannot hold attachments: " +
             streamText(stream, "attachment") + " is left out (.mkv keeps it)");
      return {StreamPlan::leave, nullptr};
    // Video streams land here as well, so this plan never copies them.
    default:
      return {StreamPlan::leave, nullptr};
  }
}
