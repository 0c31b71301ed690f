// One audio stream re-encoded for a container that cannot hold it as it is:
// decoded, converted to what the encoder takes, cut into the encoder's frame
// size and encoded. Timestamps follow the samples, from the first packet's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/media/av_handles.h"

struct SwrContext;
struct AVAudioFifo;

class AudioEncoder {
 public:
  using PacketSink = std::function<void(AVPacket& packet)>;

  // Opens the decoder for `from` and `codec` for the container; `bitRate` 0
  // keeps the encoder's own default. Throws IoError.
  AudioEncoder(const AVStream& from, const AVCodec& codec, std::int64_t bitRate, bool globalHeader);
  ~AudioEncoder();
  AudioEncoder(const AudioEncoder&) = delete;
  AudioEncoder& operator=(const AudioEncoder&) = delete;

  const AVCodecContext& encoder() const { return *encoder_; }

  // A packet of the input stream, its time base the input stream's; encoded
  // packets go to `sink` in the encoder's time base.
  void add(const AVPacket& packet, const PacketSink& sink);
  void finish(const PacketSink& sink);

 private:
  void decoded(const PacketSink& sink);
  void encodeWhole(const PacketSink& sink, bool last);
  void send(AVFrame* frame, const PacketSink& sink);
  [[noreturn]] void fail(const std::string& what, int code) const;

  std::string name_;
  CodecContextPtr decoder_;
  CodecContextPtr encoder_;
  SwrContext* resampler_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  FramePtr frame_;
  PacketPtr packet_;
  std::int64_t nextPts_ = AV_NOPTS_VALUE;  // in samples of the encoder's rate
};
