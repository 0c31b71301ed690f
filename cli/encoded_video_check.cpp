#include "cli/encoded_video_check.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <optional>

#include "cli/playback_check.h"

namespace {

// How far the check may fall behind the encoder, in bytes of packets (which
// it holds by reference, not as copies): seconds of video at common rates.
constexpr std::size_t queuedBytes = std::size_t{64} << 20;

// Decoding takes less than encoding: this many threads keep up with the
// encoder, and each more holds frames of its own.
constexpr int checkThreads = 4;

// The lowest priority, for this thread and the decoder's threads it starts:
// the check takes only what the encoder leaves of the processor, falls behind
// while the encoder is busy and catches up as it empties. A refusal only
// costs speed.
void yieldToOthers() { setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19); }

}  // namespace

bool decodesAsMuxed(AVCodecID codec) {
  return codec != AV_CODEC_ID_APNG && codec != AV_CODEC_ID_WRAPPED_AVFRAME;
}

EncodedVideoCheck::EncodedVideoCheck(const std::string& path, const AVCodecParameters& stream,
                                     AVRational timeBase, int threads)
    : path_(path), queue_(queuedBytes) {
  const AVCodec* codec = avcodec_find_decoder(stream.codec_id);
  if (codec == nullptr) {
    throw unplayableOutput(path_, std::string("its video is in ") +
                                      avcodec_get_name(stream.codec_id) +
                                      ", which cannot be decoded");
  }
  decoder_ = newCodecContext(*codec);
  errors_.listenTo(*decoder_);
  if (avcodec_parameters_to_context(decoder_.get(), &stream) < 0) throw std::bad_alloc();
  decoder_->pkt_timebase = timeBase;
  decoder_->thread_count = threads == 0 ? checkThreads : std::min(threads, checkThreads);
  if (threads == 1) {
    openDecoder();
  } else {
    thread_ = std::thread([this] { decodeQueued(); });
  }
}

EncodedVideoCheck::~EncodedVideoCheck() {
  if (!thread_.joinable()) return;
  queue_.cancel();
  thread_.join();
}

void EncodedVideoCheck::add(const AVPacket& packet) {
  if (!thread_.joinable()) {
    decode(&packet);
    return;
  }
  PacketPtr reference = newPacket();
  if (av_packet_ref(reference.get(), &packet) < 0) throw std::bad_alloc();
  const std::size_t bytes = static_cast<std::size_t>(std::max(packet.size, 1));
  if (!queue_.push(std::move(reference), bytes)) std::rethrow_exception(failure_);
}

void EncodedVideoCheck::finish() {
  if (thread_.joinable()) {
    queue_.close();
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
  } else {
    decode(nullptr);
  }
  if (frames_ == 0) throw unplayableOutput(path_, "its video has no frame");
}

void EncodedVideoCheck::openDecoder() {
  const int code = avcodec_open2(decoder_.get(), decoder_->codec, nullptr);
  if (code < 0) throw unplayableOutput(path_, "cannot decode its video: " + avErrorText(code));
}

void EncodedVideoCheck::decodeQueued() noexcept {
  try {
    yieldToOthers();
    openDecoder();
    while (std::optional<PacketPtr> packet = queue_.pop()) decode(packet->get());
    decode(nullptr);
  } catch (...) {
    failure_ = std::current_exception();
    queue_.cancel();  // wakes the encoder's side, which then throws this
  }
}

// nullptr: the end, the frames the decoder still holds.
void EncodedVideoCheck::decode(const AVPacket* packet) {
  const int code = avcodec_send_packet(decoder_.get(), packet);
  if (code < 0) throw unplayableOutput(path_, "its video does not decode: " + avErrorText(code));
  receiveFrames();
  if (const std::optional<std::string> error = errors_.take()) {
    throw unplayableOutput(path_, "its video does not decode: " + *error);
  }
}

void EncodedVideoCheck::receiveFrames() {
  for (;;) {
    const int code = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
    if (code < 0) throw unplayableOutput(path_, "its video does not decode: " + avErrorText(code));
    const bool whole =
        frame_->decode_error_flags == 0 && (frame_->flags & AV_FRAME_FLAG_CORRUPT) == 0;
    av_frame_unref(frame_.get());
    if (!whole) {
      throw unplayableOutput(
          path_, "frame " + std::to_string(frames_) + " of its video decodes with errors");
    }
    ++frames_;
  }
}
