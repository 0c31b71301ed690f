/*
 * Encodes pictures and muxes them with the input's other streams, which are copied, re-encoded or
 * carried as covers, into a file written through FFmpeg's custom I/O callbacks. The constructor
 * opens the encoder and lays out streams and chapters, but the header is written by start(), at
 * the first picture or, without one, in finish(). Until then copyPacket() leads to a waiting list,
 * which start() empties. Afterwards video and other packets alike go through mux(). finish()
 * flushes the encoders, writes the trailer and checks the file before committing it. Errors caught
 * in the callbacks are kept in failure_, whose text writeFailed() prefers to FFmpeg's code.
 */
#include "cli/media/media_output.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "cli/errors.h"
#include "cli/media/library_errors.h"
#include "cli/media/playback_check.h"

namespace {

constexpr int ioBufferBytes = 1 << 16;

// HDR metadata, as frames carry it and as streams do (the same records).
constexpr std::pair<AVFrameSideDataType, AVPacketSideDataType> hdrSideData[] = {
    {AV_FRAME_DATA_MASTERING_DISPLAY_METADATA, AV_PKT_DATA_MASTERING_DISPLAY_METADATA},
    {AV_FRAME_DATA_CONTENT_LIGHT_LEVEL, AV_PKT_DATA_CONTENT_LIGHT_LEVEL},
};

// All of it, but the display matrix of frames turned already.
void copySideData(const AVStream& from, AVStream& to, bool turned) {
  for (int i = 0; i < from.nb_side_data; ++i) {
    const AVPacketSideData& item = from.side_data[i];
    // Copied along with turned pictures, the matrix would make players turn them a second time.
    if (turned && item.type == AV_PKT_DATA_DISPLAYMATRIX) continue;
    std::uint8_t* copy = av_stream_new_side_data(&to, item.type, item.size);
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, item.data, item.size);
  }
}

// Matroska names each attachment and gives its type.
void describeAttachment(const AVStream& from, AVStream& to) {
  const AVCodecID codec = from.codecpar->codec_id;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
  const char* type = descriptor != nullptr && descriptor->mime_types != nullptr
                         ? descriptor->mime_types[0]
                         : "application/octet-stream";
  // An MJPEG cover becomes "cover.jpg", a PNG one "cover.png". A filename or mimetype already
  // copied from the input's metadata stays, so that copy has to come first.
  const std::string name =
      std::string("cover.") + (codec == AV_CODEC_ID_MJPEG ? "jpg" : avcodec_get_name(codec));
  if (av_dict_set(&to.metadata, "filename", name.c_str(), AV_DICT_DONT_OVERWRITE) < 0 ||
      av_dict_set(&to.metadata, "mimetype", type, AV_DICT_DONT_OVERWRITE) < 0) {
    throw std::bad_alloc();
  }
}

}  // namespace

void carryHdrSideData(const AVFrame& decoded, AVFrame& picture) {
  for (const AVFrameSideDataType type :
       {AV_FRAME_DATA_MASTERING_DISPLAY_METADATA, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL,
        AV_FRAME_DATA_DYNAMIC_HDR_PLUS}) {
    // Removed even when the decoded frame has no such item, so that `picture` ends with just what
    // `decoded` carries of these three types.
    av_frame_remove_side_data(&picture, type);
    const AVFrameSideData* item = av_frame_get_side_data(&decoded, type);
    if (item == nullptr) continue;
    AVFrameSideData* copy = av_frame_new_side_data(&picture, type, item->size);
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy->data, item->data, item->size);
  }
}

MediaOutput::MediaOutput(const std::string& path, bool overwrite, const Container& container,
                         const EncoderChoice& encoder, const StreamChoices& choices,
                         const MediaInput& input, const TimeRange& range, const Orientation& turned)
    : file_(path, overwrite),
      container_(container),
      encoded_(newPacket()),
      threads_(encoder.threads) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferBytes));
  if (buffer == nullptr) throw std::bad_alloc();
  // `this` comes back to the callbacks as `opaque`, so the object must stay at one address while
  // io_ is in use. A null seek callback tells the muxer that it cannot go back to patch what it
  // has written.
  io_.reset(avio_alloc_context(buffer, ioBufferBytes, 1, this, nullptr, writeBytes,
                               file_.seekable() ? seekBytes : nullptr));
  if (!io_) {
    // The buffer passes to the I/O context only once that exists; until then it is freed here.
    av_free(buffer);
    throw std::bad_alloc();
  }
  AVFormatContext* allocated = nullptr;
  if (avformat_alloc_output_context2(&allocated, container.format, nullptr, path.c_str()) < 0) {
    throw std::bad_alloc();
  }
  format_.reset(allocated);
  format_->pb = io_.get();
  // Tells FFmpeg that pb belongs to the caller, so that it does not close it with the format
  // context.
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  av_dict_copy(&format_->metadata, input.format().metadata, 0);

  // Some containers store the codec's headers once, in the stream's description, instead of in the
  // packets. The encoder has to know this before it is opened, and addVideoStream() then copies
  // its parameters.
  const bool globalHeader = (container.format->flags & AVFMT_GLOBALHEADER) != 0;
  encoder_ = openEncoder(encoder, input, {globalHeader, turned.sideways()});
  addVideoStream(input, !turned.upright());
  addOtherStreams(input, choices);
  addChapters(input, range);
}

// The header waits for the first picture: HDR metadata that the video's own
// bitstream carries shows only on decoded frames, and the container keeps it
// in the stream's description.
void MediaOutput::start(const AVFrame* first) {
  for (const auto& [frameType, streamType] : hdrSideData) {
    const AVFrameSideData* item = first ? av_frame_get_side_data(first, frameType) : nullptr;
    // What the input's stream already declared was copied by addVideoStream() and takes precedence
    // over the frame's item.
    if (item == nullptr || av_stream_get_side_data(videoStream_, streamType, nullptr)) continue;
    std::uint8_t* copy = av_stream_new_side_data(videoStream_, streamType, item->size);
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, item->data, item->size);
  }
  // Empties the slot, so that a message quoted by refused() comes from writing this header and not
  // from something earlier.
  takeMuxerError();
  const int code = avformat_write_header(format_.get(), nullptr);
  // With failure_ empty, neither callback caught an error: the muxer itself turned the streams
  // down, which is reported as a usage error. Otherwise the output could not be written, and
  // writeFailed() says so.
  if (code < 0 && failure_.empty()) refused(code);
  if (code < 0) writeFailed(code);
  started_ = true;
  // The muxer keeps a cover's one packet aside until the end: it is not interleaved.
  for (auto& [index, picture] : covers_) {
    picture->stream_index = index;
    const int written = av_write_frame(format_.get(), picture.get());
    if (written < 0) writeFailed(written);
  }
  covers_.clear();
  for (auto& [packet, base] : waiting_) {
    // The stream's time base is final only now. If Matroska turns 1/48000 into 1/1000, a packet
    // waiting at 96000 is muxed at 2000, still two seconds.
    av_packet_rescale_ts(packet.get(), base, format_->streams[packet->stream_index]->time_base);
    mux(*packet);
  }
  waiting_.clear();
}

void MediaOutput::addVideoStream(const MediaInput& input, bool turned) {
  const AVStream& from = input.videoStream();
  videoStream_ = avformat_new_stream(format_.get(), nullptr);
  if (videoStream_ == nullptr) throw std::bad_alloc();
  const int code = avcodec_parameters_from_context(videoStream_->codecpar, encoder_.get());
  if (code < 0) writeFailed(code);
  videoStream_->time_base = encoder_->time_base;
  videoStream_->avg_frame_rate = encoder_->framerate;
  videoStream_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
  videoStream_->disposition = from.disposition;
  av_dict_copy(&videoStream_->metadata, from.metadata, 0);
  copySideData(from, *videoStream_, turned);
}

// As an attachment (Matroska), or as a stream of one picture written after the header.
void MediaOutput::addCover(const AVStream& from, AVStream& to) {
  av_dict_copy(&to.metadata, from.metadata, 0);
  if (coverArtIn(container_) == CoverArt::attachment) {
    to.codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    to.codecpar->codec_id = from.codecpar->codec_id;
    const int size = from.attached_pic.size;
    // FFmpeg's readers may run a little past the end of extradata, so it needs zeroed padding
    // behind it, which extradata_size does not count.
    to.codecpar->extradata =
        static_cast<std::uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (to.codecpar->extradata == nullptr) throw std::bad_alloc();
    std::memcpy(to.codecpar->extradata, from.attached_pic.data, size);
    to.codecpar->extradata_size = size;
    describeAttachment(from, to);
    return;
  }
  const int code = avcodec_parameters_copy(to.codecpar, from.codecpar);
  if (code < 0) writeFailed(code);
  to.codecpar->codec_tag = 0;
  to.time_base = from.time_base;
  to.disposition = from.disposition;
  PacketPtr picture = newPacket();
  // A new reference leaves the input's own attached picture as it is while this one is changed and
  // later muxed.
  if (av_packet_ref(picture.get(), &from.attached_pic) < 0) throw std::bad_alloc();
  picture->pts = picture->dts = 0;
  picture->pos = -1;
  covers_.push_back({to.index, std::move(picture)});
}

void MediaOutput::addOtherStreams(const MediaInput& input, const StreamChoices& choices) {
  const AVFormatContext& in = input.format();
  // These three tables are indexed by input stream. -1 marks streams whose packets copyPacket()
  // drops: the main video, those left out and covers. With video 0, audio 1 left out and audio 2
  // copied, the table reads -1, -1, 1, as the output's video stream was added first.
  copiedIndex_.assign(in.nb_streams, -1);
  inputTimeBase_.resize(in.nb_streams);
  audioEncoders_.resize(in.nb_streams);
  for (unsigned i = 0; i < in.nb_streams; ++i) {
    const AVStream& from = *in.streams[i];
    inputTimeBase_[i] = from.time_base;
    if (&from == &input.videoStream()) continue;
    const StreamPlan plan = planStream(from, choices, container_);
    if (plan.carry == StreamPlan::leave) continue;
    AVStream* to = avformat_new_stream(format_.get(), nullptr);
    if (to == nullptr) throw std::bad_alloc();
    if (plan.carry == StreamPlan::cover) {
      addCover(from, *to);  // its packet read from the input is not copied
      continue;
    }
    int code = 0;
    if (plan.carry == StreamPlan::encode) {
      audioEncoders_[i] =
          std::make_unique<AudioEncoder>(from, *plan.encoder, choices.audioBitRate,
                                         (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0);
      code = avcodec_parameters_from_context(to->codecpar, &audioEncoders_[i]->encoder());
      to->time_base = audioEncoders_[i]->encoder().time_base;
    } else {
      code = avcodec_parameters_copy(to->codecpar, from.codecpar);
      to->codecpar->codec_tag = 0;  // the output container's own tag
      to->time_base = from.time_base;
    }
    if (code < 0) writeFailed(code);
    to->disposition = from.disposition;
    av_dict_copy(&to->metadata, from.metadata, 0);
    copiedIndex_[i] = to->index;
  }
}

// The chapters that overlap the range, cut to it.
void MediaOutput::addChapters(const MediaInput& input, const TimeRange& range) {
  const AVFormatContext& in = input.format();
  if (in.nb_chapters == 0) return;
  // Room for every input chapter, though some may be skipped. nb_chapters grows only as slots are
  // filled, so the context is consistent if a later allocation throws.
  format_->chapters = static_cast<AVChapter**>(av_calloc(in.nb_chapters, sizeof(AVChapter*)));
  if (format_->chapters == nullptr) throw std::bad_alloc();
  for (unsigned i = 0; i < in.nb_chapters; ++i) {
    const AVChapter& from = *in.chapters[i];
    const AVRational base = from.time_base;
    std::int64_t start = from.start;
    std::int64_t end = from.end;
    // A chapter's end is exclusive, so its last tick is what counts: in milliseconds, one ending
    // at 10000 has its last tick at 9999 and does not overlap a range that starts at 10 s.
    if (range.placeOf(end - 1, base) == TimeRange::before) continue;
    if (range.placeOf(start, base) == TimeRange::after) continue;
    // For a range from 10 s to 20 s, a chapter from 5000 to 25000 ms is cut to 10000 and 20000
    // here, still on the input's clock; the shift comes after.
    if (range.placeOf(start, base) == TimeRange::before) {
      start = av_rescale_q(range.start(), AV_TIME_BASE_Q, base);
    }
    if (range.length() && range.placeOf(end - 1, base) == TimeRange::after) {
      end = av_rescale_q(range.start() + *range.length(), AV_TIME_BASE_Q, base);
    }
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (chapter == nullptr) throw std::bad_alloc();
    format_->chapters[format_->nb_chapters++] = chapter;  // freed with the context
    chapter->id = from.id;
    chapter->time_base = base;
    chapter->start = range.shifted(start, base);
    chapter->end = range.shifted(end, base);
    if (av_dict_copy(&chapter->metadata, from.metadata, 0) < 0) throw std::bad_alloc();
  }
}

void MediaOutput::writeVideo(const AVFrame& picture) {
  if (!started_) start(&picture);
  const int code = avcodec_send_frame(encoder_.get(), &picture);
  if (code < 0) {
    throw IoError("cannot encode frame " + std::to_string(framesWritten_) + " for '" +
                  file_.path() + "': " + avErrorText(code));
  }
  ++framesWritten_;
  // Emptying the encoder after each picture leaves it ready to accept the next; a full one would
  // answer EAGAIN, which is treated as an error above.
  drainEncoder();
}

void MediaOutput::copyPacket(AVPacket& packet) {
  const int index = packet.stream_index;
  // Some demuxers, such as MPEG-TS, add streams while reading; their indexes lie past the tables
  // built at the start.
  if (index < 0 || static_cast<std::size_t>(index) >= copiedIndex_.size()) return;
  if (copiedIndex_[index] < 0) return;
  AVStream& to = *format_->streams[copiedIndex_[index]];
  if (audioEncoders_[index]) {
    // Encoded packets come back in the audio encoder's time base, not the input stream's, so
    // queue() is given that one.
    audioEncoders_[index]->add(packet,
                               [&](AVPacket& encoded) { queue(encoded, to, encoderBase(index)); });
    return;
  }
  queue(packet, to, inputTimeBase_[index]);
}

AVRational MediaOutput::encoderBase(int index) const {
  return audioEncoders_[index]->encoder().time_base;
}

// Muxed at once after the header, kept until it before.
// The header may change the streams' time bases: packets that come before it
// keep theirs until then.
void MediaOutput::queue(AVPacket& packet, const AVStream& to, AVRational base) {
  packet.stream_index = to.index;
  packet.pos = -1;
  if (started_) {
    av_packet_rescale_ts(&packet, base, to.time_base);
    mux(packet);
    return;
  }
  PacketPtr kept = newPacket();
  // The reference keeps the data alive after the caller lets its packet go. It also carries the
  // output stream index set above, by which start() finds the stream.
  if (av_packet_ref(kept.get(), &packet) < 0) throw std::bad_alloc();
  waiting_.push_back({std::move(kept), base});
}

std::int64_t MediaOutput::bytesWritten() const {
  // avio_tell() includes bytes still in the buffer, but it is a position and falls when the muxer
  // seeks back, hence the larger of the two.
  return std::max(file_.bytesWritten(), avio_tell(io_.get()));
}

void MediaOutput::finish(const std::function<void()>& checking) {
  // A trailer needs a header before it, even when no picture was written.
  if (!started_) start(nullptr);
  avcodec_send_frame(encoder_.get(), nullptr);  // the frames it still holds
  drainEncoder();
  for (std::size_t i = 0; i < audioEncoders_.size(); ++i) {
    if (!audioEncoders_[i]) continue;
    AVStream& to = *format_->streams[copiedIndex_[i]];
    const AVRational base = encoderBase(static_cast<int>(i));
    audioEncoders_[i]->finish([&](AVPacket& encoded) { queue(encoded, to, base); });
  }
  // Comes after both kinds of encoder are flushed: it writes out the packets still held for
  // interleaving, and none can follow it.
  const int code = av_write_trailer(format_.get());
  if (code < 0) writeFailed(code);
  file_.settle();  // synced while it is read back
  if (checking) checking();
  if (file_.seekable()) checkPlayback(file_.path(), file_.writtenPath(), videoPackets_, threads_);
  // Last, so that an exception from any step above, the checks included, skips the commit.
  file_.commit();
}

void MediaOutput::drainEncoder() {
  for (;;) {
    const int code = avcodec_receive_packet(encoder_.get(), encoded_.get());
    // Neither is a failure: EAGAIN means that the encoder wants another picture first, EOF that it
    // is empty after the flush.
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
    if (code < 0) {
      throw IoError("cannot encode video for '" + file_.path() + "': " + avErrorText(code));
    }
    // Rescaling relies on the header being written, as that may change the stream's time base;
    // both callers see to it first.
    av_packet_rescale_ts(encoded_.get(), encoder_->time_base, videoStream_->time_base);
    encoded_->stream_index = videoStream_->index;
    ++videoPackets_;
    mux(*encoded_);
  }
}

void MediaOutput::mux(AVPacket& packet) {
  // Packets may be held back here until the other streams catch up, so a write error can surface
  // at a later packet than the one it concerns.
  const int code = av_interleaved_write_frame(format_.get(), &packet);  // takes the packet's data
  if (code < 0) writeFailed(code);
}

// The container's muxer turned the streams down: a matter of options.
void MediaOutput::refused(int code) const {
  std::string why = takeMuxerError().value_or(avErrorText(code));
  // The text goes on with a semicolon, so a closing full stop is dropped.
  if (!why.empty() && why.back() == '.') why.pop_back();
  throw UsageError(std::string("the ") + format_->oformat->name +
                   " container refuses these streams: " + why + "; choose other encoders or .mkv");
}

void MediaOutput::writeFailed(int code) const {
  // The callbacks can return only EIO through FFmpeg; the message they stored tells what really
  // went wrong.
  if (!failure_.empty()) throw IoError(failure_);
  throw IoError("cannot write output '" + file_.path() + "': " + avErrorText(code));
}

// FFmpeg calls these from C: every failure becomes an error code.
int MediaOutput::writeBytes(void* opaque, std::uint8_t* data, int size) {
  auto& self = *static_cast<MediaOutput*>(opaque);
  try {
    self.file_.write(data, static_cast<std::size_t>(size));
    return size;
  } catch (const std::exception& error) {
    self.failure_ = error.what();
    return AVERROR(EIO);
  }
}

std::int64_t MediaOutput::seekBytes(void* opaque, std::int64_t offset, int whence) {
  auto& self = *static_cast<MediaOutput*>(opaque);
  try {
    // With AVSEEK_SIZE FFmpeg asks for the file's size and expects no move. AVSEEK_FORCE is only a
    // hint, masked off to leave a plain whence.
    if (whence == AVSEEK_SIZE) return self.file_.size();
    return self.file_.seek(offset, whence & ~AVSEEK_FORCE);
  } catch (const std::exception& error) {
    self.failure_ = error.what();
    return AVERROR(EIO);
  }
}
