// One filter on one OBS source: its asynchronous frames denoised in place, as
// the pictures they show, the frames' timestamps deciding the history.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

extern "C" {
#include <obs/obs.h>
}

#include "denoiser/denoiser.h"
#include "engine/filter_settings.h"
#include "obs-plugins/picture_conversion.h"

class LiveFilter {
 public:
  // A gap longer than this between two frames' timestamps starts afresh: the
  // source paused or was hidden, and its last picture is no longer there.
  static constexpr std::uint64_t longestGap = 1'000'000'000;  // nanoseconds

  // The pictures shared among the pool's threads, conversions too.
  explicit LiveFilter(std::shared_ptr<WorkerPool> pool);

  // From any thread, never waiting for a frame: the next frame runs with them.
  void configure(const FilterSettings& settings);

  // Denoises the frame in place, or leaves a frame of a format the filter
  // does not take as it is, with one log line for each such format.
  // Throws std::bad_alloc.
  void filter(obs_source_frame& frame);

 private:
  struct Shape {
    std::uint32_t width;
    std::uint32_t height;
    video_format format;
    std::uint32_t directPitch;  // 0 unless the frame is worked in place
    bool flipped;
    bool operator==(const Shape& other) const;
  };
  // False when the filter cannot start for frames of this shape.
  bool startFor(const Shape& shape);
  // Whether the frame follows the last one closely enough to go on from it.
  bool follows(std::uint64_t timestamp) const;
  void denoise(const Pixel32* sourceRows, Pixel32* destinationRows);
  void passThrough(video_format format, const char* reason);

  std::mutex settingsLock_;
  FilterSettings chosen_ = defaultFilterSettings;

  Denoiser denoiser_;
  std::shared_ptr<WorkerPool> pool_;
  PictureConversion conversion_;
  Shape shape_{};
  bool started_ = false;
  std::uint64_t lastTimestamp_ = 0;
  std::vector<Pixel32> source_;
  std::vector<Pixel32> destination_;
  std::set<video_format> reported_;
};
