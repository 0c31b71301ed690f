#include "cli/video_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/errors.h"
#include "cli/frame_converter.h"
#include "cli/library_errors.h"
#include "cli/media_input.h"
#include "cli/media_output.h"
#include "cli/notices.h"
#include "cli/progress_line.h"
#include "cli/psnr_meter.h"
#include "cli/side_by_side.h"
#include "cli/time_range.h"
#include "cli/video_encoder.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}
#include "instance/picture_filter.h"

namespace {

std::string sizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The filter is started for one geometry, and the encoder opened for it.
void checkSize(const AVFrame& frame, const MediaInput& input, std::int64_t index) {
  const AVCodecContext& expected = input.decoder();
  if (frame.width == expected.width && frame.height == expected.height) return;
  throw IoError(input.path() + ": the frame size changes from " +
                sizeText(expected.width, expected.height) + " to " +
                sizeText(frame.width, frame.height) + " at frame " + std::to_string(index) +
                "; only clips of one frame size can be denoised");
}

std::string decibelText(double decibels) {
  if (std::isinf(decibels)) return "inf dB (identical)";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f dB", decibels);
  return text;
}

std::int64_t fileStart(const MediaInput& input) {
  const std::int64_t start = input.format().start_time;
  return start == AV_NOPTS_VALUE ? 0 : start;
}

// The frames of the range, as far as the file tells.
std::optional<std::int64_t> expectedFrames(const MediaInput& input, const TimeRange& range) {
  if (range.frameLimit()) return range.frameLimit();
  const std::optional<std::int64_t> whole = input.expectedFrames();
  const AVRational rate = input.videoStream().avg_frame_rate;
  if (!range.seeks() && !range.length()) return whole;
  if (!whole || rate.num <= 0 || rate.den <= 0) return std::nullopt;
  const std::int64_t skipped =
      av_rescale_q(range.start() - fileStart(input), AV_TIME_BASE_Q, av_inv_q(rate));
  std::int64_t frames = *whole - skipped;
  if (range.length()) {
    frames = std::min(frames, av_rescale_q(*range.length(), AV_TIME_BASE_Q, av_inv_q(rate)));
  }
  return std::max<std::int64_t>(frames, 0);
}

// The count a file states for its whole video, or --frames: the count that
// --compare-frame can be held against before any work.
std::optional<std::int64_t> declaredFrames(const MediaInput& input, const TimeRange& range) {
  const std::int64_t stated = input.videoStream().nb_frames;
  if (!range.seeks() && !range.length() && stated > 0) {
    return range.frameLimit() ? std::min(stated, *range.frameLimit()) : stated;
  }
  return range.frameLimit();
}

void checkCompareFrame(std::int64_t frame, std::optional<std::int64_t> declared) {
  if (!declared || frame < *declared) return;
  throw IoError("--compare-frame " + std::to_string(frame) + ": the input has only " +
                std::to_string(*declared) + " frames");
}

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

// A clean version of the clip, decoded in step with the input, against which
// the input and the denoised frames (before encoding) are measured.
class QualityCheck {
 public:
  QualityCheck(const std::string& path, const MediaInput& input)
      : reference_(path, "reference"),
        decoded_(newFrame()),
        clean_(newBgrxFrame(input.decoder().width, input.decoder().height)) {
    const AVCodecContext& own = reference_.decoder();
    if (own.width != clean_->width || own.height != clean_->height) {
      throw IoError("reference '" + path + "' is " + sizeText(own.width, own.height) +
                    ", the input " + sizeText(clean_->width, clean_->height));
    }
  }

  void measure(const FrameView& input, const FrameView& output) {
    if (!reference_.nextFrame(*decoded_, nullptr)) {
      throw IoError("reference '" + reference_.path() + "' ends after " + std::to_string(frames_) +
                    " frames, before the input");
    }
    checkSize(*decoded_, reference_, frames_);
    converter_.convert(*decoded_, *clean_);
    input_.add(input, bgrxView(*clean_));
    output_.add(output, bgrxView(*clean_));
    ++frames_;
  }

  void checkEnded() {
    if (reference_.nextFrame(*decoded_, nullptr)) {
      throw IoError("reference '" + reference_.path() + "' has more frames than the input's " +
                    std::to_string(frames_));
    }
  }

  void print() const {
    std::printf("PSNR against '%s': input %s, output %s\n", reference_.path().c_str(),
                decibelText(input_.decibels()).c_str(), decibelText(output_.decibels()).c_str());
  }

 private:
  MediaInput reference_;
  FramePtr decoded_;
  FramePtr clean_;
  FrameConverter converter_;
  PsnrMeter input_;
  PsnrMeter output_;
  std::int64_t frames_ = 0;
};

// The quarter turns clockwise that players give the video, from its display matrix.
int clockwiseTurns(const AVStream& stream) {
  const std::uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (matrix == nullptr) return 0;
  const double counterclockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  if (std::isnan(counterclockwise)) return 0;
  const long turns = std::lround(-counterclockwise / 90.0);
  return static_cast<int>(((turns % 4) + 4) % 4);
}

// The side-by-side picture of the chosen frame.
class Comparison {
 public:
  Comparison(const VideoOptions& options, bool overwrite, int clockwiseTurns)
      : file_(options.comparePath, overwrite),
        frame_(options.compareFrame),
        turns_(clockwiseTurns),
        jpeg_(options.compareJpeg) {}

  void offer(std::int64_t index, const FrameView& input, const FrameView& output) {
    if (index != frame_) return;
    writeSideBySide(input, output, turns_, jpeg_, file_);
    written_ = true;
  }

  void checkWritten(std::int64_t frames) const {
    if (written_) return;
    throw IoError("--compare-frame " + std::to_string(frame_) + ": the input has only " +
                  std::to_string(frames) + " frames");
  }

  void commit() { file_.commit(); }

 private:
  OutputFile file_;
  std::int64_t frame_;
  int turns_;
  bool jpeg_;
  bool written_ = false;
};

class VideoJob {
 public:
  explicit VideoJob(const Options& options)
      : container_(containerFor(options.output)),
        choice_(chooseEncoder(options.video, container_, options.quiet)),
        input_(options.input, "input"),
        range_(options.video, fileStart(input_), input_.videoStream().avg_frame_rate),
        output_(options.output, options.overwrite, container_, choice_, options.video.streams,
                input_, range_),
        width_(input_.decoder().width),
        height_(input_.decoder().height),
        decoded_(newFrame()),
        source_(newBgrxFrame(width_, height_)),
        denoised_(newBgrxFrame(width_, height_)),
        encoded_(newEncoderPicture(output_.encoder())),
        progress_(std::in_place, options.progress && !options.quiet,
                  expectedFrames(input_, range_)),
        quiet_(options.quiet) {
    if (!options.video.referencePath.empty()) quality_.emplace(options.video.referencePath, input_);
    if (!options.video.comparePath.empty()) {
      checkCompareFrame(options.video.compareFrame, declaredFrames(input_, range_));
      comparison_.emplace(options.video, options.overwrite, clockwiseTurns(input_.videoStream()));
    }
    tellPrecision(input_, output_.encoder());
    tellInterlacing(input_);
    applySettings(options.settings, filter_.instance());
    // Both frames come from one allocator for one size, so they share a pitch.
    if (!filter_.start(width_, height_, source_->linesize[0])) {
      throw IoError("cannot start the filter for frames of " + sizeText(width_, height_) +
                    ": not enough memory");
    }
    if (options.video.keepGoing) input_.keepGoing();
    // Where the file cannot seek, the frames before the start are decoded and passed over.
    if (range_.seeks()) input_.seek(range_.start());
  }

  void run() {
    const MediaInput::PacketSink copy = [this](AVPacket& packet) {
      const AVRational base = input_.format().streams[packet.stream_index]->time_base;
      if (range_.takePacket(packet, base)) output_.copyPacket(packet);
    };
    const AVRational base = input_.videoStream().time_base;
    while (input_.nextFrame(*decoded_, copy)) {
      const TimeRange::Place place = range_.placeOf(decoded_->best_effort_timestamp, base);
      if (place == TimeRange::before) continue;
      if (place == TimeRange::after) break;
      denoise();
      progress_->frameDone(mediaSeconds(decoded_->best_effort_timestamp), output_.bytesWritten());
      if (range_.frameTaken()) break;
    }
    if (quality_) quality_->checkEnded();
    if (comparison_) comparison_->checkWritten(frames_);
    output_.finish();
    if (comparison_) comparison_->commit();
    const std::string summary = progress_->summary(output_.bytesWritten());
    progress_.reset();  // ends its line before the figures
    if (!quiet_)
      std::fprintf(stderr, "tavik-denoise: wrote '%s': %s\n", output_.path().c_str(),
                   summary.c_str());
    if (quality_) quality_->print();
    if (input_.damagedPlaces() != 0) {
      const std::int64_t places = input_.damagedPlaces();
      throw IoError("input '" + input_.path() + "' has " + std::to_string(places) + " damaged " +
                    (places == 1 ? "place" : "places") + "; the " + std::to_string(frames_) +
                    " frames that decoded were denoised and written to '" + output_.path() + "'");
    }
  }

 private:
  // How far into the output's video a frame lies.
  double mediaSeconds(std::int64_t timestamp) const {
    if (timestamp == AV_NOPTS_VALUE) return 0.0;
    const AVRational base = input_.videoStream().time_base;
    const std::int64_t origin = range_.seeks() ? 0 : fileStart(input_);
    return (av_rescale_q(range_.shifted(timestamp, base), base, AV_TIME_BASE_Q) - origin) / 1e6;
  }

  void denoise() {
    checkSize(*decoded_, input_, frames_);
    toFilter_.convert(*decoded_, *source_);
    filter_.run(reinterpret_cast<Pixel32*>(source_->data[0]),
                reinterpret_cast<Pixel32*>(denoised_->data[0]));
    const FrameView before = bgrxView(*source_);
    const FrameView after = bgrxView(*denoised_);
    if (quality_) quality_->measure(before, after);
    if (comparison_) comparison_->offer(frames_, before, after);

    // The encoder may still hold the previous picture.
    if (av_frame_make_writable(encoded_.get()) < 0) throw std::bad_alloc();
    fromFilter_.convert(*denoised_, *encoded_);
    carryHdrSideData(*decoded_, *encoded_);
    const AVRational base = input_.videoStream().time_base;
    encoded_->pts = av_rescale_q(range_.shifted(decoded_->best_effort_timestamp, base), base,
                                 output_.encoder().time_base);
    output_.writeVideo(*encoded_);
    ++frames_;
  }

  const AVOutputFormat& container_;
  EncoderChoice choice_;
  MediaInput input_;
  TimeRange range_;
  MediaOutput output_;
  int width_;
  int height_;
  FramePtr decoded_;
  FramePtr source_;
  FramePtr denoised_;
  FramePtr encoded_;
  std::optional<QualityCheck> quality_;
  std::optional<Comparison> comparison_;
  PictureFilter filter_;
  FrameConverter toFilter_;
  FrameConverter fromFilter_;
  std::optional<ProgressLine> progress_;
  bool quiet_;
  std::int64_t frames_ = 0;
};

}  // namespace

void denoiseVideoFile(const Options& options) {
  captureLibraryErrors();
  VideoJob(options).run();
}
