#include "cli/side_by_side.h"

#include "cli/av_handles.h"
#include "cli/errors.h"

namespace {

void copyAsRgb(const FrameView& from, AVFrame& to, int left) {
  for (std::int32_t y = 0; y < from.height; ++y) {
    const Pixel32* row = from.row(y);
    std::uint8_t* rgb = to.data[0] + static_cast<std::ptrdiff_t>(y) * to.linesize[0] + 3 * left;
    for (std::int32_t x = 0; x < from.width; ++x, rgb += 3) {
      rgb[0] = static_cast<std::uint8_t>(redOf(row[x]));
      rgb[1] = static_cast<std::uint8_t>(greenOf(row[x]));
      rgb[2] = static_cast<std::uint8_t>(blueOf(row[x]));
    }
  }
}

[[noreturn]] void fail(const OutputFile& file, int code) {
  throw IoError("cannot make the comparison picture '" + file.path() + "': " + avErrorText(code));
}

}  // namespace

void writeSideBySide(const FrameView& input, const FrameView& output, OutputFile& file) {
  const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (png == nullptr) fail(file, AVERROR_ENCODER_NOT_FOUND);
  CodecContextPtr encoder = newCodecContext(*png);
  encoder->width = 2 * input.width;
  encoder->height = input.height;
  encoder->pix_fmt = AV_PIX_FMT_RGB24;
  encoder->time_base = {1, 1};
  int code = avcodec_open2(encoder.get(), png, nullptr);
  if (code < 0) fail(file, code);

  FramePtr picture = newPicture(AV_PIX_FMT_RGB24, encoder->width, encoder->height);
  copyAsRgb(input, *picture, 0);
  copyAsRgb(output, *picture, input.width);
  PacketPtr packet = newPacket();
  code = avcodec_send_frame(encoder.get(), picture.get());
  if (code >= 0) code = avcodec_receive_packet(encoder.get(), packet.get());
  if (code < 0) fail(file, code);
  file.write(packet->data, static_cast<std::size_t>(packet->size));
}
