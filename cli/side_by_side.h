// One frame pair, input on the left and output on the right, as a picture
// for a person to look at: PNG or JPEG, turned upright as a player shows the
// video.
#pragma once

#include "cli/orientation.h"
#include "cli/output_file.h"
#include "engine/frame_view.h"

// Both frames have the same size, and are shown as `shown` says. Throws IoError.
void writeSideBySide(const FrameView& input, const FrameView& output, const Orientation& shown,
                     bool jpeg, OutputFile& file);
