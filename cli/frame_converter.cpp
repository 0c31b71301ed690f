/*
 * Converts pictures between pixel formats and sizes through libswscale. One scaling context is
 * kept from call to call and freed with the converter.
 */
#include "cli/frame_converter.h"

#include <string>

#include "cli/errors.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

const char* formatName(int format) {
  const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
  return name != nullptr ? name : "an unknown pixel format";
}

bool fullRange(const AVFrame& frame) {
  // RGB counts as full range whatever the frame's own tag says.
  return frame.color_range == AVCOL_RANGE_JPEG || isRgbFormat(frame.format);
}

// The YUV matrix of whichever side is YUV; an unknown matrix is BT.601, as
// FFmpeg assumes for it too.
const int* coefficients(const AVFrame& frame) { return sws_getCoefficients(frame.colorspace); }

}  // namespace

FrameConverter::~FrameConverter() { sws_freeContext(context_); }

void FrameConverter::convert(const AVFrame& from, AVFrame& to) {
  // Full chroma interpolation and accurate rounding: colour fidelity matters
  // more here than the last bit of speed.
  const int flags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
  // An unchanged geometry and format reuse the context; otherwise the old one is freed and
  // replaced, so the result must always be stored back.
  context_ = sws_getCachedContext(
      context_, from.width, from.height, static_cast<AVPixelFormat>(from.format), to.width,
      to.height, static_cast<AVPixelFormat>(to.format), flags, nullptr, nullptr, nullptr);
  if (context_ == nullptr) {
    throw IoError(std::string("cannot convert pictures from ") + formatName(from.format) + " to " +
                  formatName(to.format));
  }
  // Both sides get the matrix of one frame: the target when the source is RGB, else the source.
  const AVFrame& yuvSide = isRgbFormat(from.format) ? to : from;
  // Set on each call, since a reused context may carry the colours of an earlier frame. The last
  // three values are neutral: brightness 0, contrast and saturation 1.0 in 16.16 fixed point.
  sws_setColorspaceDetails(context_, coefficients(yuvSide), fullRange(from) ? 1 : 0,
                           coefficients(yuvSide), fullRange(to) ? 1 : 0, 0, 1 << 16, 1 << 16);
  sws_scale(context_, from.data, from.linesize, 0, from.height, to.data, to.linesize);
}

bool isRgbFormat(int format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

FramePtr newBgrxFrame(int width, int height) { return newPicture(bgrxFormat, width, height); }

// The view is built on the frame's own pixel pointer, so the frame must outlive it; linesize is
// the row step in bytes.
FrameView bgrxView(const AVFrame& frame) {
  return {reinterpret_cast<Pixel32*>(frame.data[0]), frame.width, frame.height, frame.linesize[0]};
}
