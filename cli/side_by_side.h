// One frame pair, input on the left and output on the right, as a picture
// for a person to look at: PNG or JPEG, turned upright as a player shows the
// video.
#pragma once

#include "cli/output_file.h"
#include "engine/frame_view.h"

// Both frames have the same size; `clockwiseTurns` quarter turns make them
// upright. Throws IoError.
void writeSideBySide(const FrameView& input, const FrameView& output, int clockwiseTurns, bool jpeg,
                     OutputFile& file);
