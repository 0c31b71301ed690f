/*
 * Wraps FFmpeg's allocators so that a null result becomes std::bad_alloc and callers get an owning
 * handle they need not check.
 */
#include "cli/media/av_handles.h"

#include <new>

FramePtr newFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  return frame;
}

PacketPtr newPacket() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  return packet;
}

CodecContextPtr newCodecContext(const AVCodec& codec) {
  CodecContextPtr context(avcodec_alloc_context3(&codec));
  if (!context) throw std::bad_alloc();
  return context;
}

FramePtr newPicture(AVPixelFormat format, int width, int height) {
  FramePtr frame = newFrame();
  frame->format = format;
  frame->width = width;
  frame->height = height;
  // Format and size come first, as they decide how much is allocated.
  if (av_frame_get_buffer(frame.get(), 32) < 0) throw std::bad_alloc();
  return frame;
}

std::string avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // For an unknown code av_strerror still writes a generic text.
  av_strerror(code, text, sizeof text);
  return text;
}
