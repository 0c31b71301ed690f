// One frame pair, input on the left and output on the right, as a PNG picture
// for a person to look at.
#pragma once

#include "cli/output_file.h"
#include "engine/frame_view.h"

// Both frames have the same size. Throws IoError.
void writeSideBySide(const FrameView& input, const FrameView& output, OutputFile& file);
