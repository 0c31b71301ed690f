// A frame's planes to the filter's 32-bit BGRX (BGRA for RGBA) and back, top
// row first, with libswscale, shared among threads by slices of rows (the
// same bytes for any number): to the filter cut into slices that the
// filter's own pool works, woken once for the picture and awake for its
// denoising after; back on libswscale's own threads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "engine/frame_view.h"
#include "engine/worker_pool.h"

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

  // Ready for pictures of this shape, in slices for the pool's threads (none:
  // the caller's alone); false when libswscale cannot convert them.
  bool prepare(const PictureShape& shape, std::shared_ptr<WorkerPool> pool);
  // `bgrx` rows are 4 x width bytes apart. Throws std::bad_alloc.
  void toFilter(const Planes& picture, Pixel32* bgrx);
  void fromFilter(const Pixel32* bgrx, const Planes& picture);

 private:
  struct Contexts;
  // One way: a context for each slice, or one that threads itself.
  void convert(const std::vector<SwsContext*>& slices, AVFrame& from, AVFrame& to);

  std::unique_ptr<Contexts> contexts_;
  PictureShape shape_{};
  std::shared_ptr<WorkerPool> pool_;
  AVFrame* planes_;
  AVFrame* bgrx_;
};
