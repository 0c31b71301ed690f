#include "frontend/denoiser.h"

#include "engine/frame_procedure.h"

bool Denoiser::start(std::int32_t width, std::int32_t height, std::int32_t pitch) {
  run_.reset();  // the earlier run's buffers go before the new ones are had
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  run_.emplace(width, height, -pitch);
  if (!run_->allocated()) run_.reset();
  return running();
}

void Denoiser::run(const Pixel32* sourceTopRow, Pixel32* destinationTopRow) {
  if (!run_) return;
  const FrameView source = engineView(sourceTopRow);
  Pixel32* destination = engineView(destinationTopRow).firstRow;
  processFrame(settings_, run_->buffers(), source, destination, activeKernels(), keepAlpha_);
}

void Denoiser::end() { run_.reset(); }

FrameView Denoiser::engineView(const Pixel32* topRow) const {
  // The engine only reads its source: the view is not const for its sake.
  auto* first = const_cast<Pixel32*>(topRow);
  const FrameView topDown{first, width_, height_, pitch_};
  return {height_ == 0 ? first : topDown.row(height_ - 1), width_, height_, -pitch_};
}
