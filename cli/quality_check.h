// A clean version of the clip, decoded in step with the input, against which
// the input and the denoised frames (before encoding) are measured.
#pragma once

#include <cstdint>
#include <string>

#include "cli/av_handles.h"
#include "cli/frame_converter.h"
#include "cli/media_input.h"
#include "cli/psnr_meter.h"

class QualityCheck {
 public:
  // Throws IoError when the reference cannot be read or differs in size.
  QualityCheck(const std::string& path, const MediaInput& input);

  // The next pair of frames; the reference's next frame must be there.
  void measure(const FrameView& input, const FrameView& output);
  // The reference has no frame left either.
  void checkEnded();
  // One line on standard output.
  void print() const;

 private:
  MediaInput reference_;
  FramePtr decoded_;
  FramePtr clean_;
  FrameConverter converter_;
  PsnrMeter input_;
  PsnrMeter output_;
  std::int64_t frames_ = 0;
};
