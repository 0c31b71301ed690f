// Drives the filter through its host procedures exactly as the video editor
// does: one init, settings, a start for the geometry, a run per frame, an end,
// with the frames described as given. The Linux front ends reach it through
// PictureFilter, so their output is the module's output.
#pragma once

#include <cstdint>

#include "instance/denoiser_instance.h"
#include "module/host_interface.h"

class HostedFilter {
 public:
  HostedFilter();
  ~HostedFilter();
  HostedFilter(const HostedFilter&) = delete;
  HostedFilter& operator=(const HostedFilter&) = delete;

  // The instance record, for the settings; change them between frames only.
  DenoiserInstance& instance() { return instance_; }

  // Starts a run for frames of this geometry; false when the filter refuses.
  bool start(std::int32_t width, std::int32_t height, std::int32_t pitch);
  // Denoises one frame of the started geometry from `source` into `destination`
  // (first rows; rows `pitch` bytes apart).
  void run(Pixel32* source, Pixel32* destination);
  void end();
  bool running() const { return running_; }

 private:
  DenoiserInstance instance_{};
  FrameDescription source_{};
  FrameDescription destination_{};
  FilterActivation activation_{};
  bool running_ = false;
};
