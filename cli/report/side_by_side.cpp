/*
 * Draws two frames of one size next to each other in an RGB picture and writes it as a single PNG
 * or JPEG image. Each half goes through displayed, which turns the frame upright and then
 * stretches it if its pixels are not square; place copies the halves into a picture twice as wide.
 * encodable then settles the colour settings and the picture format, which must happen before the
 * encoder is opened. Encoder and scaler failures end in fail, which throws IoError, so file.write
 * is reached only with a finished packet.
 */
#include "cli/report/side_by_side.h"

#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include "cli/errors.h"
#include "cli/media/av_handles.h"
#include "cli/media/frame_converter.h"

namespace {

// Into `to`, which has the size of the frame as shown.
void copyAsRgb(const FrameView& from, const Orientation& shown, AVFrame& to) {
  for (std::int32_t y = 0; y < from.height; ++y) {
    const Pixel32* row = from.row(y);
    for (std::int32_t x = 0; x < from.width; ++x) {
      int toX = 0;
      int toY = 0;
      // The loop walks the source and asks where each pixel lands, so `to` must already have the
      // turned size: a 1920x1080 frame shown sideways needs a 1080x1920 picture.
      shown.place(x, y, to.width, to.height, toX, toY);
      std::uint8_t* rgb =
          to.data[0] + static_cast<std::ptrdiff_t>(toY) * to.linesize[0] + 3 * std::ptrdiff_t{toX};
      rgb[0] = static_cast<std::uint8_t>(redOf(row[x]));
      rgb[1] = static_cast<std::uint8_t>(greenOf(row[x]));
      rgb[2] = static_cast<std::uint8_t>(blueOf(row[x]));
    }
  }
}

[[noreturn]] void fail(const OutputFile& file, int code) {
  throw IoError("cannot make the comparison picture '" + file.path() + "': " + avErrorText(code));
}

// The frame's size as a player shows it: stretched along the axis that makes
// its pixels square, so that none is lost, then turned.
void displaySize(const FrameView& frame, const Orientation& shown, AVRational sampleAspect,
                 int& width, int& height) {
  width = frame.width;
  height = frame.height;
  if (sampleAspect.num > 0 && sampleAspect.den > 0) {
    // 720x576 with 16:15 pixels becomes 768x576, and 720x480 with 8:9 pixels becomes 720x540. An
    // unknown aspect such as 0/1 leaves the size alone.
    if (sampleAspect.num > sampleAspect.den) {
      width = static_cast<int>(av_rescale(width, sampleAspect.num, sampleAspect.den));
    } else {
      height = static_cast<int>(av_rescale(height, sampleAspect.den, sampleAspect.num));
    }
  }
  // The aspect belongs to the stored axes, so the swap has to come after the stretch: 768x576
  // turned sideways is 576x768.
  if (shown.sideways()) std::swap(width, height);
}

// The frame upright, as RGB, in its display size.
FramePtr displayed(const FrameView& frame, const Orientation& shown, AVRational sampleAspect,
                   const OutputFile& file) {
  FramePtr upright = newPicture(AV_PIX_FMT_RGB24, shown.sideways() ? frame.height : frame.width,
                                shown.sideways() ? frame.width : frame.height);
  copyAsRgb(frame, shown, *upright);
  int width = 0;
  int height = 0;
  displaySize(frame, shown, sampleAspect, width, height);
  // With square pixels the copy is returned as it is, so no resampling softens the noise to be
  // judged.
  if (width == upright->width && height == upright->height) return upright;
  FramePtr stretched = newPicture(AV_PIX_FMT_RGB24, width, height);
  SwsContext* scaler =
      sws_getContext(upright->width, upright->height, AV_PIX_FMT_RGB24, width, height,
                     AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (scaler == nullptr) fail(file, AVERROR(ENOMEM));
  sws_scale(scaler, upright->data, upright->linesize, 0, upright->height, stretched->data,
            stretched->linesize);
  sws_freeContext(scaler);
  return stretched;
}

void place(const AVFrame& half, AVFrame& picture, int left) {
  for (int y = 0; y < half.height; ++y) {
    // Row by row, as either picture may pad its rows and their lengths differ. `left` counts
    // pixels of 3 bytes.
    std::memcpy(picture.data[0] + static_cast<std::ptrdiff_t>(y) * picture.linesize[0] + 3 * left,
                half.data[0] + static_cast<std::ptrdiff_t>(y) * half.linesize[0],
                3 * static_cast<std::size_t>(half.width));
  }
}

// JPEG in full-range 4:4:4 at a fine quantiser: the picture is for judging noise.
FramePtr encodable(FramePtr rgb, AVCodecContext& encoder, bool jpeg) {
  if (!jpeg) return rgb;
  encoder.flags |= AV_CODEC_FLAG_QSCALE;
  // global_quality is in lambda units, hence the factor on quantiser 2; the QSCALE flag makes the
  // encoder hold to that value.
  encoder.global_quality = FF_QP2LAMBDA * 2;
  encoder.color_range = AVCOL_RANGE_JPEG;
  FramePtr yuv = newPicture(AV_PIX_FMT_YUVJ444P, rgb->width, rgb->height);
  yuv->color_range = AVCOL_RANGE_JPEG;
  FrameConverter().convert(*rgb, *yuv);
  return yuv;
}

}  // namespace

void writeSideBySide(const FrameView& input, const FrameView& output, const Orientation& shown,
                     AVRational sampleAspect, bool jpeg, OutputFile& file) {
  const AVCodec* codec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_PNG);
  if (codec == nullptr) fail(file, AVERROR_ENCODER_NOT_FOUND);
  const FramePtr left = displayed(input, shown, sampleAspect, file);
  const FramePtr right = displayed(output, shown, sampleAspect, file);
  // Both frames have one size, so the left half's width and height serve for the right half too.
  FramePtr picture = newPicture(AV_PIX_FMT_RGB24, 2 * left->width, left->height);
  place(*left, *picture, 0);
  place(*right, *picture, left->width);

  CodecContextPtr encoder = newCodecContext(*codec);
  encoder->width = picture->width;
  encoder->height = picture->height;
  encoder->time_base = {1, 1};
  picture = encodable(std::move(picture), *encoder, jpeg);
  // Read from the picture that encodable returned, since JPEG has replaced RGB24 with YUVJ444P by
  // then.
  encoder->pix_fmt = static_cast<AVPixelFormat>(picture->format);
  int code = avcodec_open2(encoder.get(), codec, nullptr);
  if (code < 0) fail(file, code);
  PacketPtr packet = newPacket();
  code = avcodec_send_frame(encoder.get(), picture.get());
  // One picture is expected to give one packet at once; an encoder that held it back would answer
  // with a negative code, which fails like any other.
  if (code >= 0) code = avcodec_receive_packet(encoder.get(), packet.get());
  if (code < 0) fail(file, code);
  file.write(packet->data, static_cast<std::size_t>(packet->size));
}
