// A frame's planes to the filter's 32-bit BGRX (BGRA for RGBA) and back, top
// row first, with libswscale, each way shared among threads by slices of rows
// (the same bytes for any number).
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "engine/frame_view.h"

struct AVFrame;
struct SwsContext;

struct Planes {
  std::uint8_t* data[4];
  int linesize[4];
};

struct PictureShape {
  AVPixelFormat format;
  int width;
  int height;
  int colorspace;  // SWS_CS_*; ignored for RGB formats
  bool fullRange;  // ignored for RGB formats
  bool flipped;    // held bottom row first
  bool operator==(const PictureShape& other) const;
};

class PictureConversion {
 public:
  PictureConversion();
  ~PictureConversion();
  PictureConversion(const PictureConversion&) = delete;
  PictureConversion& operator=(const PictureConversion&) = delete;

  // Ready for pictures of this shape, on up to `threads` threads; false when
  // libswscale cannot convert them.
  bool prepare(const PictureShape& shape, int threads);
  // `bgrx` rows are 4 x width bytes apart. Throws std::bad_alloc.
  void toFilter(const Planes& picture, Pixel32* bgrx);
  void fromFilter(const Pixel32* bgrx, const Planes& picture);

 private:
  struct Contexts;
  void convert(SwsContext* context, AVFrame& from, AVFrame& to);

  std::unique_ptr<Contexts> contexts_;
  PictureShape shape_{};
  int threads_ = 0;
  AVFrame* planes_;
  AVFrame* bgrx_;
};
