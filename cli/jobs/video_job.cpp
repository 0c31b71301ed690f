#include "cli/jobs/video_job.h"

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/errors.h"
#include "cli/jobs/staged_pipeline.h"
#include "cli/media/container.h"
#include "cli/media/frame_converter.h"
#include "cli/media/held_packets.h"
#include "cli/media/library_errors.h"
#include "cli/media/lingering_subtitles.h"
#include "cli/media/media_input.h"
#include "cli/media/media_output.h"
#include "cli/media/orientation.h"
#include "cli/media/pixel_format.h"
#include "cli/media/time_range.h"
#include "cli/media/video_encoder.h"
#include "cli/notices.h"
#include "cli/report/comparison.h"
#include "cli/report/progress_line.h"
#include "cli/report/quality_check.h"
#include "denoiser/denoiser.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// The filter sees 8 bits a component: more in the input is lost, and more in
// the output holds no more than 8.
void tellPrecision(const MediaInput& input, const AVCodecContext& encoder) {
  const int bits = componentBits(input.decoder().pix_fmt);
  if (bits <= 8) return;
  const std::string written = av_get_pix_fmt_name(encoder.pix_fmt);
  notice("input '" + input.path() + "' has " + std::to_string(bits) +
         " bits per component and the filter works in 8: the output is " + written +
         (componentBits(encoder.pix_fmt) > 8 ? ", with 8-bit precision"
                                             : " (--pix-fmt chooses another)"));
}

void tellInterlacing(const MediaInput& input) {
  const AVFieldOrder order = input.decoder().field_order;
  if (!isInterlaced(order)) return;
  notice("input '" + input.path() + "' is interlaced (" +
         (order == AV_FIELD_TT || order == AV_FIELD_TB ? "top" : "bottom") +
         " field first): the filter works on whole frames, both fields together, and the output "
         "keeps the field order; deinterlace first (ffmpeg -vf bwdif) for progressive video");
}

// What the filter's frames keep of the input's alpha: all of it where the
// output holds alpha (the filter leaves it as it is), else nothing.
bool keepsAlpha(const MediaInput& input, const AVCodecContext& encoder) {
  return holdsAlpha(input.decoder().pix_fmt) && holdsAlpha(encoder.pix_fmt);
}

// Said of the first frame, before any progress is shown: decoders such as
// GIF's give every picture an alpha channel, mostly opaque.
void tellAlpha(const MediaInput& input, const AVCodecContext& encoder, const AVFrame& first) {
  if (keepsAlpha(input, encoder) || !holdsAlpha(static_cast<AVPixelFormat>(first.format)) ||
      allOpaque(first)) {
    return;
  }
  const AVPixelFormat alpha = alphaFormatOf(*encoder.codec);
  const std::string fix = alpha != AV_PIX_FMT_NONE
                              ? std::string("--pix-fmt ") + av_get_pix_fmt_name(alpha)
                              : std::string("--lossless into .mkv");
  notice("input '" + input.path() + "' has transparent pixels, which " +
         (alpha != AV_PIX_FMT_NONE ? av_get_pix_fmt_name(encoder.pix_fmt) : encoder.codec->name) +
         " cannot hold: the output is opaque (" + fix + " keeps them)");
}

// The turn players give the video, applied to the frames on --apply-rotation.
// Throws IoError for one that is not made of quarter turns.
Orientation chooseTurn(const VideoOptions& options, const MediaInput& input) {
  if (!options.applyRotation) return Orientation{};
  const DisplayTurn turn = displayTurnOf(input.videoStream());
  if (turn.exact) return *turn.exact;
  throw IoError("--apply-rotation turns by quarter turns and mirrorings only, and input '" +
                input.path() + "' is shown " + turn.text +
                ": leave it out, and choose .mp4 or .mov to keep the rotation");
}

void tellRotation(const MediaInput& input, const Container& container, bool applied) {
  const DisplayTurn turn = displayTurnOf(input.videoStream());
  if (turn.text.empty() || applied || keepsRotation(container)) return;
  notice("input '" + input.path() + "' is shown " + turn.text + ", which the " + container.name() +
         " container cannot store, so the output plays as decoded: " +
         (turn.exact ? "add --apply-rotation to turn the frames themselves, or " : "") +
         "choose .mp4 or .mov");
}

bool readsAgain(const MediaInput& input) {
  const AVIOContext* io = input.format().pb;
  return input.path() != "-" && io != nullptr && (io->seekable & AVIO_SEEKABLE_NORMAL) != 0;
}

// One frame on its way through the stages, with all it needs.
struct FrameInFlight {
  std::int64_t index = 0;  // counted from the first taken
  std::int64_t pts = 0;    // in the encoder's time base
  double seconds = 0.0;    // how far into the output
  FramePtr decoded = newFrame();
  FramePtr reference = newFrame();  // the clean clip's, for --reference
  HeldPackets others;               // read with it, written before it
  FramePtr source;                  // as the filter sees it
  FramePtr denoised;
  FramePtr turned;   // as players show it, with --apply-rotation
  FramePtr encoded;  // in the encoder's format
};

// Enough for each stage to have one at work and one waiting for it: more only
// takes memory.
constexpr std::size_t framesInFlight = 6;

// How far past the range's end the decoder may have read, with all its
// threads, in AV_TIME_BASE units: the other streams are read this far too.
constexpr std::int64_t readAheadAllowance = 2 * AV_TIME_BASE;

class VideoJob {
 public:
  explicit VideoJob(const Options& options)
      : threads_(stepThreads(options)),
        container_(containerFor(options.output)),
        choice_(chooseEncoder(options.video, container_, options.quiet, threads_)),
        input_(options.input, "input", "", threads_),
        range_(options.video, fileStart(input_), input_.videoStream().avg_frame_rate),
        turn_(chooseTurn(options.video, input_)),
        output_(options.output, options.overwrite, container_, choice_, options.video.streams,
                input_, range_, turn_),
        width_(input_.decoder().width),
        height_(input_.decoder().height),
        keepAlpha_(keepsAlpha(input_, output_.encoder())),
        toFilter_(threads_),
        fromFilter_(threads_),
        progress_(options.progress && !options.quiet, expectedFrames(input_, range_)),
        quiet_(options.quiet) {
    if (!options.video.referencePath.empty()) {
      quality_.emplace(options.video.referencePath, input_, threads_);
    }
    if (!options.video.comparePath.empty()) {
      comparison_.emplace(options.video, options.overwrite, input_.videoStream());
      comparison_->checkDeclared(declaredFrames(input_, range_));
    }
    tellPrecision(input_, output_.encoder());
    tellInterlacing(input_);
    tellRotation(input_, container_, !turn_.upright());
    filter_.settings() = options.settings;
    filter_.useThreads(filterThreads(options));
    filter_.keepAlpha(keepAlpha_);
    for (std::size_t i = 0; i < (threads_ == 1 ? 1 : framesInFlight); ++i) addFrameInFlight();
    // All frames come from one allocator for one size, so they share a pitch.
    if (!filter_.start(width_, height_, frames_.front().source->linesize[0])) {
      throw IoError("cannot start the filter for frames of " + sizeText(width_, height_) +
                    ": not enough memory");
    }
    if (options.video.keepGoing) input_.keepGoing();
    // Where the file cannot seek, the frames before the start are decoded and
    // passed over; so too where subtitles on screen at the start could not be
    // read again (a pipe seeks forward by reading).
    const bool subtitles = !options.video.streams.noSubtitles;
    if (range_.seeks() && (readsAgain(input_) || !subtitles)) {
      sought_ = input_.seek(range_.start());
    }
    if (sought_ && subtitles) {
      passEarlierSubtitles(input_, range_, [this](AVPacket& packet) {
        if (takeSubtitleOnScreen(packet)) output_.copyPacket(packet);
      });
    }
  }

  // Decoding, the conversion, the filter, the conversion back and encoding
  // overlap, each on its own thread; with one thread, one after another.
  void run() {
    const FillStage<FrameInFlight> fill = [this](FrameInFlight& frame) { return decode(frame); };
    const std::vector<WorkStage<FrameInFlight>> stages = {
        [this](FrameInFlight& frame) {
          if (frame.index == 0) tellAlpha(input_, output_.encoder(), *frame.decoded);
          toFilter_.convert(*frame.decoded, *frame.source);
        },
        [this](FrameInFlight& frame) {
          filter_.run(reinterpret_cast<Pixel32*>(frame.source->data[0]),
                      reinterpret_cast<Pixel32*>(frame.denoised->data[0]));
        },
        [this](FrameInFlight& frame) { inspectAndConvertBack(frame); },
        [this](FrameInFlight& frame) { encode(frame); }};
    if (threads_ == 1) {
      runStagesInTurn(frames_.front(), fill, stages);
    } else {
      std::vector<FrameInFlight*> pool;
      for (FrameInFlight& frame : frames_) pool.push_back(&frame);
      runStagesOverlapped(pool, fill, stages);
    }
    trailing_.release([this](AVPacket& packet) { output_.copyPacket(packet); });
    finish();
  }

 private:
  void addFrameInFlight() {
    FrameInFlight& frame = frames_.emplace_back();
    const AVPixelFormat format = keepAlpha_ ? bgraFormat : bgrxFormat;
    frame.source = newPicture(format, width_, height_);
    frame.denoised = newPicture(format, width_, height_);
    if (!turn_.upright()) {
      frame.turned = newPicture(format, output_.encoder().width, output_.encoder().height);
    }
    frame.encoded = newEncoderPicture(output_.encoder());
  }

  // The next frame of the range, with the packets of other streams read
  // before it; false after the last, those read since kept in trailing_.
  bool decode(FrameInFlight& frame) {
    const MediaInput::PacketSink hold = [this, &frame](AVPacket& packet) {
      const AVRational base = input_.format().streams[packet.stream_index]->time_base;
      // Read from the start, the subtitles on screen at the start come by here.
      if (range_.takePacket(packet, base) || (!sought_ && takeSubtitleOnScreen(packet))) {
        frame.others.hold(packet);
      }
    };
    const AVRational base = input_.videoStream().time_base;
    while (!ended_ && input_.nextFrame(*frame.decoded, hold)) {
      const std::int64_t timestamp = frame.decoded->best_effort_timestamp;
      const TimeRange::Place place = range_.placeOf(timestamp, base);
      if (place == TimeRange::before) continue;
      if (place == TimeRange::after) break;
      input_.settled(hold);
      input_.checkFrameSize(*frame.decoded, takenFrames_);
      if (quality_) quality_->read(*frame.reference);
      frame.index = takenFrames_++;
      frame.pts = av_rescale_q(range_.shifted(timestamp, base), base, encoderBase_);
      frame.seconds = mediaSeconds(timestamp);
      ended_ = range_.frameTaken();
      return true;
    }
    ended_ = true;
    if (const std::optional<std::int64_t> end = range_.packetEnd()) {
      input_.readOthersUntil(*end + readAheadAllowance, hold);
    }
    std::swap(frame.others, trailing_);
    return false;
  }

  // A subtitle that began before the range and is still on screen at its start.
  bool takeSubtitleOnScreen(AVPacket& packet) const {
    const AVStream& stream = *input_.format().streams[packet.stream_index];
    return stream.codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE &&
           range_.takeLingering(packet, stream.time_base);
  }

  void inspectAndConvertBack(FrameInFlight& frame) {
    const FrameView before = bgrxView(*frame.source);
    const FrameView after = bgrxView(*frame.denoised);
    if (quality_) quality_->measure(*frame.reference, before, after);
    if (comparison_) comparison_->offer(frame.index, before, after);
    // The encoder may still hold this picture from a frame before.
    if (av_frame_make_writable(frame.encoded.get()) < 0) throw std::bad_alloc();
    if (frame.turned) turnFrame(after, turn_, bgrxView(*frame.turned));
    fromFilter_.convert(frame.turned ? *frame.turned : *frame.denoised, *frame.encoded);
    carryHdrSideData(*frame.decoded, *frame.encoded);
    frame.encoded->pts = frame.pts;
  }

  void encode(FrameInFlight& frame) {
    frame.others.release([this](AVPacket& packet) { output_.copyPacket(packet); });
    output_.writeVideo(*frame.encoded);
    progress_.frameDone(frame.seconds, output_.bytesWritten());
  }

  // Everything written and committed, then the figures, then what was damaged.
  void finish() {
    if (takenFrames_ == 0) {
      throw IoError("input '" + input_.path() + "' has no frame to denoise" +
                    (range_.seeks() ? " from --start on" : ""));
    }
    if (quality_) quality_->checkEnded();
    if (comparison_) comparison_->checkWritten(takenFrames_);
    progress_.stage("finishing the encoding");
    output_.finish([this] { progress_.stage("checking the written file"); });
    if (comparison_) comparison_->commit();
    const std::int64_t bytes = output_.bytesWritten();
    const std::string summary = progress_.summary(bytes);
    progress_.end(bytes);  // the line ends before the figures
    if (!quiet_) {
      std::fprintf(stderr, "tavik-denoise: wrote '%s': %s\n", output_.path().c_str(),
                   summary.c_str());
    }
    if (quality_) quality_->print();
    const std::int64_t places = input_.damagedPlaces();
    if (places == 0) return;
    throw IoError("input '" + input_.path() + "' has " + std::to_string(places) + " damaged " +
                  (places == 1 ? "place" : "places") + "; the " + std::to_string(takenFrames_) +
                  " frames that decoded were denoised and written to '" + output_.path() + "'");
  }

  // How far into the output's video a frame lies.
  double mediaSeconds(std::int64_t timestamp) const {
    if (timestamp == AV_NOPTS_VALUE) return 0.0;
    const AVRational base = input_.videoStream().time_base;
    return av_rescale_q(range_.shifted(timestamp, base), base, AV_TIME_BASE_Q) / 1e6;
  }

  int threads_;
  Container container_;
  EncoderChoice choice_;
  MediaInput input_;
  TimeRange range_;
  Orientation turn_;  // applied to the frames after the filter
  MediaOutput output_;
  int width_;
  int height_;
  bool keepAlpha_;  // the filter's frames carry the input's alpha through
  AVRational encoderBase_ = output_.encoder().time_base;
  std::optional<QualityCheck> quality_;
  std::optional<Comparison> comparison_;
  Denoiser filter_;
  FrameConverter toFilter_;
  FrameConverter fromFilter_;
  std::deque<FrameInFlight> frames_;
  HeldPackets trailing_;  // read after the last frame
  ProgressLine progress_;
  bool quiet_;
  bool ended_ = false;   // the range or the input
  bool sought_ = false;  // to the range's start
  std::int64_t takenFrames_ = 0;
};

}  // namespace

void denoiseVideoFile(const Options& options) {
  captureLibraryErrors();
  VideoJob(options).run();
}
