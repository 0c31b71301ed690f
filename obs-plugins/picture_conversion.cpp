#include "obs-plugins/picture_conversion.h"

#include <cstddef>
#include <new>
#include <utility>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

struct ContextFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using ContextPtr = std::unique_ptr<SwsContext, ContextFree>;

bool isRgb(AVPixelFormat format) {
  return (av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

// The filter's layout, with the alpha of a format that has one (RGBA) in the
// fourth byte, which the filter keeps.
AVPixelFormat filterFormat(AVPixelFormat format) {
  return (av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_ALPHA) != 0 ? AV_PIX_FMT_BGRA
                                                                           : AV_PIX_FMT_BGR0;
}

// The rows of each plane, and the first in memory of a picture held bottom
// row first, whose rows are then walked backwards.
Planes shownRows(const Planes& planes, AVPixelFormat format, int height, bool flipped) {
  if (!flipped) return planes;
  const int chromaRows = AV_CEIL_RSHIFT(height, av_pix_fmt_desc_get(format)->log2_chroma_h);
  Planes shown = planes;
  for (int plane = 0; plane < 4 && planes.data[plane] != nullptr; ++plane) {
    const int rows = plane == 1 || plane == 2 ? chromaRows : height;
    shown.data[plane] += static_cast<std::ptrdiff_t>(rows - 1) * planes.linesize[plane];
    shown.linesize[plane] = -planes.linesize[plane];
  }
  return shown;
}

// No scaling, so libswscale takes its unscaled converters: bilinear only
// decides how chroma is averaged on the way back. Full chroma interpolation
// would cost about three times as much into RGB for a live picture's worth.
ContextPtr newContext(AVPixelFormat from, AVPixelFormat to, int width, int height, int threads) {
  ContextPtr context(sws_alloc_context());
  if (context == nullptr) throw std::bad_alloc();
  const std::pair<const char*, int> settings[] = {
      {"srcw", width},  {"srch", height},   {"src_format", from},        {"dstw", width},
      {"dsth", height}, {"dst_format", to}, {"sws_flags", SWS_BILINEAR}, {"threads", threads}};
  for (const auto& [name, value] : settings) {
    if (av_opt_set_int(context.get(), name, value, 0) < 0) return nullptr;
  }
  if (sws_init_context(context.get(), nullptr, nullptr) < 0) return nullptr;
  return context;
}

void doNothing(void*, std::uint8_t*) {}

// `frame` shows the memory at `data` without owning it: libswscale's frame
// interface, the one that threads, takes only frames with buffers.
void wrap(AVFrame& frame, AVPixelFormat format, int width, int height, std::uint8_t* const data[4],
          const int linesize[4]) {
  av_frame_unref(&frame);
  frame.format = format;
  frame.width = width;
  frame.height = height;
  for (int plane = 0; plane < 4 && data[plane] != nullptr; ++plane) {
    frame.data[plane] = data[plane];
    frame.linesize[plane] = linesize[plane];
    frame.buf[plane] = av_buffer_create(data[plane], 1, doNothing, nullptr, 0);
    if (frame.buf[plane] == nullptr) throw std::bad_alloc();
  }
}

}  // namespace

bool PictureShape::operator==(const PictureShape& other) const {
  return format == other.format && width == other.width && height == other.height &&
         colorspace == other.colorspace && fullRange == other.fullRange && flipped == other.flipped;
}

struct PictureConversion::Contexts {
  ContextPtr toFilter;
  ContextPtr fromFilter;
};

PictureConversion::PictureConversion() : planes_(av_frame_alloc()), bgrx_(av_frame_alloc()) {
  if (planes_ == nullptr || bgrx_ == nullptr) {
    av_frame_free(&planes_);
    av_frame_free(&bgrx_);
    throw std::bad_alloc();
  }
}

PictureConversion::~PictureConversion() {
  av_frame_free(&planes_);
  av_frame_free(&bgrx_);
}

bool PictureConversion::prepare(const PictureShape& shape, int threads) {
  if (contexts_ != nullptr && shape == shape_ && threads == threads_) return true;
  contexts_.reset();
  auto contexts = std::make_unique<Contexts>();
  const AVPixelFormat filter = filterFormat(shape.format);
  contexts->toFilter = newContext(shape.format, filter, shape.width, shape.height, threads);
  contexts->fromFilter = newContext(filter, shape.format, shape.width, shape.height, threads);
  if (contexts->toFilter == nullptr || contexts->fromFilter == nullptr) return false;
  if (!isRgb(shape.format)) {
    const int* coefficients = sws_getCoefficients(shape.colorspace);
    const int range = shape.fullRange ? 1 : 0;
    sws_setColorspaceDetails(contexts->toFilter.get(), coefficients, range, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    sws_setColorspaceDetails(contexts->fromFilter.get(), coefficients, 1, coefficients, range, 0,
                             1 << 16, 1 << 16);
  }
  contexts_ = std::move(contexts);
  shape_ = shape;
  threads_ = threads;
  return true;
}

void PictureConversion::toFilter(const Planes& picture, Pixel32* bgrx) {
  std::uint8_t* rows[4] = {reinterpret_cast<std::uint8_t*>(bgrx), nullptr, nullptr, nullptr};
  const int pitch[4] = {4 * shape_.width, 0, 0, 0};
  const Planes shown = shownRows(picture, shape_.format, shape_.height, shape_.flipped);
  wrap(*planes_, shape_.format, shape_.width, shape_.height, shown.data, shown.linesize);
  wrap(*bgrx_, filterFormat(shape_.format), shape_.width, shape_.height, rows, pitch);
  convert(contexts_->toFilter.get(), *planes_, *bgrx_);
}

void PictureConversion::fromFilter(const Pixel32* bgrx, const Planes& picture) {
  // libswscale only reads its source.
  std::uint8_t* rows[4] = {reinterpret_cast<std::uint8_t*>(const_cast<Pixel32*>(bgrx)), nullptr,
                           nullptr, nullptr};
  const int pitch[4] = {4 * shape_.width, 0, 0, 0};
  const Planes shown = shownRows(picture, shape_.format, shape_.height, shape_.flipped);
  wrap(*bgrx_, filterFormat(shape_.format), shape_.width, shape_.height, rows, pitch);
  wrap(*planes_, shape_.format, shape_.width, shape_.height, shown.data, shown.linesize);
  convert(contexts_->fromFilter.get(), *bgrx_, *planes_);
}

void PictureConversion::convert(SwsContext* context, AVFrame& from, AVFrame& to) {
  const int code = sws_scale_frame(context, &to, &from);
  av_frame_unref(&from);
  av_frame_unref(&to);
  if (code < 0) throw std::bad_alloc();  // libswscale fails only for want of memory here
}
