// One frame pair, input on the left and output on the right, as a picture
// for a person to look at: PNG or JPEG, turned upright and in the shape a
// player shows the video.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include "cli/files/output_file.h"
#include "cli/media/orientation.h"
#include "engine/frame_view.h"

// Both frames have the same size, and are shown as `shown` says, with pixels
// of `sampleAspect` (0/1 or 1/1 for square ones) stretched to square. Throws
// IoError.
void writeSideBySide(const FrameView& input, const FrameView& output, const Orientation& shown,
                     AVRational sampleAspect, bool jpeg, OutputFile& file);
