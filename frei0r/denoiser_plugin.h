// One frei0r instance: the filter started for the frame size the host gave at
// construction, or for a picture of several bands of that height (MLT's
// slices), fed one picture per update.
#pragma once

#include <cstdint>
#include <vector>

#include "denoiser/denoiser.h"
#include "frei0r/frame_times.h"
#include "frei0r/plugin_parameters.h"

class DenoiserPlugin {
 public:
  // Throws std::runtime_error when the filter cannot start for this size.
  DenoiserPlugin(unsigned width, unsigned height);

  PluginParameters& parameters() { return parameters_; }

  // Denoises the picture of `bands` times the constructed height at `in` into
  // `out` (BGRA, rows packed), as the frame at `seconds`: the frame after the
  // last, the last again, or one after a jump (see FrameTimes). Alpha is not
  // colour: each output pixel keeps its input pixel's alpha, so transparency
  // survives. Host threads calling at once for the picture, `callers` of
  // them, that are at least as many as the threads the plug-in shares a
  // picture among do the work themselves, rather than sleep while the pool
  // does it and then take long to wake: the picture is then readied for them
  // and the number of bands they work returned (band(), then end() once);
  // else 0, the picture denoised. Throws
  // std::runtime_error when the filter cannot start for a picture of that
  // height.
  int begin(double seconds, const std::uint32_t* in, std::uint32_t* out, int bands = 1,
            int callers = 1);
  void band(int band, int slot) const { filter_.runBand(band, slot); }
  void end() { filter_.finishBands(); }

 private:
  void startFor(std::int64_t height);

  std::int32_t width_;
  std::int32_t bandHeight_;
  std::int32_t height_ = 0;  // of the pictures the filter is started for; 0 when not started
  PluginParameters parameters_;
  Denoiser filter_;
  FrameTimes times_;
  std::vector<Pixel32> inputCopy_;  // for hosts that pass one buffer as both frames
};
