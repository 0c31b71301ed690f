#include "cli/media/playback_check.h"

#include <optional>

#include "cli/errors.h"
#include "cli/media/av_handles.h"
#include "cli/media/library_errors.h"
#include "cli/media/media_input.h"

namespace {

// The file as a player opens it: every packet read to the end, and the first
// frame decoded as the file describes its video.
class WrittenFile {
 public:
  explicit WrittenFile(const std::string& openedAs) {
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
      // Cover art is a video stream too, of one picture.
      const bool cover = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
      if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !cover) take(stream);
      av_packet_unref(packet_.get());
    }
    if (code != AVERROR_EOF) {
      throw IoError("cannot read it after packet " + std::to_string(videoPackets_) +
                    " of its video: " + avErrorText(code));
    }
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
    if (videoPackets_++ > 0) return;
    openDecoder(stream);
    decode(packet_.get());
    decode(nullptr);
    decoder_.reset();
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
      decoder_->thread_count = 1;  // more would wait for more packets
      code = avcodec_open2(decoder_.get(), codec, nullptr);
    }
    if (code < 0) throw IoError("cannot decode its video: " + avErrorText(code));
  }

  InputFormatPtr format_;
  PacketPtr packet_ = newPacket();
  CodecContextPtr decoder_;
  FramePtr frame_ = newFrame();
  std::int64_t videoPackets_ = 0;
  std::int64_t frames_ = 0;
};

// From the last key frame to the end, the frames that reading from the start
// has not decoded; where seeking misses the last frames (Ogg), the whole file.
void decodeTail(const std::string& path, const std::string& openedAs, int threads) {
  MediaInput written(path, "output", openedAs, threads);
  const AVFormatContext& format = written.format();
  const std::int64_t start = format.start_time == AV_NOPTS_VALUE ? 0 : format.start_time;
  FramePtr frame = newFrame();
  bool decoded = false;
  if (format.duration > 0 && written.seek(start + format.duration)) {
    while (written.nextFrame(*frame, nullptr)) decoded = true;
  }
  if (decoded) return;
  MediaInput whole(path, "output", openedAs, threads);
  while (whole.nextFrame(*frame, nullptr)) {
  }
}

}  // namespace

void checkPlayback(const std::string& path, const std::string& openedAs, std::int64_t videoPackets,
                   int threads) {
  try {
    const std::int64_t read = WrittenFile(openedAs).readToTheEnd();
    if (read < videoPackets) {
      throw IoError("it holds " + std::to_string(read) + " of the " + std::to_string(videoPackets) +
                    " video packets written");
    }
    decodeTail(path, openedAs, threads);
  } catch (const IoError& error) {
    std::string why = error.what();
    const std::string named = "output '" + path + "'";
    if (why.rfind(named, 0) == 0) why.replace(0, named.size(), "it");
    throw IoError(named + " was written but does not play back, so it is not kept: " + why);
  }
}
