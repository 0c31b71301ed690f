/*
 * Loads the benchmark frames once for each size and keeps them in a static map, so later calls
 * with that width and height get a reference to the same clip. A raw file without one whole frame
 * throws, and as the map entry then stays empty, the next call tries again.
 */
#include "bench/bench_clip.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "bench/synthetic_clip.h"

namespace {

constexpr int clipFrames = 8;

Clip readClip(const char* path, std::int32_t width, std::int32_t height) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) throw std::runtime_error(std::string("cannot open ") + path);
  Clip clip;
  std::vector<Pixel32> frame(static_cast<std::size_t>(width) * height);
  // The count is tested before reading, so at most eight frames are taken; a short read ends the
  // loop and drops the partial frame.
  while (clip.size() < clipFrames &&
         std::fread(frame.data(), sizeof(Pixel32), frame.size(), file) == frame.size())
    clip.push_back(frame);
  std::fclose(file);
  if (clip.empty()) throw std::runtime_error(std::string(path) + " holds no whole frame");
  return clip;
}

}  // namespace

const Clip& benchClip(std::int32_t width, std::int32_t height) {
  static std::map<std::pair<std::int32_t, std::int32_t>, Clip> clips;
  Clip& clip = clips[{width, height}];
  if (clip.empty()) {
    const char* path = std::getenv("TAVIK_BENCH_CLIP");
    clip = path ? readClip(path, width, height) : syntheticClip(width, height, clipFrames);
  }
  return clip;
}
