/*
 * Presents top-down pictures bottom row first by pointing at the last row and negating the pitch,
 * so no pixels move.
 */
#include "instance/picture_filter.h"

bool PictureFilter::start(std::int32_t width, std::int32_t height, std::int32_t pitch) {
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  return filter_.start(width, height, -pitch);
}

void PictureFilter::run(Pixel32* sourceTopRow, Pixel32* destinationTopRow) {
  filter_.run(filterView(sourceTopRow).firstRow, filterView(destinationTopRow).firstRow);
}

// With height 0 there is no last row to point at.
FrameView PictureFilter::filterView(Pixel32* topRow) const {
  const FrameView topDown{topRow, width_, height_, pitch_};
  return {height_ == 0 ? topRow : topDown.row(height_ - 1), width_, height_, -pitch_};
}
