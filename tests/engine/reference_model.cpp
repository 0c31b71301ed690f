/*
 * Computes the expected output of the filter one pixel at a time. ReferenceModel::run takes the
 * luma of the source, blends source and history in temporal, smooths that result in spatial, and
 * stores the final frame as the history of the next call. Either pass can be switched off, and the
 * spatial pass then works on whatever frame and luma plane it is left with. Because of the stored
 * history, frames must be given in playing order, with a new model for each sequence.
 */
#include "tests/engine/reference_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "tests/engine/exponential_oracle.h"

namespace {

using Plane = std::vector<std::uint8_t>;
using Frame = std::vector<Pixel32>;

struct Geometry {
  std::int32_t width;
  std::int32_t height;
  // Widens before multiplying, so the index is not limited to 32 bits. Callers must pass
  // coordinates inside the frame; decided guarantees that for the window and the direct
  // neighbours.
  std::size_t at(std::int32_t r, std::int32_t c) const {
    return static_cast<std::size_t>(r) * width + c;
  }
  // Pixels whose value a neighbourhood decides; the rest is copied.
  bool decided(std::int32_t r, std::int32_t c) const {
    return width >= 4 && height >= 4 && r >= 1 && r <= height - 3 && c >= 1 && c <= width - 3;
  }
};

// Tables of the exact products; added in the same grouping they give the same bytes.
struct LumaTables {
  double red[256], green[256], blue[256];
  LumaTables() {
    for (int v = 0; v < 256; ++v) {
      red[v] = v * 0.299;
      green[v] = v * 0.587;
      blue[v] = v * 0.114;
    }
  }
};

std::uint32_t channel(Pixel32 p, int shift) { return (p >> shift) & 0xFF; }

Plane luma(const Frame& frame) {
  static const LumaTables tables;
  Plane plane(frame.size());
  for (std::size_t n = 0; n < frame.size(); ++n) {
    const Pixel32 p = frame[n];
    // The sum can round to either side of a whole number before it is cut, so changing the
    // grouping could change a byte.
    const double sum =
        (tables.red[channel(p, 16)] + tables.green[channel(p, 8)]) + tables.blue[channel(p, 0)];
    plane[n] = static_cast<std::uint8_t>(std::trunc(sum));
  }
  return plane;
}

// The 4x4 neighbourhood deciding pixel (r, c): its top-left corner.
std::int32_t cornerOf(std::int32_t coordinate) { return 2 * ((coordinate + 1) / 2) - 2; }

void temporal(const Geometry& g, const Frame& source, const Frame& history, const Plane& lumaNow,
              const Plane& lumaBefore, std::uint32_t threshold, Frame& out, Plane& lumaOut) {
  for (std::int32_t r = 0; r < g.height; ++r) {
    for (std::int32_t c = 0; c < g.width; ++c) {
      const std::size_t n = g.at(r, c);
      out[n] = source[n];
      lumaOut[n] = lumaNow[n];
      if (!g.decided(r, c)) continue;
      std::uint32_t difference = 0;
      // Two neighbouring coordinates share a window: 1 and 2 start at 0, 3 and 4 start at 2. The
      // limits in decided keep all four rows and columns inside the frame.
      for (std::int32_t y = cornerOf(r); y < cornerOf(r) + 4; ++y) {
        for (std::int32_t x = cornerOf(c); x < cornerOf(c) + 4; ++x) {
          difference +=
              static_cast<std::uint32_t>(std::abs(lumaNow[g.at(y, x)] - lumaBefore[g.at(y, x)]));
        }
      }
      // Equality keeps the source pixel with its top byte. A threshold of 0 always ends here, so
      // the division below never has a zero divisor.
      if (difference >= threshold) continue;
      const double q = double(difference) / double(threshold);
      // The weights add up to 1 and favour the current frame as the difference grows. Difference
      // 15 at threshold 30 gives q = 0.5 and weights 0.75 and 0.25, so 200 over 100 becomes 175.
      const double wc = 0.5 * (1.0 + q);
      const double wh = 0.5 * (1.0 - q);
      auto mix = [&](std::uint32_t a, std::uint32_t b) {
        return static_cast<std::uint32_t>(std::trunc(double(a) * wc + double(b) * wh));
      };
      Pixel32 blended = 0;
      for (int shift : {16, 8, 0})
        blended |= mix(channel(source[n], shift), channel(history[n], shift)) << shift;
      out[n] = blended;
      // The luma is blended from the two planes, not recomputed from the blended colour, which
      // could round differently.
      lumaOut[n] = static_cast<std::uint8_t>(mix(lumaNow[n], lumaBefore[n]));
    }
  }
}

// Input and out must be different frames, since neighbours are read after earlier pixels have been
// written.
void spatial(const Geometry& g, const Frame& input, const Plane& lumaIn, double intensity,
             Frame& out) {
  for (std::int32_t r = 0; r < g.height; ++r) {
    for (std::int32_t c = 0; c < g.width; ++c) {
      const std::size_t n = g.at(r, c);
      out[n] = input[n];
      if (!g.decided(r, c)) continue;
      std::uint32_t sum = 0;
      for (std::int32_t y = cornerOf(r); y < cornerOf(r) + 4; ++y) {
        for (std::int32_t x = cornerOf(c); x < cornerOf(c) + 4; ++x) sum += lumaIn[g.at(y, x)];
      }
      // The mean is cut to a whole number before the deviations are taken. Eight values of 0 and
      // eight of 255 give 127, not 127.5, and v becomes 16256.
      const int mean = static_cast<int>(sum / 16);
      std::uint32_t deviations = 0;
      for (std::int32_t y = cornerOf(r); y < cornerOf(r) + 4; ++y) {
        for (std::int32_t x = cornerOf(c); x < cornerOf(c) + 4; ++x) {
          const int d = lumaIn[g.at(y, x)] - mean;
          deviations += static_cast<std::uint32_t>(d * d);
        }
      }
      const std::uint32_t v = deviations / 16;
      // Intensities so small that -1 / intensity overflows act as the largest
      // finite factor: flat windows stay averaged instead of turning into NaN.
      const double k = std::max(-1.0 / intensity, -DBL_MAX);
      const double e1 = oracleExponential(double(v) * k);
      const double e2 = oracleExponential(double(2 * v) * k);
      // Normalises the weights so that one centre, four direct and four diagonal ones add up to 1.
      // For v = 4 and intensity 4 they are about 0.332, 0.122 and 0.045.
      const double centre = 1.0 / ((e2 + e1) * 4.0 + 1.0);
      const double direct = e1 * centre;
      const double diagonal = e2 * centre;
      Pixel32 smoothed = 0;
      for (int shift : {16, 8, 0}) {
        auto at = [&](std::int32_t dy, std::int32_t dx) {
          return channel(input[g.at(r + dy, c + dx)], shift);
        };
        const std::uint32_t a = at(0, -1) + at(0, 1) + at(-1, 0) + at(1, 0);
        const std::uint32_t d = at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1);
        // The separate steps fix the order of rounding; the tests compare the bytes exactly, so do
        // not regroup them.
        double t = double(at(0, 0)) * centre;
        t = t + double(a) * direct;
        t = t + double(d) * diagonal;
        smoothed |= (static_cast<std::uint32_t>(std::trunc(t)) & 0xFF) << shift;
      }
      out[n] = smoothed;
    }
  }
}

}  // namespace

ReferenceModel::ReferenceModel(std::int32_t width, std::int32_t height)
    : width_(width), height_(height), history_(static_cast<std::size_t>(width) * height, 0) {}

std::vector<Pixel32> ReferenceModel::run(const std::vector<Pixel32>& source,
                                         const ModelSettings& settings) {
  const Geometry g{width_, height_};
  const Plane lumaSource = luma(source);
  Frame result = source;
  Frame temporalOut(source.size());
  Plane lumaTemporal(source.size());
  Plane spatialLuma = lumaSource;
  if (settings.temporal) {
    // The history's luma is computed afresh from its pixels, because lumaTemporal of the last run
    // does not include the spatial smoothing.
    temporal(g, source, history_, lumaSource, luma(history_), settings.threshold, temporalOut,
             lumaTemporal);
    result = temporalOut;
    spatialLuma = lumaTemporal;
  }
  if (settings.spatial) {
    // A copy is needed because result is also the frame being written.
    const Frame input = result;
    spatial(g, input, spatialLuma, settings.intensity, result);
  }
  // This also happens with both passes off, so a later temporal pass blends with the latest frame
  // whatever the settings were.
  history_ = result;
  return result;
}
