/*
 * Takes each OBS frame through checks of format, size and shape, then denoises it and leaves the
 * result in the frame's own memory. Frames in the filter's layout are copied aside and written
 * back directly; others are converted into source_, denoised into destination_ and converted back.
 * The buffers are kept while the shape stays the same, and the denoiser restarts on a new shape or
 * a break in the timestamps. Settings arrive through configure under a lock and are picked up once
 * per frame.
 */
#include "obs-plugins/live_filter.h"

#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/pixdesc.h>
#include <obs/util/base.h>
}

#include "obs-plugins/frame_formats.h"

namespace {

// The planes point into the frame itself, so converting back through them overwrites the frame.
Planes framePlanes(const obs_source_frame& frame, AVPixelFormat format) {
  Planes planes{};
  const int count = av_pix_fmt_count_planes(format);
  for (int plane = 0; plane < count; ++plane) {
    planes.data[plane] = frame.data[plane];
    planes.linesize[plane] = static_cast<int>(frame.linesize[plane]);
  }
  return planes;
}

// The filter's frames have 4-byte pixels and signed 32-bit pitches; a frame
// worked in place has its rows far enough apart for its pixels.
bool workableSize(const obs_source_frame& frame, bool direct) {
  // 536870911, the largest width whose four bytes a pixel still fit a signed 32-bit pitch.
  constexpr std::uint32_t widest = std::numeric_limits<std::int32_t>::max() / 4;
  return frame.width > 0 && frame.height > 0 && frame.width <= widest && frame.height <= widest &&
         frame.linesize[0] <=
             static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) &&
         (!direct || frame.linesize[0] >= 4 * frame.width);
}

}  // namespace

// directPitch is 0 for converted frames, so a change in their line size alone does not force a new
// start.
bool LiveFilter::Shape::operator==(const Shape& other) const {
  return width == other.width && height == other.height && format == other.format &&
         directPitch == other.directPitch && flipped == other.flipped;
}

// The pool is copied into pool_ before the body moves the parameter away; the conversion uses that
// copy.
LiveFilter::LiveFilter(std::shared_ptr<WorkerPool> pool) : pool_(pool) {
  denoiser_.keepAlpha(true);
  denoiser_.shareThreads(std::move(pool));
}

void LiveFilter::configure(const FilterSettings& settings) {
  std::lock_guard<std::mutex> lock(settingsLock_);
  chosen_ = settings;
}

void LiveFilter::filter(obs_source_frame& frame) {
  const FrameFormat format = frameFormat(frame.format);
  if (format.route == FrameRoute::passed) return passThrough(frame.format, format.passingReason);
  const bool direct = format.route == FrameRoute::direct;
  if (!workableSize(frame, direct)) {
    return passThrough(frame.format, "a size the filter cannot take");
  }
  const Shape shape{frame.width, frame.height, frame.format, direct ? frame.linesize[0] : 0,
                    frame.flip};
  // Must be worked out before startFor, which overwrites started_ and shape_, and before
  // lastTimestamp_ moves on. A timestamp gap alone restarts the denoiser but keeps the buffers.
  const bool afresh = !started_ || !(shape == shape_) || !follows(frame.timestamp);
  if (!(started_ && shape == shape_) && !startFor(shape)) {
    return passThrough(frame.format, "a size the filter cannot get the memory for");
  }
  if (afresh) denoiser_.restart();
  lastTimestamp_ = frame.timestamp;
  {
    // Held just for the copy, so configure never waits for a frame to be denoised and one frame
    // runs on one set of settings.
    std::lock_guard<std::mutex> lock(settingsLock_);
    denoiser_.settings() = chosen_;
  }
  if (direct) {
    // The result goes over the frame's own pixels, so the input has to be a separate copy.
    const std::size_t bytes = std::size_t{frame.linesize[0]} * frame.height;
    std::memcpy(source_.data(), frame.data[0], bytes);
    return denoise(source_.data(), reinterpret_cast<Pixel32*>(frame.data[0]));
  }
  const PictureShape picture{format.pixels,
                             static_cast<int>(frame.width),
                             static_cast<int>(frame.height),
                             frameColorspace(frame),
                             frame.full_range,
                             frame.flip};
  // Nothing has been written to the frame yet, so it can still pass unchanged.
  if (!conversion_.prepare(picture, pool_)) {
    return passThrough(frame.format, "a conversion libswscale does not offer");
  }
  const Planes planes = framePlanes(frame, format.pixels);
  conversion_.toFilter(planes, source_.data());
  denoise(source_.data(), destination_.data());
  conversion_.fromFilter(destination_.data(), planes);
}

// started_ is cleared first and set last, so after a failure the next frame of the same shape
// tries again.
bool LiveFilter::startFor(const Shape& shape) {
  started_ = false;
  const auto width = static_cast<std::int32_t>(shape.width);
  const auto height = static_cast<std::int32_t>(shape.height);
  const std::int32_t pitch =
      shape.directPitch != 0 ? static_cast<std::int32_t>(shape.directPitch) : 4 * width;
  // The frame's own rows when it is worked in place; its copy and the result otherwise.
  const std::size_t pixels = static_cast<std::size_t>(pitch + 3) / 4 * shape.height;
  source_.assign(pixels, 0);
  destination_.assign(shape.directPitch != 0 ? 0 : pixels, 0);
  // A flipped frame worked in place has its top row last in memory.
  const bool backwards = shape.flipped && shape.directPitch != 0;
  if (!denoiser_.start(width, height, backwards ? -pitch : pitch)) return false;
  shape_ = shape;
  started_ = true;
  return true;
}

// The first test keeps the unsigned subtraction from wrapping when time runs backwards; an equal
// timestamp still follows.
bool LiveFilter::follows(std::uint64_t timestamp) const {
  return timestamp >= lastTimestamp_ && timestamp - lastTimestamp_ <= longestGap;
}

void LiveFilter::denoise(const Pixel32* sourceRows, Pixel32* destinationRows) {
  // The converted picture is top row first; a flipped frame worked in place
  // begins at its last row in memory.
  if (!shape_.flipped || shape_.directPitch == 0) return denoiser_.run(sourceRows, destinationRows);
  // Matches the negative pitch given in startFor: with height 480 and pitch 2560 the last row
  // begins at byte 1226240.
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(shape_.height - 1) * shape_.directPitch;
  denoiser_.run(
      reinterpret_cast<const Pixel32*>(reinterpret_cast<const unsigned char*>(sourceRows) + last),
      reinterpret_cast<Pixel32*>(reinterpret_cast<unsigned char*>(destinationRows) + last));
}

void LiveFilter::passThrough(video_format format, const char* reason) {
  // Warns once per format, even if a later frame of it passes for another reason.
  if (!reported_.insert(format).second) return;
  blog(LOG_WARNING, "[tavik-denoiser] %s frames pass through unchanged: %s",
       frameFormatName(format), reason);
}
