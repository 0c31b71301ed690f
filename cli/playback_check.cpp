#include "cli/playback_check.h"

#include <optional>

#include "cli/av_handles.h"
#include "cli/library_errors.h"

namespace {

// The file as a player opens it: every packet read to the end, and its video
// decoded as the file describes it, the first frame or every one.
class WrittenFile {
 public:
  WrittenFile(const std::string& openedAs, PlaybackCheck check, int threads)
      : check_(check), threads_(threads) {
    takeLibraryError();  // the input's, of frames it decoded past the last one taken
    AVFormatContext* opened = nullptr;
    const int code = avformat_open_input(&opened, openedAs.c_str(), nullptr, nullptr);
    if (code < 0) throw IoError("cannot open it again: " + avErrorText(code));
    format_.reset(opened);
  }

  // The number of video packets read.
  std::int64_t readToTheEnd() {
    int code = 0;
    while ((code = av_read_frame(format_.get(), packet_.get())) >= 0) {
      const AVStream& stream = *format_->streams[packet_->stream_index];
      if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO) take(stream);
      av_packet_unref(packet_.get());
    }
    if (code != AVERROR_EOF) {
      throw IoError("cannot read it after packet " + std::to_string(videoPackets_) +
                    " of its video: " + avErrorText(code));
    }
    if (decoder_) decode(nullptr);  // the frames it still holds
    if (frames_ == 0) throw IoError("it holds no video frame");
    if (const std::optional<std::string> error = takeLibraryError()) {
      throw IoError("it is damaged: " + *error);
    }
    return videoPackets_;
  }

 private:
  // The first frame comes from the first packet alone, which the encoders
  // make a key frame: the decoder is told that nothing follows rather than
  // wait for the packets that come before the frame in display order.
  void take(const AVStream& stream) {
    if (videoPackets_++ == 0) openDecoder(stream);
    if (!decoder_) return;
    decode(packet_.get());
    if (check_ == PlaybackCheck::firstFrame) {
      decode(nullptr);
      decoder_.reset();
    }
  }

  // nullptr: the end.
  void decode(const AVPacket* packet) {
    int code = avcodec_send_packet(decoder_.get(), packet);
    while (code >= 0) {
      code = avcodec_receive_frame(decoder_.get(), frame_.get());
      if (code < 0) break;
      const bool whole =
          frame_->decode_error_flags == 0 && (frame_->flags & AV_FRAME_FLAG_CORRUPT) == 0;
      av_frame_unref(frame_.get());
      if (!whole) throw IoError("frame " + std::to_string(frames_) + " decodes with errors");
      ++frames_;
    }
    if (const std::optional<std::string> error = takeLibraryError()) {
      throw IoError("its video does not decode: " + *error);
    }
    if (code != AVERROR(EAGAIN) && code != AVERROR_EOF) {
      throw IoError("its video does not decode: " + avErrorText(code));
    }
  }

  void openDecoder(const AVStream& stream) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) {
      throw IoError(std::string("its video is in ") + avcodec_get_name(stream.codecpar->codec_id) +
                    ", which cannot be decoded");
    }
    decoder_ = newCodecContext(*codec);
    int code = avcodec_parameters_to_context(decoder_.get(), stream.codecpar);
    if (code >= 0) {
      decoder_->pkt_timebase = stream.time_base;
      // More threads for one frame would only wait for more packets.
      decoder_->thread_count = check_ == PlaybackCheck::firstFrame ? 1 : threads_;
      code = avcodec_open2(decoder_.get(), codec, nullptr);
    }
    if (code < 0) throw IoError("cannot decode its video: " + avErrorText(code));
  }

  PlaybackCheck check_;
  int threads_;
  InputFormatPtr format_;
  PacketPtr packet_ = newPacket();
  CodecContextPtr decoder_;
  FramePtr frame_ = newFrame();
  std::int64_t videoPackets_ = 0;
  std::int64_t frames_ = 0;
};

}  // namespace

IoError unplayableOutput(const std::string& path, const std::string& why) {
  return IoError("output '" + path +
                 "' was written but does not play back, so it is not kept: " + why);
}

void checkPlayback(const std::string& path, const std::string& openedAs, std::int64_t videoPackets,
                   PlaybackCheck check, int threads) {
  try {
    const std::int64_t read = WrittenFile(openedAs, check, threads).readToTheEnd();
    if (read < videoPackets) {
      throw IoError("it holds " + std::to_string(read) + " of the " + std::to_string(videoPackets) +
                    " video packets written");
    }
  } catch (const IoError& error) {
    throw unplayableOutput(path, error.what());
  }
}
