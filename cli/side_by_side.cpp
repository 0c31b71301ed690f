/*
 * Writes an input frame and an output frame as the left and right halves of one PNG or JPEG
 * picture. Both are turned upright while being copied straight into the shared RGB picture, with
 * no scaling for pixel shape. The picture is then converted if JPEG is asked for, encoded as a
 * single packet and handed to the file; a failing encoder call throws IoError first.
 */
#include "cli/side_by_side.h"

#include "cli/av_handles.h"
#include "cli/errors.h"
#include "cli/frame_converter.h"

namespace {

// Into `width` columns of `to` from column `left` on.
void copyAsRgb(const FrameView& from, const Orientation& shown, AVFrame& to, int left, int width) {
  for (std::int32_t y = 0; y < from.height; ++y) {
    const Pixel32* row = from.row(y);
    for (std::int32_t x = 0; x < from.width; ++x) {
      int toX = 0;
      int toY = 0;
      // The turn happens within one half, so it gets the half's width, not to.width; `left` is
      // added afterwards. With halves 1080 wide, toX 5 of the right half lands in column 1085.
      shown.place(x, y, width, to.height, toX, toY);
      std::uint8_t* rgb = to.data[0] + static_cast<std::ptrdiff_t>(toY) * to.linesize[0] +
                          3 * (static_cast<std::ptrdiff_t>(left) + toX);
      rgb[0] = static_cast<std::uint8_t>(redOf(row[x]));
      rgb[1] = static_cast<std::uint8_t>(greenOf(row[x]));
      rgb[2] = static_cast<std::uint8_t>(blueOf(row[x]));
    }
  }
}

[[noreturn]] void fail(const OutputFile& file, int code) {
  throw IoError("cannot make the comparison picture '" + file.path() + "': " + avErrorText(code));
}

// JPEG in full-range 4:4:4 at a fine quantiser: the picture is for judging noise.
FramePtr encodable(FramePtr rgb, AVCodecContext& encoder, bool jpeg) {
  // PNG takes the RGB picture as it is; the settings below are for JPEG and must be made before
  // avcodec_open2.
  if (!jpeg) return rgb;
  encoder.flags |= AV_CODEC_FLAG_QSCALE;
  encoder.global_quality = FF_QP2LAMBDA * 2;
  encoder.color_range = AVCOL_RANGE_JPEG;
  FramePtr yuv = newPicture(AV_PIX_FMT_YUVJ444P, rgb->width, rgb->height);
  yuv->color_range = AVCOL_RANGE_JPEG;
  FrameConverter().convert(*rgb, *yuv);
  return yuv;
}

}  // namespace

void writeSideBySide(const FrameView& input, const FrameView& output, const Orientation& shown,
                     bool jpeg, OutputFile& file) {
  const AVCodec* codec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_PNG);
  if (codec == nullptr) fail(file, AVERROR_ENCODER_NOT_FOUND);
  // The size of one half once turned: 1920x1080 shown sideways gives halves of 1080x1920 and a
  // picture of 2160x1920.
  const int width = shown.sideways() ? input.height : input.width;
  const int height = shown.sideways() ? input.width : input.height;
  FramePtr picture = newPicture(AV_PIX_FMT_RGB24, 2 * width, height);
  copyAsRgb(input, shown, *picture, 0, width);
  copyAsRgb(output, shown, *picture, width, width);

  CodecContextPtr encoder = newCodecContext(*codec);
  encoder->width = picture->width;
  encoder->height = picture->height;
  encoder->time_base = {1, 1};
  picture = encodable(std::move(picture), *encoder, jpeg);
  // Taken after encodable, which may have changed the format from RGB24 to YUVJ444P.
  encoder->pix_fmt = static_cast<AVPixelFormat>(picture->format);
  int code = avcodec_open2(encoder.get(), codec, nullptr);
  if (code < 0) fail(file, code);
  PacketPtr packet = newPacket();
  code = avcodec_send_frame(encoder.get(), picture.get());
  if (code >= 0) code = avcodec_receive_packet(encoder.get(), packet.get());
  if (code < 0) fail(file, code);
  file.write(packet->data, static_cast<std::size_t>(packet->size));
}
