/*
 * Carries one audio stream through a decoder, a resampler, a sample queue and an encoder. The
 * constructor opens the decoder first, then an encoder to suit it, then the resampler and queue
 * that join them. Each packet given to add() is decoded and converted into the queue, from which
 * frames of the encoder's size are cut, encoded and handed to the sink. Between calls the queue
 * keeps the samples short of a frame, and nextPts_ the next frame's timestamp. finish() drains the
 * codecs and the queue, so it comes last.
 */
#include "cli/media/audio_encoder.h"

#include <algorithm>
#include <new>

#include "cli/errors.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

int chooseRate(const AVCodec& codec, int wanted) {
  if (codec.supported_samplerates == nullptr) return wanted;
  int best = codec.supported_samplerates[0];
  // The list ends with 0. An exact match wins at once, otherwise the nearest rate, the earlier one
  // on a tie: 44100 wanted from 48000, 24000 and 16000 gives 48000, 3900 away.
  for (const int* rate = codec.supported_samplerates; *rate != 0; ++rate) {
    if (*rate == wanted) return wanted;
    if (std::abs(*rate - wanted) < std::abs(best - wanted)) best = *rate;
  }
  return best;
}

// Containers such as Matroska store a channel count only: the usual layout for it.
void settleLayout(AVChannelLayout& layout) {
  if (layout.order != AV_CHANNEL_ORDER_UNSPEC) return;
  // Read first because av_channel_layout_uninit clears the count too.
  const int channels = layout.nb_channels;
  av_channel_layout_uninit(&layout);
  av_channel_layout_default(&layout, channels);
}

void chooseLayout(const AVCodec& codec, const AVChannelLayout& wanted, AVChannelLayout& chosen) {
  const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  const AVChannelLayout* pick = &wanted;
  if (codec.ch_layouts != nullptr) {
    // Stereo stands unless the list has a layout equal to the wanted one: 5.1 for an encoder that
    // lists mono and stereo becomes stereo.
    pick = &stereo;
    for (const AVChannelLayout* layout = codec.ch_layouts; layout->nb_channels != 0; ++layout) {
      if (av_channel_layout_compare(layout, &wanted) == 0) pick = layout;
    }
  }
  if (av_channel_layout_copy(&chosen, pick) < 0) throw std::bad_alloc();
}

}  // namespace

AudioEncoder::AudioEncoder(const AVStream& from, const AVCodec& codec, std::int64_t bitRate,
                           bool globalHeader)
    : name_(codec.name), frame_(newFrame()), packet_(newPacket()) {
  const AVCodec* decoder = avcodec_find_decoder(from.codecpar->codec_id);
  if (decoder == nullptr) {
    throw IoError(std::string("cannot decode the input's ") +
                  avcodec_get_name(from.codecpar->codec_id) + " audio to re-encode it");
  }
  decoder_ = newCodecContext(*decoder);
  int code = avcodec_parameters_to_context(decoder_.get(), from.codecpar);
  if (code >= 0) {
    decoder_->pkt_timebase = from.time_base;
    code = avcodec_open2(decoder_.get(), decoder, nullptr);
  }
  if (code < 0) fail("cannot decode the input's audio", code);
  // Must come before chooseLayout, as an unspecified layout equals none that an encoder names.
  settleLayout(decoder_->ch_layout);

  encoder_ = newCodecContext(codec);
  encoder_->sample_rate = chooseRate(codec, decoder_->sample_rate);
  chooseLayout(codec, decoder_->ch_layout, encoder_->ch_layout);
  encoder_->sample_fmt = codec.sample_fmts != nullptr ? codec.sample_fmts[0] : decoder_->sample_fmt;
  encoder_->time_base = {1, encoder_->sample_rate};
  encoder_->bit_rate = bitRate;
  if (globalHeader) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  code = avcodec_open2(encoder_.get(), &codec, nullptr);
  if (code < 0) fail("cannot open the " + name_ + " audio encoder", code);

  code = swr_alloc_set_opts2(&resampler_, &encoder_->ch_layout, encoder_->sample_fmt,
                             encoder_->sample_rate, &decoder_->ch_layout, decoder_->sample_fmt,
                             decoder_->sample_rate, 0, nullptr);
  if (code >= 0) code = swr_init(resampler_);
  if (code < 0) fail("cannot convert the input's audio for " + name_, code);
  fifo_ = av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, 1);
  if (fifo_ == nullptr) throw std::bad_alloc();
}

AudioEncoder::~AudioEncoder() {
  swr_free(&resampler_);
  if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
}

void AudioEncoder::add(const AVPacket& packet, const PacketSink& sink) {
  // Taken at most once: 500 in a 1/1000 time base becomes 24000 at 48000 Hz. From there
  // encodeWhole counts samples.
  if (nextPts_ == AV_NOPTS_VALUE && packet.pts != AV_NOPTS_VALUE) {
    nextPts_ = av_rescale_q(packet.pts, decoder_->pkt_timebase, encoder_->time_base);
  }
  const int code = avcodec_send_packet(decoder_.get(), &packet);
  // A packet with invalid data is passed over and decoding goes on. The decoder has room for each
  // packet because decoded() emptied it after the one before.
  if (code < 0 && code != AVERROR_INVALIDDATA) fail("cannot decode the input's audio", code);
  decoded(sink);
}

void AudioEncoder::finish(const PacketSink& sink) {
  // A null packet makes the decoder give up what it still holds. The queue is emptied next, its
  // short rest included, and the encoder flushed last, since it takes no frames after that.
  avcodec_send_packet(decoder_.get(), nullptr);
  decoded(sink);
  encodeWhole(sink, true);
  send(nullptr, sink);
}

// Converts every frame the decoder has into the queue, then encodes whole frames.
void AudioEncoder::decoded(const PacketSink& sink) {
  for (;;) {
    const int code = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) break;
    if (code < 0) fail("cannot decode the input's audio", code);
    // An upper bound that includes samples the resampler kept from earlier frames; swr_convert may
    // return fewer, and only those are queued.
    const int room = swr_get_out_samples(resampler_, frame_->nb_samples);
    if (av_audio_fifo_realloc(fifo_, av_audio_fifo_size(fifo_) + room) < 0) throw std::bad_alloc();
    FramePtr converted = newFrame();
    converted->nb_samples = room;
    converted->format = encoder_->sample_fmt;
    converted->sample_rate = encoder_->sample_rate;
    if (av_channel_layout_copy(&converted->ch_layout, &encoder_->ch_layout) < 0 ||
        av_frame_get_buffer(converted.get(), 0) < 0) {
      throw std::bad_alloc();
    }
    const int samples =
        swr_convert(resampler_, converted->data, room,
                    const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
    av_frame_unref(frame_.get());
    if (samples < 0) fail("cannot convert the input's audio for " + name_, samples);
    av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted->data), samples);
  }
  encodeWhole(sink, false);
}

// Frames of the encoder's size; at the end what is left, padded with silence
// where the encoder takes only whole frames.
void AudioEncoder::encodeWhole(const PacketSink& sink, bool last) {
  const bool anySize = encoder_->frame_size == 0 ||
                       (encoder_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
  const bool smallLast = (encoder_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
  for (;;) {
    const int queued = av_audio_fifo_size(fifo_);
    // With 2500 samples queued and a frame size of 1024, two frames go out and 452 samples wait.
    // On the last call these go out too, as a frame of 452 or, with 572 of silence, of 1024.
    const int whole = anySize ? queued : encoder_->frame_size;
    if (queued == 0 || (queued < whole && !last)) return;
    const int taken = std::min(queued, whole);
    FramePtr frame = newFrame();
    frame->nb_samples = anySize || smallLast ? taken : whole;
    frame->format = encoder_->sample_fmt;
    frame->sample_rate = encoder_->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0) {
      throw std::bad_alloc();
    }
    av_samples_set_silence(frame->data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                           encoder_->sample_fmt);
    av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->data), taken);
    frame->pts = nextPts_ == AV_NOPTS_VALUE ? 0 : nextPts_;
    nextPts_ = frame->pts + frame->nb_samples;
    send(frame.get(), sink);
  }
}

// Collects every packet that is ready after each frame, which leaves the encoder room for the
// next. A null frame flushes it.
void AudioEncoder::send(AVFrame* frame, const PacketSink& sink) {
  int code = avcodec_send_frame(encoder_.get(), frame);
  if (code < 0) fail("cannot encode audio with " + name_, code);
  for (;;) {
    code = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
    if (code < 0) fail("cannot encode audio with " + name_, code);
    sink(*packet_);
    // The packet is reused, so a sink that keeps the data needs its own reference before it
    // returns.
    av_packet_unref(packet_.get());
  }
}

void AudioEncoder::fail(const std::string& what, int code) const {
  throw IoError(what + ": " + avErrorText(code));
}
