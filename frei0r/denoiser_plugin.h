// One frei0r instance: the filter started for the frame size the host gave at
// construction, fed one frame per update.
#pragma once

#include <cstdint>
#include <vector>

#include "frei0r/plugin_parameters.h"
#include "frontend/denoiser.h"

class DenoiserPlugin {
 public:
  // Throws std::runtime_error when the filter cannot start for this size.
  DenoiserPlugin(unsigned width, unsigned height);

  PluginParameters& parameters() { return parameters_; }

  // Denoises `in` into `out` (BGRA, rows packed). Alpha is not colour: each
  // output pixel keeps its input pixel's alpha, so transparency survives.
  void update(const std::uint32_t* in, std::uint32_t* out);

 private:
  std::int32_t width_;
  std::int32_t height_;
  PluginParameters parameters_;
  Denoiser filter_;
  std::vector<Pixel32> inputCopy_;  // for hosts that pass one buffer as both frames
};
