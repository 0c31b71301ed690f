/*
 * Compares the input and the denoised output with a reference clip, with reading and measuring as
 * separate steps. read fills a frame that the caller owns, and the caller later passes it to
 * measure with the matching input and output. The two steps share no members, but frames must be
 * read in clip order, and checkEnded comes after the last read.
 */
#include "cli/report/quality_check.h"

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

QualityCheck::QualityCheck(const std::string& path, const MediaInput& input, int threads)
    : reference_(path, "reference", "", threads),
      decoded_(newFrame()),
      clean_(newBgrxFrame(input.decoder().width, input.decoder().height)),
      converter_(threads) {
  const AVCodecContext& own = reference_.decoder();
  if (own.width != clean_->width || own.height != clean_->height) {
    throw IoError("reference '" + path + "' is " + sizeText(own.width, own.height) +
                  ", the input " + sizeText(clean_->width, clean_->height));
  }
}

void QualityCheck::read(AVFrame& frame) {
  if (!reference_.nextFrame(frame, nullptr)) {
    throw IoError("reference '" + reference_.path() + "' ends after " + std::to_string(read_) +
                  " frames, before the input");
  }
  // read_ is still this frame's index from 0 here; after the increment it is the number of frames
  // read.
  reference_.checkFrameSize(frame, read_);
  ++read_;
}

void QualityCheck::measure(const AVFrame& reference, const FrameView& input,
                           const FrameView& output) {
  // Overwrites clean_ and then adds to both meters, so calls to measure must not overlap.
  converter_.convert(reference, *clean_);
  input_.add(input, bgrxView(*clean_));
  output_.add(output, bgrxView(*clean_));
}

void QualityCheck::checkEnded() {
  if (reference_.nextFrame(*decoded_, nullptr)) {
    throw IoError("reference '" + reference_.path() + "' has more frames than the input's " +
                  std::to_string(read_));
  }
}

void QualityCheck::print() const {
  std::printf("PSNR against '%s': input %s, output %s\n", reference_.path().c_str(),
              decibelText(input_.decibels()).c_str(), decibelText(output_.decibels()).c_str());
}
