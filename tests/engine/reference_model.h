// A second, deliberately plain formulation of the filter: every output pixel is
// worked out on its own from the 4x4 neighbourhood around it, with no block
// grid, no shared scan and no border helper. Tests compare the engine with it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame_view.h"

struct ModelSettings {
  bool temporal = true;
  bool spatial = true;
  std::uint32_t threshold = 30;
  double intensity = 4.0;
};

class ReferenceModel {
 public:
  ReferenceModel(std::int32_t width, std::int32_t height);
  // Frames are W x H pixels, row 0 first, packed.
  std::vector<Pixel32> run(const std::vector<Pixel32>& source, const ModelSettings& settings);

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::vector<Pixel32> history_;
};
