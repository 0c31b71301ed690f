// A video file read through FFmpeg: its streams, and the decoded frames of its
// main video stream in display order. Damage (unless told to keep going), a
// missing video stream or a codec without a decoder end the run with a
// one-line IoError.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/media/av_handles.h"

// "WIDTHxHEIGHT", as messages give a frame size.
std::string sizeText(int width, int height);

class MediaInput {
 public:
  // `role` names the file in messages: "input", "reference" or "output";
  // `openedAs`, when given, is where the file is read (a temporary name).
  // The decoder uses at most `threads` threads, 0 for one a core.
  MediaInput(const std::string& path, const std::string& role, const std::string& openedAs = "",
             int threads = 0);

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

  // The filter is started for one geometry, and the encoder opened for it:
  // a frame of another size is an IoError.
  void checkFrameSize(const AVFrame& frame, std::int64_t index) const;

  // After damage, report it in a line on standard error and go on with the
  // frames the decoder can still give, rather than stop.
  void keepGoing() { keepGoing_ = true; }
  std::int64_t damagedPlaces() const { return damagedPlaces_; }

  // Goes to the last key frame at or before `time` (in AV_TIME_BASE units, as
  // the file counts them); false when the file cannot seek. Until settled(),
  // the frames decoded lie before `time` and are not used: decoding starts at
  // a key frame, and what the frames before it would have given (open GOPs,
  // containers that seek short of a key frame) is not damage.
  bool seek(std::int64_t time);
  // The range has begun: the other streams' packets held since the seek go
  // to `otherPacket` now.
  void settled(const PacketSink& otherPacket);
  // Once the frames are all decoded that are needed: reads on to the first
  // packet of any stream at or past `time` (AV_TIME_BASE units), passing the
  // other streams' packets on, so that they do not depend on how far ahead
  // decoding happened to read. Damage there is not the range's.
  void readOthersUntil(std::int64_t time, const PacketSink& otherPacket);

 private:
  void openDecoder(int threads);
  void checkFramesReadable(std::int64_t headerEnd, const std::optional<std::string>& why) const;
  bool readIntoDecoder(const PacketSink& otherPacket);
  void passOn(const PacketSink& otherPacket);
  void startOver();
  bool seekFromTheStart();
  bool checkFrame(const AVFrame& frame);
  void checkLog();
  [[noreturn]] void fail(const std::string& what, int code) const;
  void damaged(int code);
  void damage(const std::string& message);

  std::string path_;
  std::string role_;
  InputFormatPtr format_;
  int videoIndex_ = -1;
  CodecContextPtr decoder_;
  PacketPtr packet_;
  bool draining_ = false;
  std::int64_t decodedFrames_ = 0;
  bool keepGoing_ = false;
  bool settling_ = false;
  bool sawKeyFrame_ = false;
  bool restarted_ = false;
  std::vector<PacketPtr> early_;  // other streams' packets while settling
  std::int64_t damagedPlaces_ = 0;
};
