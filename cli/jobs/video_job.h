// A video file denoised into another through FFmpeg's libraries: decode,
// convert to BGRX, one filter run per frame in order, convert back, encode.
#pragma once

#include "cli/options.h"

// Throws UsageError or IoError; leaves no output behind when it throws.
void denoiseVideoFile(const Options& options);
