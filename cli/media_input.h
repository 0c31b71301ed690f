// A video file read through FFmpeg: its streams, and the decoded frames of its
// main video stream in display order. Damage, a missing video stream or a
// codec without a decoder end the run with a one-line IoError.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/av_handles.h"

class MediaInput {
 public:
  // `role` names the file in messages: "input", "reference" or "output";
  // `openedAs`, when given, is where the file is read (a temporary name).
  MediaInput(const std::string& path, const std::string& role, const std::string& openedAs = "");

  const AVFormatContext& format() const { return *format_; }
  const AVStream& videoStream() const { return *format_->streams[videoIndex_]; }
  const AVCodecContext& decoder() const { return *decoder_; }
  const std::string& path() const { return path_; }

  // The number of frames, when the container tells it or its duration and rate.
  std::optional<std::int64_t> expectedFrames() const;

  // Fills `frame` with the next decoded frame; false after the last. Packets
  // of the other streams go to `otherPacket` as they are read.
  using PacketSink = std::function<void(AVPacket& packet)>;
  bool nextFrame(AVFrame& frame, const PacketSink& otherPacket);

  // Goes to the last key frame at or before `time` (in AV_TIME_BASE units, as
  // the file counts them); false when the file cannot seek.
  bool seek(std::int64_t time);

 private:
  void openDecoder();
  bool readIntoDecoder(const PacketSink& otherPacket);
  void checkFrame(const AVFrame& frame) const;
  void checkLog() const;
  [[noreturn]] void fail(const std::string& what, int code) const;
  [[noreturn]] void damaged(int code) const;

  std::string path_;
  std::string role_;
  InputFormatPtr format_;
  int videoIndex_ = -1;
  CodecContextPtr decoder_;
  PacketPtr packet_;
  bool draining_ = false;
  std::int64_t decodedFrames_ = 0;
};
