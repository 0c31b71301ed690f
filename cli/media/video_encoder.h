// The encoder for the denoised video: chosen and checked against the
// container before any work starts, opened once the input is known.
#pragma once

#include <optional>
#include <string>

#include "cli/media/av_handles.h"
#include "cli/media/container.h"
#include "cli/media/encoder_options.h"
#include "cli/media/media_input.h"
#include "cli/options.h"

struct EncoderChoice {
  const AVCodec* codec;
  std::optional<double> crf;  // only for encoders that have a constant-rate mode
  bool lossless;
  AVPixelFormat pixelFormat;  // the user's --pix-fmt; AV_PIX_FMT_NONE to choose
  std::string speed;          // --encoder-preset; empty for the encoder's default
  EncoderOptions options;     // --encoder-options, set after ours
  bool quiet;                 // no log of the encoder's own
  int threads;                // at most; 0 for one a core
  // No B-frames: AVI keeps no presentation times, and decoders would start
  // the video as many frames late as B-frames delay it. (The encoders AVI
  // holds take FFmpeg's setting for them.)
  bool inDisplayOrder;
};

// What the encoder is given besides the input: the container's needs and
// which way the frames are turned.
struct EncodedPictures {
  bool globalHeader;  // the container keeps the codec's headers itself
  bool sideways;      // the input's frames turned a quarter: width and height swap
};

// Throws UsageError for an unknown encoder, one that is not for video, one the
// container cannot hold, or a --crf, --pix-fmt, --encoder-preset or
// --encoder-options that the encoder cannot take.
EncoderChoice chooseEncoder(const VideoOptions& options, const Container& container, bool quiet,
                            int threads);

// The encoder set up for the input's video: size, aspect, rate, time base and
// colour description, field order. Unless the user chose one, the pixel format is an 8-bit
// one (the filter's precision) with the input's chroma layout (and alpha)
// where the encoder takes it.
// Throws UsageError when the encoder refuses the settings, naming the one it
// needs where known; IoError without the memory to open it.
CodecContextPtr openEncoder(const EncoderChoice& choice, const MediaInput& input,
                            const EncodedPictures& pictures);

// A picture in the encoder's format, with its colour description.
FramePtr newEncoderPicture(const AVCodecContext& encoder);

bool isInterlaced(AVFieldOrder order);
