#include "frontend/denoiser.h"

#include "engine/frame_procedure.h"

namespace {

// The engine counts rows from its first, the picture's bottom row.
class PictureRowsFromEngine final : public FinishedRows {
 public:
  PictureRowsFromEngine(FinishedPictureRows* picture, std::int32_t height)
      : picture_(picture), height_(height) {}
  void rowsFinished(std::int32_t first, std::int32_t count) override {
    picture_->rowsFinished(height_ - first - count, count);
  }

 private:
  FinishedPictureRows* picture_;
  std::int32_t height_;
};

}  // namespace

bool Denoiser::start(std::int32_t width, std::int32_t height, std::int32_t pitch) {
  run_.reset();  // the earlier run's buffers go before the new ones are had
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  run_.emplace(width, height, -pitch);
  if (!run_->allocated()) run_.reset();
  return running();
}

void Denoiser::run(const Pixel32* sourceTopRow, Pixel32* destinationTopRow,
                   FinishedPictureRows* finished) {
  if (!run_) return;
  const FrameView source = engineView(sourceTopRow);
  Pixel32* destination = engineView(destinationTopRow).firstRow;
  PictureRowsFromEngine rows(finished, height_);
  processFrame(settings_, run_->buffers(), source, destination, activeKernels(),
               finished != nullptr ? &rows : nullptr, keepAlpha_);
}

void Denoiser::end() { run_.reset(); }

FrameView Denoiser::engineView(const Pixel32* topRow) const {
  // The engine only reads its source: the view is not const for its sake.
  auto* first = const_cast<Pixel32*>(topRow);
  const FrameView topDown{first, width_, height_, pitch_};
  return {height_ == 0 ? first : topDown.row(height_ - 1), width_, height_, -pitch_};
}
