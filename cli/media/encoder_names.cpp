/*
 * Resolves a name to an encoder, or explains why it cannot. The name is tried as an encoder's own
 * first, then as a format's, whose preferred encoders come before others that FFmpeg has.
 * encoderNamed() and noEncoderText() share these lookups, so the message agrees with the search.
 */
#include "cli/media/encoder_names.h"

#include <utility>
#include <vector>

namespace {

// The encoders people mean by a format's name, best first: FFmpeg has none
// of its own for most of these, and its Opus and Vorbis are experimental.
struct Preferred {
  AVCodecID format;
  std::vector<const char*> encoders;
};
const Preferred preferredEncoders[] = {
    {AV_CODEC_ID_H264, {"libx264"}},
    {AV_CODEC_ID_HEVC, {"libx265"}},
    {AV_CODEC_ID_VP8, {"libvpx"}},
    {AV_CODEC_ID_VP9, {"libvpx-vp9"}},
    {AV_CODEC_ID_AV1, {"libsvtav1", "libaom-av1", "librav1e"}},
    {AV_CODEC_ID_MP3, {"libmp3lame"}},
    {AV_CODEC_ID_OPUS, {"libopus"}},
    {AV_CODEC_ID_VORBIS, {"libvorbis"}},
};

// Other spellings of formats' names.
constexpr std::pair<const char*, const char*> aliases[] = {{"h265", "hevc"}, {"avc", "h264"}};

// Turns h265 into hevc before asking FFmpeg; null when the name is no format's.
const AVCodecDescriptor* formatNamed(const std::string& name) {
  for (const auto& [alias, format] : aliases) {
    if (name == alias) return avcodec_descriptor_get_by_name(format);
  }
  return avcodec_descriptor_get_by_name(name.c_str());
}

std::vector<const char*> preferredFor(AVCodecID format) {
  for (const Preferred& entry : preferredEncoders) {
    if (entry.format == format) return entry.encoders;
  }
  return {};
}

// Experimental encoders write files that others may not read; hardware ones
// fail without their device.
bool dependable(const AVCodec& codec) {
  return (codec.capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)) == 0;
}

std::vector<const AVCodec*> encodersOf(AVCodecID format) {
  std::vector<const AVCodec*> found;
  void* at = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&at)) {
    // The iteration yields decoders as well, so both conditions are needed.
    if (av_codec_is_encoder(codec) != 0 && codec->id == format) found.push_back(codec);
  }
  return found;
}

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names read "a, b or c", two "a or b", and one stands alone.
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return text;
}

}  // namespace

const AVCodec* encoderNamed(const std::string& name) {
  const AVCodec* exact = avcodec_find_encoder_by_name(name.c_str());
  // FFmpeg's own experimental encoder is called opus, so that name goes on to find libopus; the
  // exact match is kept as a last resort.
  if (exact != nullptr && dependable(*exact)) return exact;
  const AVCodecDescriptor* format = formatNamed(name);
  // A name such as h264_nvenc is no format's, so the encoder it names is returned although it
  // needs hardware, or null if there is none.
  if (format == nullptr) return exact;
  for (const char* preferred : preferredFor(format->id)) {
    if (const AVCodec* codec = avcodec_find_encoder_by_name(preferred)) return codec;
  }
  for (const AVCodec* codec : encodersOf(format->id)) {
    if (dependable(*codec)) return codec;
  }
  return exact;
}

// Meant for a name that encoderNamed() returned null for: any encoders found here are then known
// to be hardware or experimental, as the message says. If h265 finds only hevc_nvenc, the text
// names that one.
std::string noEncoderText(const std::string& name) {
  const AVCodecDescriptor* format = formatNamed(name);
  if (format == nullptr) return "no such encoder";
  std::vector<std::string> present;
  for (const AVCodec* codec : encodersOf(format->id)) present.emplace_back(codec->name);
  if (!present.empty()) {
    return "FFmpeg here writes " + std::string(format->name) + " only with " + listed(present) +
           " (hardware or experimental): name one to use it";
  }
  std::vector<std::string> wanted;
  for (const char* preferred : preferredFor(format->id)) wanted.emplace_back(preferred);
  if (wanted.empty()) return "FFmpeg here has no encoder for " + std::string(format->name);
  return "FFmpeg here has no " + std::string(format->name) + " encoder: " + listed(wanted) +
         " writes it, in an FFmpeg built with " + (wanted.size() == 1 ? "it" : "one of them");
}
