// The pixel format of the denoised video as the encoder takes it. The filter
// delivers 8 bits a component, so more would only be stored, not kept.
#pragma once

#include <string>

#include "cli/av_handles.h"

// The largest number of bits a component of the format has.
int componentBits(AVPixelFormat format);

// True when the format's chroma planes cannot cover a frame of this size:
// subsampled chroma needs an even width (or height), as x264 insists.
bool oddForChroma(AVPixelFormat format, int width, int height);

// The user's --pix-fmt checked against the encoder; AV_PIX_FMT_NONE for an
// empty name. Throws UsageError.
AVPixelFormat requestedFormat(const AVCodec& codec, const std::string& name);

// An 8-bit format with the input's chroma layout, where the encoder takes it;
// full chroma, with a notice, for a size that the layout cannot cover.
AVPixelFormat eightBitFormatFor(const AVCodec& codec, const AVCodecContext& decoder);
