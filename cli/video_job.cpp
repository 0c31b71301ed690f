/*
 * Denoises a whole video file. The VideoJob constructor opens input, output and any reference or
 * comparison, and starts the filter; run then pulls frames from the input, which hands the packets
 * of copied streams to a sink on the way. Each frame inside the time range is converted to 8-bit
 * BGRX, filtered, measured and offered for comparison if asked, converted to the encoder's format
 * and written. finish closes everything in a fixed order and reports damage last.
 */
#include "cli/video_job.h"

#include <cstdio>
#include <optional>
#include <string>

#include "cli/comparison.h"
#include "cli/errors.h"
#include "cli/frame_converter.h"
#include "cli/library_errors.h"
#include "cli/media_input.h"
#include "cli/media_output.h"
#include "cli/notices.h"
#include "cli/pixel_format.h"
#include "cli/progress_line.h"
#include "cli/quality_check.h"
#include "cli/time_range.h"
#include "cli/video_encoder.h"
#include "instance/picture_filter.h"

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

// Holds all that one run needs. It is good for a single call of run, since finish ends the output
// and drops the progress line.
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
    // The optional parts are made once the input is open, because they take its size or its
    // stream's properties.
    if (!options.video.referencePath.empty()) quality_.emplace(options.video.referencePath, input_);
    if (!options.video.comparePath.empty()) {
      comparison_.emplace(options.video, options.overwrite, input_.videoStream());
      comparison_->checkDeclared(declaredFrames(input_, range_));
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
    // takePacket moves the timestamps in place, still in the input stream's time base, and refuses
    // packets outside the range.
    const MediaInput::PacketSink copy = [this](AVPacket& packet) {
      const AVRational base = input_.format().streams[packet.stream_index]->time_base;
      if (range_.takePacket(packet, base)) output_.copyPacket(packet);
    };
    const AVRational base = input_.videoStream().time_base;
    while (input_.nextFrame(*decoded_, copy)) {
      // Decoded frames before the start are passed over rather than ending the loop, as a seek may
      // land earlier than asked; the first one past the end stops it.
      const TimeRange::Place place = range_.placeOf(decoded_->best_effort_timestamp, base);
      if (place == TimeRange::before) continue;
      if (place == TimeRange::after) break;
      input_.settled(copy);
      denoise();
      progress_->frameDone(mediaSeconds(decoded_->best_effort_timestamp), output_.bytesWritten());
      // Tested after the frame is written, so the last frame of a limit is included.
      if (range_.frameTaken()) break;
    }
    finish();
  }

 private:
  // Everything written and committed, then the figures, then what was damaged.
  void finish() {
    // frames_ counts written frames only, so an input whose frames all lie outside the range ends
    // here too, before the output is finished.
    if (frames_ == 0) {
      throw IoError("input '" + input_.path() + "' has no frame to denoise" +
                    (range_.seeks() ? " from --start on" : ""));
    }
    // These checks may throw, so they come before output_.finish; the comparison is committed only
    // after the video has been finished.
    if (quality_) quality_->checkEnded();
    if (comparison_) comparison_->checkWritten(frames_);
    output_.finish();
    if (comparison_) comparison_->commit();
    // The text is taken while progress_ still exists, and after output_.finish so that the byte
    // count includes what finishing wrote.
    const std::string summary = progress_->summary(output_.bytesWritten());
    progress_.reset();  // ends its line before the figures
    if (!quiet_) {
      std::fprintf(stderr, "tavik-denoise: wrote '%s': %s\n", output_.path().c_str(),
                   summary.c_str());
    }
    if (quality_) quality_->print();
    // Thrown after the files are finished and the figures printed: the result is kept, yet the
    // caller still learns of the failure.
    const std::int64_t places = input_.damagedPlaces();
    if (places == 0) return;
    throw IoError("input '" + input_.path() + "' has " + std::to_string(places) + " damaged " +
                  (places == 1 ? "place" : "places") + "; the " + std::to_string(frames_) +
                  " frames that decoded were denoised and written to '" + output_.path() + "'");
  }

  // How far into the output's video a frame lies.
  double mediaSeconds(std::int64_t timestamp) const {
    if (timestamp == AV_NOPTS_VALUE) return 0.0;
    const AVRational base = input_.videoStream().time_base;
    // Without a seek the file's own start is taken off here: a frame at 3.4 s in a file that
    // begins at 1.4 s lies 2.0 s in.
    const std::int64_t origin = range_.seeks() ? 0 : fileStart(input_);
    return (av_rescale_q(range_.shifted(timestamp, base), base, AV_TIME_BASE_Q) - origin) / 1e6;
  }

  void denoise() {
    // Comes first because source_ and the filter were made for one size; frames_ is here the index
    // of this frame, counted from 0.
    input_.checkFrameSize(*decoded_, frames_);
    toFilter_.convert(*decoded_, *source_);
    filter_.run(reinterpret_cast<Pixel32*>(source_->data[0]),
                reinterpret_cast<Pixel32*>(denoised_->data[0]));
    const FrameView before = bgrxView(*source_);
    const FrameView after = bgrxView(*denoised_);
    // Both views point into source_ and denoised_, which the next frame overwrites, so the
    // measuring and the comparison take place here, before encoding.
    if (quality_) quality_->measure(before, after);
    if (comparison_) comparison_->offer(frames_, before, after);

    // The encoder may still hold the previous picture.
    if (av_frame_make_writable(encoded_.get()) < 0) throw std::bad_alloc();
    fromFilter_.convert(*denoised_, *encoded_);
    carryHdrSideData(*decoded_, *encoded_);
    const AVRational base = input_.videoStream().time_base;
    // From the input's time base to the encoder's: a shifted timestamp of 7200 in 1/90000 is 0.08
    // s, or 2 in 1/25.
    encoded_->pts = av_rescale_q(range_.shifted(decoded_->best_effort_timestamp, base), base,
                                 output_.encoder().time_base);
    output_.writeVideo(*encoded_);
    // Raised last, so that checkFrameSize and offer see an index from 0 while finish sees the
    // total.
    ++frames_;
  }

  // Members are built in this order, whatever the initialiser list says, and later ones use
  // earlier ones: output_ takes choice_, input_ and range_, and encoded_ takes the encoder of
  // output_. Keep it when adding a member.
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
  // Optional so that finish can destroy it early and so end its line.
  std::optional<ProgressLine> progress_;
  bool quiet_;
  std::int64_t frames_ = 0;
};

}  // namespace

void denoiseVideoFile(const Options& options) {
  // Comes before the job is built, since its constructor already opens files and codecs.
  captureLibraryErrors();
  VideoJob(options).run();
}
