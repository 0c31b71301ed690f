// The frames the benchmarks run on: the synthetic clip, or, when
// TAVIK_BENCH_CLIP names a raw file of bgr0 frames of this size (as FFmpeg
// writes them), its first frames, so that figures can be had for any footage.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame_view.h"

using Clip = std::vector<std::vector<Pixel32>>;

const Clip& benchClip(std::int32_t width, std::int32_t height);
