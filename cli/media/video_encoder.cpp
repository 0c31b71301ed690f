#include "cli/media/video_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/errors.h"
#include "cli/media/container.h"
#include "cli/media/encoder_names.h"
#include "cli/media/frame_converter.h"
#include "cli/media/library_errors.h"
#include "cli/media/pixel_format.h"
#include "cli/media/stream_plan.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

constexpr const char* defaultEncoder = "libx264";
constexpr const char* webmEncoder = "libvpx-vp9";
constexpr const char* losslessEncoder = "ffv1";
constexpr double defaultCrf = 18.0;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

const AVOption* crfOption(const AVCodec& codec) {
  if (codec.priv_class == nullptr) return nullptr;
  const AVClass* options = codec.priv_class;
  return av_opt_find(&options, "crf", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

// x264 and x265 declare any float as their CRF and fail later, or quietly
// clamp: their real scale is 0 to 51.
struct CrfScale {
  const char* encoder;
  double lowest;
  double highest;
};
constexpr CrfScale knownCrfScales[] = {
    {"libx264", 0, 51}, {"libx264rgb", 0, 51}, {"libx265", 0, 51}};

// A bit rate or quantiser given in --encoder-options replaces the default CRF.
std::optional<double> chooseCrf(const AVCodec& codec, std::optional<double> requested,
                                bool rateGiven) {
  const AVOption* option = crfOption(codec);
  if (option == nullptr) {
    if (requested) throw UsageError(std::string("--crf: encoder ") + codec.name + " has no CRF");
    return std::nullopt;
  }
  if (rateGiven && !requested) return std::nullopt;
  double lowest = std::max(0.0, option->min);
  double highest = option->max;
  for (const CrfScale& scale : knownCrfScales) {
    if (std::string(codec.name) == scale.encoder) {
      lowest = scale.lowest;
      highest = scale.highest;
    }
  }
  const double value = requested.value_or(defaultCrf);
  if (value < lowest || value > highest) {
    throw UsageError("--crf " + number(value) + " is out of range for " + codec.name + " (" +
                     number(lowest) + " to " + number(highest) + ")");
  }
  return value;
}

constexpr const char* x26xPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                       "medium",    "slow",      "slower",   "veryslow", "placebo"};

// The encoder's own speed setting: x264, x265 and SVT-AV1 name it preset,
// libvpx deadline, libaom cpu-used and rav1e speed.
std::string speedOption(const AVCodec& codec) {
  const std::string name = codec.name;
  if (name.rfind("libvpx", 0) == 0) return "deadline";
  if (name == "libaom-av1") return "cpu-used";
  if (name == "librav1e") return "speed";
  return "preset";
}

// Names that the encoders check only once opened are checked here, before any work.
std::string chooseSpeed(const AVCodec& codec, const std::string& name) {
  if (name.empty()) return name;
  const std::string option = speedOption(codec);
  const AVClass* options = codec.priv_class;
  if (options == nullptr ||
      av_opt_find(&options, option.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) == nullptr) {
    throw UsageError(std::string("--encoder-preset: encoder ") + codec.name +
                     " has no speed preset");
  }
  const std::string encoder = codec.name;
  if (encoder != "libx264" && encoder != "libx264rgb" && encoder != "libx265") {
    const std::string refused = refusedValue(codec, option, name);
    if (refused.empty()) return name;
    throw UsageError("--encoder-preset '" + name + "' is not one of " + encoder + "'s: " + refused);
  }
  std::string known;
  for (const char* preset : x26xPresets) {
    if (name == preset) return name;
    known += std::string(known.empty() ? "" : ", ") + preset;
  }
  throw UsageError("--encoder-preset '" + name + "' is not one of " + encoder + "'s: " + known);
}

AVPixelFormat encoderFormat(const EncoderChoice& choice, const AVCodecContext& decoder, int width,
                            int height) {
  // Exactly the filter's frames, with the input's alpha where it has one.
  if (choice.lossless) return holdsAlpha(decoder.pix_fmt) ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
  if (choice.pixelFormat != AV_PIX_FMT_NONE) return choice.pixelFormat;
  return eightBitFormatFor(*choice.codec, decoder.pix_fmt, width, height);
}

// YUV written from RGB gets a stated matrix, BT.709, so players need not guess.
void describeColour(AVCodecContext& encoder, const AVCodecContext& decoder) {
  encoder.color_primaries = decoder.color_primaries;
  encoder.color_trc = decoder.color_trc;
  if (isRgbFormat(encoder.pix_fmt)) {
    encoder.colorspace = AVCOL_SPC_RGB;
  } else if (isRgbFormat(decoder.pix_fmt)) {
    encoder.colorspace = AVCOL_SPC_BT709;
    encoder.color_range = AVCOL_RANGE_MPEG;
  } else {
    encoder.colorspace = decoder.colorspace;
    encoder.color_range = decoder.color_range;
    encoder.chroma_sample_location = decoder.chroma_sample_location;
  }
}

// H.264 wherever it goes (MPEG-TS too, rather than FFmpeg's MPEG-2 at 200
// kb/s); WebM holds VP9 and AV1 only, and containers that hold neither (GIF,
// Ogg, MXF) get the encoder they name as their own.
std::string defaultEncoderFor(const Container& container) {
  if (std::string(container.name()) == "webm") return webmEncoder;
  if (holds(container, AV_CODEC_ID_H264)) return defaultEncoder;
  const AVCodec* own = avcodec_find_encoder(container.format->video_codec);
  return own != nullptr ? own->name : defaultEncoder;
}

// What to change where the encoder does not fit the container.
std::string containerFix(const VideoOptions& options, const Container& container) {
  if (options.preview != 0) return "--preview writes FFV1; give OUTPUT the extension .mkv";
  if (options.lossless) return "--lossless needs .mkv or .avi (--container mkv with --output-dir)";
  return "try --codec " + defaultEncoderFor(container) +
         (std::string(container.name()) == "matroska" ? "" : ", or choose .mkv");
}

// SVT-AV1 logs to standard error by itself, a banner of some twenty lines,
// at the level its environment sets: errors only, unless the user set one.
void quietenSvtAv1(const AVCodec& codec) {
  if (std::string(codec.name) == "libsvtav1") setenv("SVT_LOG", "1", 0);
}

}  // namespace

EncoderChoice chooseEncoder(const VideoOptions& options, const Container& container, bool quiet,
                            int threads) {
  const std::string name = options.lossless        ? losslessEncoder
                           : options.codec.empty() ? defaultEncoderFor(container)
                                                   : options.codec;
  const AVCodec* codec = encoderNamed(name);
  if (codec == nullptr) throw UsageError("--codec " + quoted(name) + ": " + noEncoderText(name));
  if (codec->type != AVMEDIA_TYPE_VIDEO) {
    throw UsageError("--codec " + quoted(name) + " is not a video encoder");
  }
  if (!holds(container, codec->id, true)) {
    throw UsageError(std::string("the ") + container.name() + " container cannot hold " +
                     codec->name + " video: " + containerFix(options, container));
  }
  tellPrivateData(container, codec->id, std::string(codec->name) + " video");
  checkAudioChoice(options.streams, container);
  EncoderOptions settings(options.encoderOptions, *codec,
                          {{"crf", "--crf N"},
                           {speedOption(*codec), "--encoder-preset NAME"},
                           {"threads", "--threads N"}});
  quietenSvtAv1(*codec);
  return {codec,
          chooseCrf(*codec, options.crf, settings.setsRate()),
          options.lossless,
          requestedFormat(*codec, options.pixelFormat),
          chooseSpeed(*codec, options.encoderPreset),
          std::move(settings),
          quiet,
          threads,
          isAvi(container)};
}

namespace {

// FFV1 version 3 with slice checksums, so that damage to the file shows when
// it is read, in slices that are coded on threads of their own. The number of
// slices is fixed, so the bytes are the same for any number of threads; too
// small a picture for them gets the encoder's own.
int setUpFfv1(AVCodecContext& encoder) {
  constexpr int slices = 16;  // four by four
  encoder.level = 3;
  if (encoder.width >= 4 && encoder.height >= 4) encoder.slices = slices;
  return av_opt_set_int(encoder.priv_data, "slicecrc", 1, 0);
}

AVRational frameRate(const MediaInput& input) {
  // FFmpeg's guessing functions take non-const pointers but only read.
  return av_guess_frame_rate(const_cast<AVFormatContext*>(&input.format()),
                             const_cast<AVStream*>(&input.videoStream()), nullptr);
}

struct SetUp {
  const EncoderChoice& choice;
  const MediaInput& input;
  const EncodedPictures& pictures;
  AVPixelFormat pixelFormat;
  AVRational timeBase;
};

// The input's size, or turned a quarter; its pixels' aspect with it.
void setGeometry(AVCodecContext& encoder, const MediaInput& input, bool sideways) {
  // FFmpeg's guessing functions take non-const pointers but only read.
  auto* format = const_cast<AVFormatContext*>(&input.format());
  auto* stream = const_cast<AVStream*>(&input.videoStream());
  const AVRational aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
  encoder.width = sideways ? input.decoder().height : input.decoder().width;
  encoder.height = sideways ? input.decoder().width : input.decoder().height;
  encoder.sample_aspect_ratio = sideways && aspect.num != 0 ? av_inv_q(aspect) : aspect;
}

// The encoder set up and opened; FFmpeg's error code.
int openWith(const SetUp& setUp, CodecContextPtr& encoder) {
  const EncoderChoice& choice = setUp.choice;
  const AVCodecContext& decoder = setUp.input.decoder();
  encoder = newCodecContext(*choice.codec);
  setGeometry(*encoder, setUp.input, setUp.pictures.sideways);
  encoder->pix_fmt = setUp.pixelFormat;
  encoder->time_base = setUp.timeBase;
  encoder->framerate = frameRate(setUp.input);
  encoder->thread_count = choice.threads;
  if (choice.inDisplayOrder) encoder->max_b_frames = 0;
  describeColour(*encoder, decoder);
  // Interlaced stays interlaced: the woven frames are coded as fields where
  // the encoder can, so players still deinterlace them.
  encoder->field_order = decoder.field_order;
  if (isInterlaced(decoder.field_order)) {
    encoder->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  }
  int code = 0;
  if (choice.crf) code = av_opt_set_double(encoder->priv_data, "crf", *choice.crf, 0);
  if (code >= 0 && !choice.speed.empty()) {
    code =
        av_opt_set(encoder->priv_data, speedOption(*choice.codec).c_str(), choice.speed.c_str(), 0);
    if (code < 0) throw UsageError("--encoder-preset '" + choice.speed + "': " + avErrorText(code));
  }
  // VP9 encodes rows of tiles on several threads only when asked.
  if (code >= 0 && std::string(choice.codec->name) == "libvpx-vp9") {
    code = av_opt_set_int(encoder->priv_data, "row-mt", 1, 0);
  }
  if (code >= 0) code = choice.options.applyTo(*encoder);
  // The container needs its global header, whatever flags were given.
  if (setUp.pictures.globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // x265 writes its log to standard error itself, a dozen lines a run; the
  // user's own parameters come after, and may change it.
  if (code >= 0 && std::string(choice.codec->name) == "libx265") {
    std::string parameters = choice.quiet ? "log-level=none" : "log-level=error";
    if (const auto given = choice.options.value("x265-params")) parameters += ":" + *given;
    code = av_opt_set(encoder->priv_data, "x265-params", parameters.c_str(), 0);
  }
  if (code >= 0 && choice.codec->id == AV_CODEC_ID_FFV1) code = setUpFfv1(*encoder);
  // x264 and x265 refuse such a size only after allocating, and leak then.
  const std::string name = choice.codec->name;
  if (oddForChroma(encoder->pix_fmt, encoder->width, encoder->height) &&
      name.rfind("libx26", 0) == 0) {
    return AVERROR(EINVAL);
  }
  takeEncoderError();  // of an attempt before
  return code < 0 ? code : avcodec_open2(encoder.get(), choice.codec, nullptr);
}

// Encoders that open only with an option people do not know to give.
struct NeededOption {
  const char* encoder;
  const char* option;
  const char* fix;
};
constexpr NeededOption neededOptions[] = {
    {"dnxhd", "profile",
     "DNxHD has only a few fixed sizes and bit rates: add --encoder-options profile=dnxhr_hq "
     "(or dnxhr_lb, dnxhr_sq, dnxhr_hqx, dnxhr_444) for DNxHR, which takes any size from "
     "256x120"},
};

// The option the encoder needs, else its own words, else FFmpeg's code.
std::string whyNotOpened(const EncoderChoice& choice, int code) {
  for (const NeededOption& needed : neededOptions) {
    if (std::string(choice.codec->name) == needed.encoder && !choice.options.value(needed.option))
      return needed.fix;
  }
  return takeEncoderError().value_or(avErrorText(code));
}

}  // namespace

CodecContextPtr openEncoder(const EncoderChoice& choice, const MediaInput& input,
                            const EncodedPictures& pictures) {
  CodecContextPtr encoder;
  // Frames keep their own timestamps where the encoder takes the input's
  // time base; MPEG-1/2 and others take only one frame's duration. Theora
  // takes its frame rate from the time base, and Ogg counts its frames by it.
  const AVCodecContext& decoder = input.decoder();
  const AVPixelFormat format = pictures.sideways
                                   ? encoderFormat(choice, decoder, decoder.height, decoder.width)
                                   : encoderFormat(choice, decoder, decoder.width, decoder.height);
  const AVRational rate = frameRate(input);
  const bool rateKnown = rate.num > 0 && rate.den > 0;
  const bool byFrame = rateKnown && choice.codec->id == AV_CODEC_ID_THEORA;
  const AVRational base = byFrame ? av_inv_q(rate) : input.videoStream().time_base;
  int code = openWith({choice, input, pictures, format, base}, encoder);
  if (code == AVERROR(EINVAL) && rateKnown && !byFrame) {
    code = openWith({choice, input, pictures, format, av_inv_q(rate)}, encoder);
  }
  if (code < 0 && oddForChroma(encoder->pix_fmt, encoder->width, encoder->height)) {
    throw UsageError(std::string(av_get_pix_fmt_name(encoder->pix_fmt)) + " cannot hold " +
                     std::to_string(encoder->width) + "x" + std::to_string(encoder->height) +
                     " video, whose chroma needs an even size: use --pix-fmt yuv444p");
  }
  if (code < 0) {
    const std::string refused =
        std::string("cannot open the ") + choice.codec->name + " encoder for " +
        std::to_string(encoder->width) + "x" + std::to_string(encoder->height) + " " +
        av_get_pix_fmt_name(encoder->pix_fmt) + " video: " + whyNotOpened(choice, code);
    if (code == AVERROR(ENOMEM)) throw IoError(refused);
    throw UsageError(refused);
  }
  return encoder;
}

FramePtr newEncoderPicture(const AVCodecContext& encoder) {
  FramePtr picture = newPicture(encoder.pix_fmt, encoder.width, encoder.height);
  picture->color_range = encoder.color_range;
  picture->colorspace = encoder.colorspace;
  picture->color_primaries = encoder.color_primaries;
  picture->color_trc = encoder.color_trc;
  picture->chroma_location = encoder.chroma_sample_location;
  picture->sample_aspect_ratio = encoder.sample_aspect_ratio;
  picture->interlaced_frame = isInterlaced(encoder.field_order) ? 1 : 0;
  picture->top_field_first =
      encoder.field_order == AV_FIELD_TT || encoder.field_order == AV_FIELD_TB ? 1 : 0;
  return picture;
}

bool isInterlaced(AVFieldOrder order) {
  return order != AV_FIELD_UNKNOWN && order != AV_FIELD_PROGRESSIVE;
}
