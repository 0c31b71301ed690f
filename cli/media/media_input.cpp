#include "cli/media/media_input.h"

#include <cstdio>

#include "cli/errors.h"
#include "cli/media/library_errors.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

// FFmpeg's name for standard input.
std::string openName(const std::string& path) { return path == "-" ? "pipe:0" : path; }

std::string codecText(const AVCodecParameters& codec) {
  char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
  av_fourcc_make_string(tag, codec.codec_tag);
  if (codec.codec_id == AV_CODEC_ID_NONE) return std::string("an unknown codec (tag ") + tag + ")";
  return avcodec_get_name(codec.codec_id);
}

}  // namespace

std::string sizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

MediaInput::MediaInput(const std::string& path, const std::string& role,
                       const std::string& openedAs, int threads)
    : path_(path), role_(role), packet_(newPacket()) {
  AVFormatContext* opened = nullptr;
  const std::string name = openName(openedAs.empty() ? path : openedAs);
  int code = avformat_open_input(&opened, name.c_str(), nullptr, nullptr);
  if (code < 0) fail("cannot open " + role_ + " '" + path_ + "'", code);
  format_.reset(opened);
  const std::int64_t headerEnd = opened->pb != nullptr ? avio_tell(opened->pb) : 0;
  code = avformat_find_stream_info(format_.get(), nullptr);
  if (code < 0) fail("cannot read " + role_ + " '" + path_ + "'", code);
  videoIndex_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex_ < 0) throw IoError(role_ + " '" + path_ + "' has no video stream");
  openDecoder(threads);
  // What probing tripped over, decoding meets again.
  const std::optional<std::string> probingError = takeLibraryError();
  checkFramesReadable(headerEnd, probingError);
}

// Probing decodes frames until it knows their pixel format: where it does not,
// no frame could be read, and the encoder would have nothing to be opened for.
void MediaInput::checkFramesReadable(std::int64_t headerEnd,
                                     const std::optional<std::string>& why) const {
  if (decoder_->pix_fmt != AV_PIX_FMT_NONE) return;
  const AVIOContext* io = format_->pb;
  const AVIndexEntry* first = avformat_index_get_entry(format_->streams[videoIndex_], 0);
  // An index read past the frames it points to: a pipe cannot go back to them.
  if (io != nullptr && (io->seekable & AVIO_SEEKABLE_NORMAL) == 0 && first != nullptr &&
      first->pos < headerEnd) {
    throw IoError(role_ + " '" + path_ +
                  "' has its index after its frames, which standard input or a pipe cannot go back "
                  "to: read the file itself, or move the index to the front (ffmpeg -i IN -c copy "
                  "-movflags +faststart OUT)");
  }
  std::string reason = why.value_or("");
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  throw IoError(role_ + " '" + path_ + "' is damaged or cut short: none of its video frames " +
                "can be read" + (reason.empty() ? "" : " (" + reason + ")"));
}

void MediaInput::openDecoder(int threads) {
  const AVCodecParameters& parameters = *videoStream().codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  if (codec == nullptr) {
    throw IoError(role_ + " '" + path_ + "': its video is in " + codecText(parameters) +
                  ", which cannot be decoded");
  }
  decoder_ = newCodecContext(*codec);
  int code = avcodec_parameters_to_context(decoder_.get(), &parameters);
  if (code >= 0) {
    decoder_->pkt_timebase = videoStream().time_base;
    decoder_->thread_count = threads;
    code = avcodec_open2(decoder_.get(), codec, nullptr);
  }
  if (code < 0) fail(role_ + " '" + path_ + "': cannot decode its " + codec->name + " video", code);
  if (decoder_->width <= 0 || decoder_->height <= 0) {
    throw IoError(role_ + " '" + path_ + "': its video stream has no frame size");
  }
}

void MediaInput::checkFrameSize(const AVFrame& frame, std::int64_t index) const {
  const AVCodecContext& expected = *decoder_;
  if (frame.width == expected.width && frame.height == expected.height) return;
  throw IoError(path_ + ": the frame size changes from " +
                sizeText(expected.width, expected.height) + " to " +
                sizeText(frame.width, frame.height) + " at frame " + std::to_string(index) +
                "; only clips of one frame size can be denoised");
}

std::optional<std::int64_t> MediaInput::expectedFrames() const {
  const AVStream& stream = videoStream();
  if (stream.nb_frames > 0) return stream.nb_frames;
  const AVRational rate = stream.avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return std::nullopt;
  std::int64_t duration = AV_NOPTS_VALUE;
  AVRational base = stream.time_base;
  if (stream.duration > 0) {
    duration = stream.duration;
  } else if (format_->duration > 0) {
    duration = format_->duration;
    base = AV_TIME_BASE_Q;
  }
  if (duration == AV_NOPTS_VALUE) return std::nullopt;
  return av_rescale_q(duration, base, av_inv_q(rate));
}

bool MediaInput::nextFrame(AVFrame& frame, const PacketSink& otherPacket) {
  for (;;) {
    const int code = avcodec_receive_frame(decoder_.get(), &frame);
    checkLog();
    if (code == 0) {
      const bool whole = checkFrame(frame);
      ++decodedFrames_;
      if (whole) return true;
      av_frame_unref(&frame);
      continue;
    }
    if (code == AVERROR_EOF) return false;
    if (code != AVERROR(EAGAIN)) damaged(code);
    if (!readIntoDecoder(otherPacket)) {
      draining_ = true;
      avcodec_send_packet(decoder_.get(), nullptr);  // the frames it still holds
    }
  }
}

bool MediaInput::seek(std::int64_t time) {
  if (avformat_seek_file(format_.get(), -1, INT64_MIN, time, time, 0) < 0) return false;
  startOver();
  return true;
}

void MediaInput::settled(const PacketSink& otherPacket) {
  settling_ = false;
  for (PacketPtr& packet : early_) {
    if (otherPacket) otherPacket(*packet);
  }
  early_.clear();
}

void MediaInput::startOver() {
  avcodec_flush_buffers(decoder_.get());
  draining_ = false;
  settling_ = true;
  sawKeyFrame_ = false;
  early_.clear();
}

// A seek that found no key frame (MPEG-TS seeks by bytes and can land past
// the only one): from the file's first byte, then.
bool MediaInput::seekFromTheStart() {
  if (!settling_ || sawKeyFrame_ || restarted_) return false;
  restarted_ = true;
  if (avformat_seek_file(format_.get(), -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) < 0) return false;
  startOver();
  return true;
}

// Reads packets until one goes to the decoder; false at the end of the file
// (or, going on after damage, where it cannot be read further).
bool MediaInput::readIntoDecoder(const PacketSink& otherPacket) {
  if (draining_) return false;
  for (;;) {
    const int code = av_read_frame(format_.get(), packet_.get());
    checkLog();
    if (code == AVERROR_EOF && seekFromTheStart()) continue;
    if (code == AVERROR_EOF) return false;
    if (code < 0) {
      damage("cannot read " + role_ + " '" + path_ + "' after frame " +
             std::to_string(decodedFrames_) + ": " + avErrorText(code));
      return false;
    }
    if (packet_->stream_index != videoIndex_) {
      passOn(otherPacket);
      continue;
    }
    // Where a seek lands short of a key frame, decoding starts at the next.
    if (settling_ && !sawKeyFrame_ && (packet_->flags & AV_PKT_FLAG_KEY) == 0) {
      av_packet_unref(packet_.get());
      continue;
    }
    sawKeyFrame_ = true;
    const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
    av_packet_unref(packet_.get());
    checkLog();
    if (sent < 0) damaged(sent);
    return true;
  }
}

// Until the range begins, packets of the other streams wait: a seek from the
// start would read them again.
void MediaInput::readOthersUntil(std::int64_t time, const PacketSink& otherPacket) {
  while (av_read_frame(format_.get(), packet_.get()) >= 0) {
    const AVRational base = format_->streams[packet_->stream_index]->time_base;
    const std::int64_t at = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
    if (at != AV_NOPTS_VALUE && av_rescale_q(at, base, AV_TIME_BASE_Q) >= time) break;
    if (packet_->stream_index != videoIndex_) passOn(otherPacket);
    av_packet_unref(packet_.get());
  }
  av_packet_unref(packet_.get());
  takeLibraryError();
}

void MediaInput::passOn(const PacketSink& otherPacket) {
  if (settling_) {
    early_.push_back(newPacket());
    av_packet_move_ref(early_.back().get(), packet_.get());
    return;
  }
  if (otherPacket) otherPacket(*packet_);
  av_packet_unref(packet_.get());
}

// Decoders conceal some damage and say so in the frame: that is still
// damage, and such a frame is never passed on.
bool MediaInput::checkFrame(const AVFrame& frame) {
  if (frame.decode_error_flags == 0 && (frame.flags & AV_FRAME_FLAG_CORRUPT) == 0) return true;
  damage(role_ + " '" + path_ + "' is damaged: frame " + std::to_string(decodedFrames_) +
         " decodes with errors");
  return false;
}

void MediaInput::checkLog() {
  if (const std::optional<std::string> error = takeLibraryError()) {
    damage(role_ + " '" + path_ + "' is damaged near frame " + std::to_string(decodedFrames_) +
           ": " + *error);
  }
}

void MediaInput::fail(const std::string& what, int code) const {
  throw IoError(what + ": " + avErrorText(code));
}

void MediaInput::damaged(int code) {
  damage(role_ + " '" + path_ + "' is damaged: cannot decode frame " +
         std::to_string(decodedFrames_) + ": " + avErrorText(code));
}

void MediaInput::damage(const std::string& message) {
  if (settling_) return;  // frames before the range, which are not used
  if (!keepGoing_) throw IoError(message);
  std::fprintf(stderr, "tavik-denoise: %s; going on\n", message.c_str());
  ++damagedPlaces_;
}
