#include "obs-plugins/picture_conversion.h"

#include <algorithm>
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
  std::vector<ContextPtr> owned;
  std::vector<SwsContext*> toFilter;
  std::vector<SwsContext*> fromFilter;
  int rowsAligned = 1;  // what a slice's first row must be a multiple of
  // False when libswscale cannot convert between these formats.
  bool add(AVPixelFormat from, AVPixelFormat to, const PictureShape& shape,
           std::vector<SwsContext*>& slices, int threads) {
    ContextPtr context = newContext(from, to, shape.width, shape.height, threads);
    if (context == nullptr) return false;
    if (!isRgb(shape.format)) {
      const int* coefficients = sws_getCoefficients(shape.colorspace);
      const int range = shape.fullRange ? 1 : 0;
      sws_setColorspaceDetails(context.get(), coefficients, from == shape.format ? range : 1,
                               coefficients, to == shape.format ? range : 1, 0, 1 << 16, 1 << 16);
    }
    rowsAligned =
        std::max(rowsAligned, static_cast<int>(sws_receive_slice_alignment(context.get())));
    slices.push_back(context.get());
    owned.push_back(std::move(context));
    return true;
  }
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

bool PictureConversion::prepare(const PictureShape& shape, std::shared_ptr<WorkerPool> pool) {
  if (contexts_ != nullptr && shape == shape_ && pool == pool_) return true;
  contexts_.reset();
  auto contexts = std::make_unique<Contexts>();
  const AVPixelFormat filter = filterFormat(shape.format);
  const int slices = pool != nullptr ? pool->threads() : 1;
  for (int slice = 0; slice < slices; ++slice) {
    if (!contexts->add(shape.format, filter, shape, contexts->toFilter, 1)) return false;
  }
  // Back, libswscale's own threads: a context of ours asked for the rows of
  // a slice below the first writes wrong luma there from YUV's 4:2:0 formats
  // (FFmpeg 5.1), its own slice contexts get them right.
  if (!contexts->add(filter, shape.format, shape, contexts->fromFilter, slices)) return false;
  contexts_ = std::move(contexts);
  shape_ = shape;
  pool_ = std::move(pool);
  return true;
}

void PictureConversion::toFilter(const Planes& picture, Pixel32* bgrx) {
  std::uint8_t* rows[4] = {reinterpret_cast<std::uint8_t*>(bgrx), nullptr, nullptr, nullptr};
  const int pitch[4] = {4 * shape_.width, 0, 0, 0};
  const Planes shown = shownRows(picture, shape_.format, shape_.height, shape_.flipped);
  wrap(*planes_, shape_.format, shape_.width, shape_.height, shown.data, shown.linesize);
  wrap(*bgrx_, filterFormat(shape_.format), shape_.width, shape_.height, rows, pitch);
  convert(contexts_->toFilter, *planes_, *bgrx_);
}

void PictureConversion::fromFilter(const Pixel32* bgrx, const Planes& picture) {
  // libswscale only reads its source.
  std::uint8_t* rows[4] = {reinterpret_cast<std::uint8_t*>(const_cast<Pixel32*>(bgrx)), nullptr,
                           nullptr, nullptr};
  const int pitch[4] = {4 * shape_.width, 0, 0, 0};
  const Planes shown = shownRows(picture, shape_.format, shape_.height, shape_.flipped);
  wrap(*bgrx_, filterFormat(shape_.format), shape_.width, shape_.height, rows, pitch);
  wrap(*planes_, shape_.format, shape_.width, shape_.height, shown.data, shown.linesize);
  convert(contexts_->fromFilter, *bgrx_, *planes_);
}

void PictureConversion::convert(const std::vector<SwsContext*>& slices, AVFrame& from,
                                AVFrame& to) {
  if (slices.size() == 1) {
    const int code = sws_scale_frame(slices[0], &to, &from);
    av_frame_unref(&from);
    av_frame_unref(&to);
    if (code < 0) throw std::bad_alloc();  // for want of memory only, here
    return;
  }
  const int count = static_cast<int>(slices.size());
  const int aligned = contexts_->rowsAligned;
  const int units = (shape_.height + aligned - 1) / aligned;
  std::vector<int> failures(slices.size(), 0);
  // Each slice's context reads the whole source and writes its own rows.
  auto slice = [&](int index, int) {
    const int first = units * index / count * aligned;
    const int end = std::min(shape_.height, units * (index + 1) / count * aligned);
    if (first >= end) return;
    SwsContext* context = slices[static_cast<std::size_t>(index)];
    int code = sws_frame_start(context, &to, &from);
    if (code >= 0) code = sws_send_slice(context, 0, static_cast<unsigned>(shape_.height));
    if (code >= 0) {
      code = sws_receive_slice(context, static_cast<unsigned>(first),
                               static_cast<unsigned>(end - first));
    }
    sws_frame_end(context);
    failures[static_cast<std::size_t>(index)] = code < 0 ? 1 : 0;
  };
  if (pool_ != nullptr && count > 1) {
    pool_->forEach(count, slice);
  } else {
    slice(0, 0);
  }
  av_frame_unref(&from);
  av_frame_unref(&to);
  // libswscale fails only for want of memory here.
  for (const int failed : failures) {
    if (failed != 0) throw std::bad_alloc();
  }
}
