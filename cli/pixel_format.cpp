/*
 * Chooses the pixel format handed to the encoder: the one the user named, or one derived from the
 * decoder's. For the second, layoutFor searches the encoder's formats from the closest match to
 * the loosest, and eightBitFormatFor tests the result against the frame's size and may repeat the
 * search for full chroma. The loops over FFmpeg's format lists, and the lists built here, rely on
 * AV_PIX_FMT_NONE as the end mark.
 */
#include "cli/pixel_format.h"

#include <algorithm>
#include <vector>

#include "cli/errors.h"
#include "cli/notices.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

bool takesFormat(const AVCodec& codec, AVPixelFormat format) {
  if (codec.pix_fmts == nullptr) return false;
  for (const AVPixelFormat* f = codec.pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == format) return true;
  }
  return false;
}

// The format must have a descriptor: for AV_PIX_FMT_NONE the lookup gives null, which is
// dereferenced here.
const AVPixFmtDescriptor& describe(AVPixelFormat format) { return *av_pix_fmt_desc_get(format); }

// The input's chroma layout in 8 bits: planar, the same subsampling, RGB or not.
bool sameLayoutIn8Bits(AVPixelFormat candidate, AVPixelFormat input) {
  const AVPixFmtDescriptor& c = describe(candidate);
  const AVPixFmtDescriptor& i = describe(input);
  const auto rgb = [](const AVPixFmtDescriptor& d) { return (d.flags & AV_PIX_FMT_FLAG_RGB) != 0; };
  return c.comp[0].depth == 8 && (c.flags & AV_PIX_FMT_FLAG_PLANAR) != 0 &&
         c.log2_chroma_w == i.log2_chroma_w && c.log2_chroma_h == i.log2_chroma_h &&
         c.nb_components == i.nb_components && rgb(c) == rgb(i);
}

// The encoder's formats of at most 8 bits a component; all of them if none is.
std::vector<AVPixelFormat> eightBitFormats(const AVCodec& codec) {
  // The codec's list must not be null; layoutFor checks that before the call.
  std::vector<AVPixelFormat> all;
  std::vector<AVPixelFormat> narrow;
  for (const AVPixelFormat* f = codec.pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
    all.push_back(*f);
    if (componentBits(*f) <= 8) narrow.push_back(*f);
  }
  std::vector<AVPixelFormat>& chosen = narrow.empty() ? all : narrow;
  chosen.push_back(AV_PIX_FMT_NONE);
  return chosen;
}

// The filter delivers 8 bits a component: more would only be stored, not kept.
AVPixelFormat layoutFor(const AVCodec& codec, AVPixelFormat input) {
  if (codec.pix_fmts == nullptr) return AV_PIX_FMT_YUV420P;
  const std::vector<AVPixelFormat> formats = eightBitFormats(codec);
  // Leaves the end mark out of the search, so that AV_PIX_FMT_NONE does not count as a format.
  const auto has = [&](AVPixelFormat f) {
    return std::find(formats.begin(), formats.end() - 1, f) != formats.end() - 1;
  };
  if (has(input)) return input;
  // A yuv422p10 input with an encoder that lists yuv420p and yuv422p gets yuv422p: its chroma
  // shifts, 1 and 0, match, while those of yuv420p, 1 and 1, do not.
  for (AVPixelFormat f : formats) {
    if (f != AV_PIX_FMT_NONE && sameLayoutIn8Bits(f, input)) return f;
  }
  if (has(AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
  return avcodec_find_best_pix_fmt_of_list(formats.data(), input, 0, nullptr);
}

}  // namespace

bool oddForChroma(AVPixelFormat format, int width, int height) {
  const AVPixFmtDescriptor& d = describe(format);
  return (d.log2_chroma_w > 0 && width % 2 != 0) || (d.log2_chroma_h > 0 && height % 2 != 0);
}

AVPixelFormat requestedFormat(const AVCodec& codec, const std::string& name) {
  if (name.empty()) return AV_PIX_FMT_NONE;
  const AVPixelFormat format = av_get_pix_fmt(name.c_str());
  if (format == AV_PIX_FMT_NONE) throw UsageError("--pix-fmt '" + name + "': no such pixel format");
  // An encoder without a list gives nothing to check against, so a known name is accepted as it
  // is.
  if (codec.pix_fmts != nullptr && !takesFormat(codec, format)) {
    std::string taken;
    for (const AVPixelFormat* f = codec.pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
      taken += std::string(taken.empty() ? "" : ", ") + av_get_pix_fmt_name(*f);
    }
    throw UsageError("--pix-fmt " + name + ": " + codec.name + " takes " + taken);
  }
  return format;
}

AVPixelFormat eightBitFormatFor(const AVCodec& codec, const AVCodecContext& decoder) {
  const AVPixelFormat format = layoutFor(codec, decoder.pix_fmt);
  if (!oddForChroma(format, decoder.width, decoder.height)) return format;
  // Full chroma, where the encoder has it, rather than a refusal.
  const AVPixelFormat full = layoutFor(codec, AV_PIX_FMT_YUV444P);
  // At 641x480 yuv420p fails the test, so yuv444p is looked for; an encoder with nothing but 4:2:0
  // leads back to 4:2:0, and the first choice is returned without a notice.
  if (oddForChroma(full, decoder.width, decoder.height)) return format;
  notice(std::to_string(decoder.width) + "x" + std::to_string(decoder.height) + " has an odd " +
         (decoder.width % 2 != 0 ? "width" : "height") + ", which " + av_get_pix_fmt_name(format) +
         " cannot hold: the output is " + av_get_pix_fmt_name(full));
  return full;
}

int componentBits(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  int bits = 0;
  // A format without a descriptor counts as 0 bits; rgb565, with 5, 6 and 5, gives 6.
  for (int i = 0; descriptor != nullptr && i < descriptor->nb_components; ++i) {
    bits = std::max(bits, descriptor->comp[i].depth);
  }
  return bits;
}
