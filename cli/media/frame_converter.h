// Converts between decoded pictures and the filter's frames of 32-bit BGRX
// (FFmpeg's bgr0, which is Pixel32 in memory), keeping the size.
#pragma once

#include <array>

#include "cli/media/av_handles.h"
#include "engine/frame_view.h"

struct SwsContext;

class FrameConverter {
 public:
  // Each picture is converted in bands on up to `threads` threads (0: one a
  // core); the result is the same for any number.
  explicit FrameConverter(int threads = 1) : threads_(threads) {}
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // `to` has its format, size and buffers already; colour matrix and range
  // come from the YUV side's frame.
  void convert(const AVFrame& from, AVFrame& to);

 private:
  void prepare(const AVFrame& from, const AVFrame& to);

  int threads_;
  SwsContext* context_ = nullptr;
  std::array<int, 6> shape_{};  // the sizes and formats context_ converts between
};

constexpr AVPixelFormat bgrxFormat = AV_PIX_FMT_BGR0;
constexpr AVPixelFormat bgraFormat = AV_PIX_FMT_BGRA;  // the same, with alpha in the fourth byte

// True for the RGB pixel formats, whose frames carry no YUV matrix or range.
bool isRgbFormat(int format);

// A BGRX frame of this size, as the filter sees it.
FramePtr newBgrxFrame(int width, int height);
FrameView bgrxView(const AVFrame& frame);
