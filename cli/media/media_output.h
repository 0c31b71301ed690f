// The output video file: the denoised video encoded, the input's audio and
// subtitle streams copied or re-encoded as planned, cover art, chapters,
// stream metadata and side data (rotation among them) kept. Written through
// an OutputFile, so it appears under its name only when finish() succeeds.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/files/output_file.h"
#include "cli/media/audio_encoder.h"
#include "cli/media/av_handles.h"
#include "cli/media/container.h"
#include "cli/media/media_input.h"
#include "cli/media/orientation.h"
#include "cli/media/stream_plan.h"
#include "cli/media/time_range.h"
#include "cli/media/video_encoder.h"

class MediaOutput {
 public:
  // Throws IoError when the file or the container cannot be written. The
  // pictures come turned as `turned` says, and lose the input's display
  // matrix, unless it is upright.
  MediaOutput(const std::string& path, bool overwrite, const Container& container,
              const EncoderChoice& encoder, const StreamChoices& choices, const MediaInput& input,
              const TimeRange& range, const Orientation& turned);

  const AVCodecContext& encoder() const { return *encoder_; }
  const std::string& path() const { return file_.path(); }
  // The output's length so far, what FFmpeg still buffers included.
  std::int64_t bytesWritten() const;

  // A picture in the encoder's format, its pts in the encoder's time base,
  // with the input frame's HDR side data.
  void writeVideo(const AVFrame& picture);
  // A packet of the input: copied or re-encoded, or dropped when its stream
  // is left out.
  void copyPacket(AVPacket& packet);
  // Flushes the encoder, ends the container, reads the file back (after
  // telling `checking`) and commits it.
  void finish(const std::function<void()>& checking = {});

 private:
  void start(const AVFrame* first);
  void addOtherStreams(const MediaInput& input, const StreamChoices& choices);
  void addChapters(const MediaInput& input, const TimeRange& range);
  void queue(AVPacket& packet, const AVStream& to, AVRational base);
  AVRational encoderBase(int index) const;
  void addVideoStream(const MediaInput& input, bool turned);
  void addCover(const AVStream& from, AVStream& to);
  void drainEncoder();
  void mux(AVPacket& packet);
  [[noreturn]] void refused(int code) const;
  [[noreturn]] void writeFailed(int code) const;

  static int writeBytes(void* opaque, std::uint8_t* data, int size);
  static std::int64_t seekBytes(void* opaque, std::int64_t offset, int whence);

  OutputFile file_;
  Container container_;
  std::string failure_;  // why the last write to file_ failed
  IoContextPtr io_;
  OutputFormatPtr format_;
  CodecContextPtr encoder_;
  AVStream* videoStream_ = nullptr;
  std::vector<int> copiedIndex_;  // input stream -> output stream, -1 when left out
  std::vector<std::unique_ptr<AudioEncoder>> audioEncoders_;  // per input stream, when re-encoded
  std::vector<AVRational> inputTimeBase_;
  PacketPtr encoded_;
  bool started_ = false;                                   // the header is written
  std::vector<std::pair<PacketPtr, AVRational>> waiting_;  // before the header, in their time base
  std::vector<std::pair<int, PacketPtr>> covers_;  // output stream, picture: after the header
  std::int64_t framesWritten_ = 0;
  std::int64_t videoPackets_ = 0;  // for reading the file back
  int threads_;                    // for reading the file back
};

// The HDR metadata of a decoded frame (mastering display, content light,
// dynamic HDR10+), in place of what `picture` had.
void carryHdrSideData(const AVFrame& decoded, AVFrame& picture);
