// The encoded video decoded packet by packet as it is muxed, beside the
// encoder: a packet that does not decode to a whole frame means the written
// file does not play to its end. On threads of its own at the lowest
// priority, so that checking every packet takes neither the encoder's time
// nor much at the end, unless it is told to use one thread.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "cli/av_handles.h"
#include "cli/bounded_queue.h"
#include "cli/library_errors.h"

// False for the codecs whose packets are not yet what the file holds: APNG's
// muxer assembles their headers, and wrapped frames are not a bitstream.
bool decodesAsMuxed(AVCodecID codec);

class EncodedVideoCheck {
 public:
  // The output at `path`, for messages; its video stream as the muxer
  // describes it and its packets' time base. The decoder uses at most
  // `threads` threads (0: no bound but its own, a few), and with 1 it decodes
  // each packet when it is added. Throws IoError when there is no decoder.
  EncodedVideoCheck(const std::string& path, const AVCodecParameters& stream, AVRational timeBase,
                    int threads);
  ~EncodedVideoCheck();
  EncodedVideoCheck(const EncodedVideoCheck&) = delete;
  EncodedVideoCheck& operator=(const EncodedVideoCheck&) = delete;

  // A reference to `packet` is taken. Throws IoError, saying why the output
  // does not play, once a packet added before has failed.
  void add(const AVPacket& packet);
  // Waits for every packet to be decoded; throws IoError as add() does.
  void finish();

 private:
  void openDecoder();
  void decodeQueued() noexcept;
  void decode(const AVPacket* packet);
  void receiveFrames();

  std::string path_;
  CodecContextPtr decoder_;
  DecoderErrors errors_;
  FramePtr frame_ = newFrame();
  std::int64_t frames_ = 0;
  BoundedQueue<PacketPtr> queue_;
  std::exception_ptr failure_;  // the thread's, read once it has ended
  std::thread thread_;
};
