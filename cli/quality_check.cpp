/*
 * Measures how far the input and the denoised output each lie from a reference clip. The
 * constructor settles that the sizes agree, measure then takes one reference frame for each pair
 * it is given, and checkEnded, after the last pair, makes sure that the reference is used up. The
 * results in print cover the pairs measured so far.
 */
#include "cli/quality_check.h"

#include <cmath>
#include <cstdio>

#include "cli/errors.h"

namespace {

std::string decibelText(double decibels) {
  if (std::isinf(decibels)) return "inf dB (identical)";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dB", decibels);
  return text;
}

}  // namespace

QualityCheck::QualityCheck(const std::string& path, const MediaInput& input)
    : reference_(path, "reference"),
      decoded_(newFrame()),
      clean_(newBgrxFrame(input.decoder().width, input.decoder().height)) {
  const AVCodecContext& own = reference_.decoder();
  if (own.width != clean_->width || own.height != clean_->height) {
    throw IoError("reference '" + path + "' is " + sizeText(own.width, own.height) +
                  ", the input " + sizeText(clean_->width, clean_->height));
  }
}

void QualityCheck::measure(const FrameView& input, const FrameView& output) {
  if (!reference_.nextFrame(*decoded_, nullptr)) {
    throw IoError("reference '" + reference_.path() + "' ends after " + std::to_string(frames_) +
                  " frames, before the input");
  }
  // The constructor compared only the decoder's size; each decoded frame is checked too, with its
  // index counted from 0.
  reference_.checkFrameSize(*decoded_, frames_);
  converter_.convert(*decoded_, *clean_);
  input_.add(input, bgrxView(*clean_));
  output_.add(output, bgrxView(*clean_));
  ++frames_;
}

void QualityCheck::checkEnded() {
  // Takes a frame from the reference if there is one, so no measure may follow.
  if (reference_.nextFrame(*decoded_, nullptr)) {
    throw IoError("reference '" + reference_.path() + "' has more frames than the input's " +
                  std::to_string(frames_));
  }
}

void QualityCheck::print() const {
  std::printf("PSNR against '%s': input %s, output %s\n", reference_.path().c_str(),
              decibelText(input_.decibels()).c_str(), decibelText(output_.decibels()).c_str());
}
