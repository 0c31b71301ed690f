// A clean version of the clip, decoded in step with the input, against which
// the input and the denoised frames (before encoding) are measured. Reading
// and measuring share nothing, so that they may run on different threads.
#pragma once

#include <cstdint>
#include <string>

#include "cli/media/av_handles.h"
#include "cli/media/frame_converter.h"
#include "cli/media/media_input.h"
#include "cli/report/psnr_meter.h"

class QualityCheck {
 public:
  // Throws IoError when the reference cannot be read or differs in size.
  // Decoding and the conversion use at most `threads` threads (0: one a core).
  QualityCheck(const std::string& path, const MediaInput& input, int threads);

  // The reference's frame for the input's next one; it must be there.
  void read(AVFrame& frame);
  // A pair of frames against the reference's frame for them.
  void measure(const AVFrame& reference, const FrameView& input, const FrameView& output);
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
  std::int64_t read_ = 0;
};
