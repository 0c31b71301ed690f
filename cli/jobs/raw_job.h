// Headerless 32-bit frames of a given size denoised one after another.
#pragma once

#include "cli/options.h"

// Throws UsageError or IoError. A trailing part frame is reported after the
// whole frames before it were written.
void denoiseRawFrames(const Options& options);
