// Encoders as people name them: FFmpeg's own names (libx265), or the name of
// the format they write (hevc, h264, vp9, av1, mp3), which finds the encoder
// most people mean for it.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

// The encoder for `name`, of any kind (the caller checks it is the one it
// needs); nullptr when there is none.
const AVCodec* encoderNamed(const std::string& name);

// Why `name` finds no encoder, naming the ones that would write it where
// there are any: "no such encoder", or "FFmpeg here has no AV1 encoder:
// libsvtav1, libaom-av1 or librav1e writes it".
std::string noEncoderText(const std::string& name);
