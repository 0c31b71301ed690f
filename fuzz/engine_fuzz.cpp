// Random geometry, layout, content, settings and kernel set (scalar, SSE2, AVX2
// where the machine has it) over several frames of one run: the output must
// equal the plain reference model,
// every computed pixel's bits 24-31 must be 0 and every copied one's kept, and
// nothing but the destination's pixels may change (guards around the frames;
// AddressSanitizer watches the filter's own buffers).
#include <fuzzer/FuzzedDataProvider.h>

#include <cfloat>
#include <cstdlib>
#include <limits>
#include <vector>

#include "editor/instance/lifecycle.h"
#include "engine/frame_procedure.h"
#include "tests/engine/reference_model.h"

namespace {

constexpr Pixel32 guard = 0xD15EA5EDu;
constexpr std::size_t guardPixels = 16;

// A frame inside guard pixels; rows may carry spare pixels or run bottom-up.
struct GuardedFrame {
  std::int32_t width, height, rowPixels;
  bool bottomUp;
  std::vector<Pixel32> memory;

  GuardedFrame(std::int32_t w, std::int32_t h, std::int32_t spare, bool up)
      : width(w),
        height(h),
        rowPixels(w + spare),
        bottomUp(up),
        memory(2 * guardPixels + static_cast<std::size_t>(rowPixels) * h, guard) {}
  std::int32_t pitch() const { return 4 * rowPixels * (bottomUp ? -1 : 1); }
  Pixel32* firstRow() {
    Pixel32* start = memory.data() + guardPixels;
    return bottomUp && height > 0 ? start + static_cast<std::size_t>(rowPixels) * (height - 1)
                                  : start;
  }
  Pixel32& at(std::int32_t x, std::int32_t y) {
    return FrameView{firstRow(), width, height, pitch()}.row(y)[x];
  }
  bool pixelAt(std::size_t n) const {
    if (n < guardPixels || n >= memory.size() - guardPixels) return false;
    return static_cast<std::int32_t>((n - guardPixels) % rowPixels) < width;
  }
};

double intensityFrom(FuzzedDataProvider& data) {
  static const double special[] = {std::numeric_limits<double>::denorm_min(),
                                   1e-320,
                                   DBL_MIN,
                                   1e-3,
                                   1.0,
                                   4.0,
                                   20.0,
                                   1e9,
                                   DBL_MAX,
                                   std::numeric_limits<double>::infinity()};
  if (data.ConsumeBool()) return special[data.ConsumeIntegralInRange<std::size_t>(0, 9)];
  return data.ConsumeFloatingPointInRange(std::numeric_limits<double>::denorm_min(), DBL_MAX);
}

ModelSettings settingsFrom(FuzzedDataProvider& data) {
  ModelSettings s;
  s.temporal = data.ConsumeBool();
  s.spatial = data.ConsumeBool();
  s.threshold = data.ConsumeBool() ? data.ConsumeIntegralInRange<std::uint32_t>(0, 16 * 255 + 2)
                                   : data.ConsumeIntegral<std::uint32_t>();
  s.intensity = intensityFrom(data);
  return s;
}

// Pixel n of the content, the bytes taken cyclically; black when there are none.
Pixel32 pixelFrom(const std::vector<std::uint8_t>& content, std::size_t n) {
  if (content.empty()) return 0;
  Pixel32 p = 0;
  for (std::size_t b = 0; b < 4; ++b)
    p |= Pixel32{content[(4 * n + b) % content.size()]} << (8 * b);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const auto width = data.ConsumeIntegralInRange<std::int32_t>(0, 96);
  const auto height = data.ConsumeIntegralInRange<std::int32_t>(0, 96);
  const auto spare = data.ConsumeIntegralInRange<std::int32_t>(0, 3);
  const bool bottomUp = data.ConsumeBool();
  const int frames = data.ConsumeIntegralInRange<int>(1, 4);
  GuardedFrame source(width, height, spare, bottomUp);
  GuardedFrame destination(width, height, spare, bottomUp);
  const std::vector<const EngineKernels*>& sets = kernelSetsHere();
  const EngineKernels* kernels = sets[data.ConsumeIntegralInRange<std::size_t>(0, sets.size() - 1)];
  ReferenceModel model(width, height);
  DenoiserInstance instance{};
  initInstance(instance);
  if (startInstance(instance, width, height, source.pitch()) != 0) std::abort();

  std::vector<Pixel32> input(static_cast<std::size_t>(width) * height);
  for (int f = 0; f < frames; ++f) {
    const ModelSettings s = settingsFrom(data);
    // The content: what the input gives, repeated; a little noise between frames.
    const std::vector<std::uint8_t> content = data.ConsumeBytes<std::uint8_t>(4 * input.size());
    for (std::size_t n = 0; n < input.size(); ++n) {
      input[n] = pixelFrom(content, n) ^ static_cast<std::uint32_t>(f * (n % 3));
    }
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x)
        source.at(x, y) = input[static_cast<std::size_t>(y) * width + x];
    }
    const std::vector<Pixel32> sourceMemory = source.memory;
    instance.settings = {s.intensity, s.threshold, static_cast<std::uint8_t>(s.temporal),
                         static_cast<std::uint8_t>(s.spatial)};
    processFrame(instance.settings, instance.buffers,
                 {source.firstRow(), width, height, source.pitch()}, destination.firstRow(),
                 *kernels);

    const std::vector<Pixel32> expected = model.run(input, s);
    if (source.memory != sourceMemory) std::abort();  // the source is read only
    for (std::size_t n = 0; n < destination.memory.size(); ++n) {
      if (!destination.pixelAt(n) && destination.memory[n] != guard) std::abort();
    }
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        const std::size_t n = static_cast<std::size_t>(y) * width + x;
        const Pixel32 out = destination.at(x, y);
        if (out != expected[n]) std::abort();
        if ((out >> 24) != 0 && (out >> 24) != (input[n] >> 24)) std::abort();
      }
    }
  }
  endInstance(instance);
  return 0;
}
