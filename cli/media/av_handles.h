// Owning handles for FFmpeg's objects, and FFmpeg's error codes as text.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <memory>
#include <string>

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};

struct InputFormatClose {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct OutputFormatFree {
  void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};
struct IoContextFree {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatClose>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatFree>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFree>;

// Each throws std::bad_alloc when FFmpeg has no memory.
FramePtr newFrame();
PacketPtr newPacket();
CodecContextPtr newCodecContext(const AVCodec& codec);

// A frame of `format` with its own buffers, rows 32-byte aligned.
FramePtr newPicture(AVPixelFormat format, int width, int height);

std::string avErrorText(int code);
