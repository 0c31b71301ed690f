/*
 * Picks the pixel format the video encoder is fed and answers questions about formats from
 * FFmpeg's descriptors. For the automatic choice, eightBitFormatFor asks layoutFor for the nearest
 * layout the encoder takes, tests it against the frame size with oddForChroma, and asks again with
 * a 4:4:4 layout if the size does not fit. A format the user names goes through requestedFormat
 * instead, which checks it but does not adjust it. No state is kept between calls.
 */
#include "cli/media/pixel_format.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "cli/errors.h"
#include "cli/notices.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// False as well when the encoder publishes no list, so a caller that wants to accept such an
// encoder must test pix_fmts itself, as requestedFormat does.
bool takesFormat(const AVCodec& codec, AVPixelFormat format) {
  if (codec.pix_fmts == nullptr) return false;
  for (const AVPixelFormat* f = codec.pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == format) return true;
  }
  return false;
}

// The descriptor is null for AV_PIX_FMT_NONE, so callers must pass a real format; componentBits
// does its own null test instead.
const AVPixFmtDescriptor& describe(AVPixelFormat format) { return *av_pix_fmt_desc_get(format); }

// The input's chroma layout in 8 bits: planar, the same subsampling, RGB or not.
bool sameLayoutIn8Bits(AVPixelFormat candidate, AVPixelFormat input) {
  const AVPixFmtDescriptor& c = describe(candidate);
  const AVPixFmtDescriptor& i = describe(input);
  const auto rgb = [](const AVPixFmtDescriptor& d) { return (d.flags & AV_PIX_FMT_FLAG_RGB) != 0; };
  // The component count keeps yuva420p apart from yuv420p, and the RGB flag keeps gbrp apart from
  // yuv444p, which otherwise agree in all of this. For yuv420p10 input, yuv420p passes.
  return c.comp[0].depth == 8 && (c.flags & AV_PIX_FMT_FLAG_PLANAR) != 0 &&
         c.log2_chroma_w == i.log2_chroma_w && c.log2_chroma_h == i.log2_chroma_h &&
         c.nb_components == i.nb_components && rgb(c) == rgb(i);
}

// The encoder's formats, those with alpha alone for an input that has it
// where there are any; of them, those of at most 8 bits a component where
// there are any.
std::vector<AVPixelFormat> candidateFormats(const AVCodec& codec, bool alpha) {
  std::vector<AVPixelFormat> all;
  for (const AVPixelFormat* f = codec.pix_fmts; *f != AV_PIX_FMT_NONE; ++f) all.push_back(*f);
  // A filter that would leave nothing is skipped, so the list never becomes empty by filtering.
  const auto keep = [](std::vector<AVPixelFormat>& formats, auto taken) {
    std::vector<AVPixelFormat> kept;
    std::copy_if(formats.begin(), formats.end(), std::back_inserter(kept), taken);
    if (!kept.empty()) formats = kept;
  };
  // Alpha goes before depth: an encoder whose one alpha format has 10 bits keeps it for input with
  // alpha, even if it has 8-bit formats without alpha.
  if (alpha) keep(all, holdsAlpha);
  keep(all, [](AVPixelFormat f) { return componentBits(f) <= 8; });
  // The terminator that avcodec_find_best_pix_fmt_of_list needs; layoutFor's own searches have to
  // step around it.
  all.push_back(AV_PIX_FMT_NONE);
  return all;
}

// The filter delivers 8 bits a component: more would only be stored, not kept.
AVPixelFormat layoutFor(const AVCodec& codec, AVPixelFormat input) {
  // Must come before candidateFormats, which reads the list without a null test.
  if (codec.pix_fmts == nullptr) return AV_PIX_FMT_YUV420P;
  const bool alpha = holdsAlpha(input);
  const std::vector<AVPixelFormat> formats = candidateFormats(codec, alpha);
  const auto has = [&](AVPixelFormat f) {
    return std::find(formats.begin(), formats.end() - 1, f) != formats.end() - 1;
  };
  // A 10-bit input is not found here if the encoder has any 8-bit candidate. With yuv420p and
  // yuv420p10 on offer, only yuv420p is left, and the loop below returns it.
  if (has(input)) return input;
  for (AVPixelFormat f : formats) {
    if (f != AV_PIX_FMT_NONE && sameLayoutIn8Bits(f, input)) return f;
  }
  // Not reached by input with alpha when the encoder has alpha formats, as yuv420p was then
  // filtered out; FFmpeg's pick below decides, counting the loss of alpha.
  if (has(AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
  return avcodec_find_best_pix_fmt_of_list(formats.data(), input, alpha ? 1 : 0, nullptr);
}

}  // namespace

bool oddForChroma(AVPixelFormat format, int width, int height) {
  // The shifts are log2 of the subsampling: 640x481 is odd for yuv420p, which halves both ways,
  // but not for yuv422p, which halves only the width.
  const AVPixFmtDescriptor& d = describe(format);
  return (d.log2_chroma_w > 0 && width % 2 != 0) || (d.log2_chroma_h > 0 && height % 2 != 0);
}

AVPixelFormat requestedFormat(const AVCodec& codec, const std::string& name) {
  if (name.empty()) return AV_PIX_FMT_NONE;
  const AVPixelFormat format = av_get_pix_fmt(name.c_str());
  if (format == AV_PIX_FMT_NONE) throw UsageError("--pix-fmt '" + name + "': no such pixel format");
  // Without a published list, any format name FFmpeg knows is let through.
  if (codec.pix_fmts != nullptr && !takesFormat(codec, format)) {
    std::string taken;
    for (const AVPixelFormat* f = codec.pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
      taken += std::string(taken.empty() ? "" : ", ") + av_get_pix_fmt_name(*f);
    }
    throw UsageError("--pix-fmt " + name + ": " + codec.name + " takes " + taken);
  }
  return format;
}

bool holdsAlpha(AVPixelFormat format) {
  const std::uint64_t flags = describe(format).flags;
  return (flags & AV_PIX_FMT_FLAG_ALPHA) != 0 && (flags & AV_PIX_FMT_FLAG_PAL) == 0;
}

bool allOpaque(const AVFrame& picture) {
  const AVPixFmtDescriptor& d = describe(static_cast<AVPixelFormat>(picture.format));
  const int alpha = d.nb_components - 1;  // the last, where there is one
  // The largest value the alpha depth can hold: 255 for 8 bits, 1023 for 10.
  const unsigned opaque = (1u << d.comp[alpha].depth) - 1;
  std::vector<std::uint16_t> row(static_cast<std::size_t>(picture.width));
  for (int y = 0; y < picture.height; ++y) {
    // Unpacks just the alpha component of one row into 16-bit values, so packed and planar layouts
    // and all these depths compare alike.
    av_read_image_line2(row.data(), const_cast<const std::uint8_t**>(picture.data),
                        picture.linesize, &d, 0, y, alpha, picture.width, 0, sizeof row[0]);
    if (std::any_of(row.begin(), row.end(), [&](std::uint16_t a) { return a != opaque; })) {
      return false;
    }
  }
  return true;
}

AVPixelFormat alphaFormatOf(const AVCodec& codec) {
  for (const AVPixelFormat* f = codec.pix_fmts; f != nullptr && *f != AV_PIX_FMT_NONE; ++f) {
    if (holdsAlpha(*f)) return *f;
  }
  return AV_PIX_FMT_NONE;
}

AVPixelFormat eightBitFormatFor(const AVCodec& codec, AVPixelFormat input, int width, int height) {
  // For a 641x480 yuv420p input and an encoder that also takes yuv444p, this gives yuv420p, the
  // width is odd for it, and the second request gives yuv444p.
  const AVPixelFormat format = layoutFor(codec, input);
  if (!oddForChroma(format, width, height)) return format;
  // Full chroma, where the encoder has it, rather than a refusal.
  const AVPixelFormat full =
      layoutFor(codec, holdsAlpha(input) ? AV_PIX_FMT_YUVA444P : AV_PIX_FMT_YUV444P);
  // No better choice exists, so the first format goes back without a notice, and the size still
  // does not fit it.
  if (oddForChroma(full, width, height)) return format;
  notice(std::to_string(width) + "x" + std::to_string(height) + " has an odd " +
         (width % 2 != 0 ? "width" : "height") + ", which " + av_get_pix_fmt_name(format) +
         " cannot hold: the output is " + av_get_pix_fmt_name(full));
  return full;
}

// The maximum matters where components differ: 5, 6 and 5 bits give 6. An unknown format gives 0.
int componentBits(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  int bits = 0;
  for (int i = 0; descriptor != nullptr && i < descriptor->nb_components; ++i) {
    bits = std::max(bits, descriptor->comp[i].depth);
  }
  return bits;
}
