// The output video file: the denoised video encoded, the input's audio and
// subtitle streams copied packet for packet, stream metadata and side data
// (rotation among them) kept. Written through an OutputFile, so it appears
// under its name only when finish() succeeds.
#pragma once

#include <string>
#include <vector>

#include "cli/av_handles.h"
#include "cli/media_input.h"
#include "cli/output_file.h"
#include "cli/video_encoder.h"

class MediaOutput {
 public:
  // Throws IoError when the file or the container cannot be written.
  MediaOutput(const std::string& path, bool overwrite, const AVOutputFormat& container,
              const EncoderChoice& encoder, const MediaInput& input);

  const AVCodecContext& encoder() const { return *encoder_; }

  // A picture in the encoder's format, its pts in the input stream's time
  // base, with the input frame's HDR side data.
  void writeVideo(const AVFrame& picture);
  // A packet of the input; dropped when its stream is not copied.
  void copyPacket(AVPacket& packet);
  // Flushes the encoder, ends the container and commits the file.
  void finish();

 private:
  void start(const AVFrame* first);
  void addCopiedStreams(const MediaInput& input);
  void addVideoStream(const MediaInput& input);
  void drainEncoder();
  void mux(AVPacket& packet);
  [[noreturn]] void writeFailed(int code) const;

  static int writeBytes(void* opaque, std::uint8_t* data, int size);
  static std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence);

  OutputFile file_;
  std::string failure_;  // why the last write to file_ failed
  IoContextPtr io_;
  OutputFormatPtr format_;
  CodecContextPtr encoder_;
  AVStream* videoStream_ = nullptr;
  std::vector<int> copiedIndex_;  // input stream -> output stream, -1 when not copied
  std::vector<AVRational> inputTimeBase_;
  PacketPtr encoded_;
  bool started_ = false;            // the header is written
  std::vector<PacketPtr> waiting_;  // copied packets that came before the header
  std::int64_t framesWritten_ = 0;
};

// The HDR metadata of a decoded frame (mastering display, content light,
// dynamic HDR10+), in place of what `picture` had.
void carryHdrSideData(const AVFrame& decoded, AVFrame& picture);
