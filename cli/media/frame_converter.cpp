#include "cli/media/frame_converter.h"

#include <new>
#include <string>
#include <utility>

#include "cli/errors.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

const char* formatName(int format) {
  const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
  return name != nullptr ? name : "an unknown pixel format";
}

bool fullRange(const AVFrame& frame) {
  return frame.color_range == AVCOL_RANGE_JPEG || isRgbFormat(frame.format);
}

// The YUV matrix of whichever side is YUV; an unknown matrix is BT.601, as
// FFmpeg assumes for it too.
const int* coefficients(const AVFrame& frame) { return sws_getCoefficients(frame.colorspace); }

// Full chroma interpolation both ways. Accurate rounding only from RGB: into
// RGB, FFmpeg 5.1 takes a slow path for it that lands further from the source
// (a clean 1280x720 H.264 clip: 31.9 dB PSNR against its RGB original with it,
// 40.0 dB without; 38 ms a 1080p frame with it, 0.7 ms without).
int conversionFlags(const AVFrame& from, const AVFrame& to) {
  const int both = SWS_BICUBIC | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
  return isRgbFormat(to.format) && !isRgbFormat(from.format) ? both : both | SWS_ACCURATE_RND;
}

}  // namespace

FrameConverter::~FrameConverter() { sws_freeContext(context_); }

void FrameConverter::convert(const AVFrame& from, AVFrame& to) {
  prepare(from, to);
  const AVFrame& yuvSide = isRgbFormat(from.format) ? to : from;
  sws_setColorspaceDetails(context_, coefficients(yuvSide), fullRange(from) ? 1 : 0,
                           coefficients(yuvSide), fullRange(to) ? 1 : 0, 0, 1 << 16, 1 << 16);
  // Only the frame interface converts in bands on several threads.
  const int code = sws_scale_frame(context_, &to, &from);
  if (code < 0) throw IoError("cannot convert a picture: " + avErrorText(code));
}

void FrameConverter::prepare(const AVFrame& from, const AVFrame& to) {
  const std::array<int, 6> shape = {from.width, from.height, from.format,
                                    to.width,   to.height,   to.format};
  if (context_ != nullptr && shape == shape_) return;
  sws_freeContext(context_);
  context_ = sws_alloc_context();
  if (context_ == nullptr) throw std::bad_alloc();
  shape_ = shape;
  const int flags = conversionFlags(from, to);
  const std::pair<const char*, int> settings[] = {
      {"srcw", from.width}, {"srch", from.height}, {"src_format", from.format},
      {"dstw", to.width},   {"dsth", to.height},   {"dst_format", to.format},
      {"sws_flags", flags}, {"threads", threads_}};
  int code = 0;
  for (const auto& [name, value] : settings) {
    if (code >= 0) code = av_opt_set_int(context_, name, value, 0);
  }
  if (code >= 0) code = sws_init_context(context_, nullptr, nullptr);
  if (code < 0) {
    sws_freeContext(context_);
    context_ = nullptr;
    throw IoError(std::string("cannot convert pictures from ") + formatName(from.format) + " to " +
                  formatName(to.format));
  }
}

bool isRgbFormat(int format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

FramePtr newBgrxFrame(int width, int height) { return newPicture(bgrxFormat, width, height); }

FrameView bgrxView(const AVFrame& frame) {
  return {reinterpret_cast<Pixel32*>(frame.data[0]), frame.width, frame.height, frame.linesize[0]};
}
