// The pixel format of the denoised video as the encoder takes it. The filter
// delivers 8 bits a component, so more would only be stored, not kept; it
// keeps the input's alpha as it is.
#pragma once

#include <string>

#include "cli/media/av_handles.h"

// The largest number of bits a component of the format has.
int componentBits(AVPixelFormat format);

// True when the format's chroma planes cannot cover a frame of this size:
// subsampled chroma needs an even width (or height), as x264 insists.
bool oddForChroma(AVPixelFormat format, int width, int height);

// The user's --pix-fmt checked against the encoder; AV_PIX_FMT_NONE for an
// empty name. Throws UsageError.
AVPixelFormat requestedFormat(const AVCodec& codec, const std::string& name);

// Whether the format has an alpha component of its own. A palette's is not
// counted: palettes are made anew for the output, and opaque.
bool holdsAlpha(AVPixelFormat format);

// Whether every pixel of a picture whose format holds alpha is opaque.
bool allOpaque(const AVFrame& picture);

// The first of the encoder's formats that holds alpha; AV_PIX_FMT_NONE for none.
AVPixelFormat alphaFormatOf(const AVCodec& codec);

// An 8-bit format with the input's chroma layout, and its alpha, where the
// encoder takes it; full chroma, with a notice, for a size (of the output's
// frames) that the layout cannot cover.
AVPixelFormat eightBitFormatFor(const AVCodec& codec, AVPixelFormat input, int width, int height);
