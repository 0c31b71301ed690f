/*
 * Works out, allocates and frees the buffers of a run, and sets or copies the settings that
 * outlive it. A start first ends whatever the record still holds, then checks every size before it
 * allocates anything, and falls back to the same end when memory runs out. This relies on each
 * buffer field being either null or owned by the record, so a record must be initialised or zeroed
 * before its first start or end.
 */
#include "instance/lifecycle.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// a * b, or false when it does not fit in size_t.
bool multiply(std::size_t a, std::size_t b, std::size_t& product) {
  // Dividing the limit tests the product without forming it; a zero `a` is let through first, as
  // it cannot be a divisor.
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return false;
  product = a * b;
  return true;
}

// Never asks for zero bytes, so a null result always means out of memory.
template <class T>
bool allocate(T*& field, std::size_t bytes) {
  field = static_cast<T*>(std::malloc(bytes == 0 ? 1 : bytes));
  return field != nullptr;
}

template <class T>
void release(T*& field) {
  // free accepts null, which lets an end run on a record that is partly allocated or already
  // ended.
  std::free(field);
  field = nullptr;
}

}  // namespace

// Width 10, height 4 and pitch -40 give a stride of 16, 160 frame bytes, 64 luma bytes and 40 grid
// bytes (40 pixels / 4, four bytes each). Other fields may be filled in when `valid` is false, so
// test it first.
BufferSizes bufferSizes(std::int32_t width, std::int32_t height, std::int32_t pitch) {
  BufferSizes sizes{};
  if (width < 0 || height < 0) return sizes;
  // Widened before the sign changes, because the lowest 32-bit pitch has no positive counterpart
  // in 32 bits.
  const std::int64_t rowSpan = pitch < 0 ? -static_cast<std::int64_t>(pitch) : pitch;
  // Rounds up to a multiple of 8: 10 becomes 16, while 16 stays.
  const std::int64_t stride = (static_cast<std::int64_t>(width) + 7) & ~std::int64_t{7};
  // Rows must not overlap, or the last row would run past the buffer.
  if (rowSpan < 4 * static_cast<std::int64_t>(width) ||
      stride > std::numeric_limits<std::int32_t>::max()) {
    return sizes;
  }
  const auto h = static_cast<std::size_t>(height);
  std::size_t pixels = 0;
  sizes.lumaStride = static_cast<std::int32_t>(stride);
  sizes.valid = multiply(h, static_cast<std::size_t>(rowSpan), sizes.frameBytes) &&
                multiply(h, static_cast<std::size_t>(stride), sizes.lumaBytes) &&
                multiply(h, static_cast<std::size_t>(width), pixels) &&
                multiply(pixels / 4, sizeof(std::uint32_t), sizes.gridBytes);
  return sizes;
}

void initInstance(DenoiserInstance& instance) {
  instance.lumaSource = nullptr;
  instance.stageFrame = nullptr;
  instance.lumaTemporal = nullptr;
  instance.historyFrame = nullptr;
  instance.lumaHistory = nullptr;
  instance.blockDiff = nullptr;
  instance.blockSum = nullptr;
  instance.spatialIntensity = defaultSpatialIntensity;
  instance.temporalThreshold = defaultTemporalThreshold;
  instance.spatialEnabled = 1;
  instance.temporalEnabled = 1;
}

int startInstance(DenoiserInstance& instance, std::int32_t width, std::int32_t height,
                  std::int32_t pitch) {
  endInstance(instance);  // a start without an end must not leak the earlier run
  const BufferSizes sizes = bufferSizes(width, height, pitch);
  if (!sizes.valid) return 1;
  instance.lumaStride = sizes.lumaStride;
  // The chain stops at the first failure; the fields after it are still null from the end above,
  // so the cleanup frees just what was obtained.
  const bool allocated = allocate(instance.stageFrame, sizes.frameBytes) &&
                         allocate(instance.historyFrame, sizes.frameBytes) &&
                         allocate(instance.lumaSource, sizes.lumaBytes) &&
                         allocate(instance.lumaHistory, sizes.lumaBytes) &&
                         allocate(instance.lumaTemporal, sizes.lumaBytes) &&
                         allocate(instance.blockDiff, sizes.gridBytes) &&
                         allocate(instance.blockSum, sizes.gridBytes);
  if (!allocated) {
    endInstance(instance);
    return 1;
  }
  std::memset(instance.historyFrame, 0, sizes.frameBytes);
  return 0;
}

// Only the settings carry over. The buffer pointers stay null, since two records owning the same
// buffers would free them twice.
void copyInstance(const DenoiserInstance& original, void* copy) {
  std::memset(copy, 0, sizeof(DenoiserInstance));  // padding too: the block holds whatever it held
  auto& fresh = *static_cast<DenoiserInstance*>(copy);
  fresh.spatialIntensity = original.spatialIntensity;
  fresh.temporalThreshold = original.temporalThreshold;
  fresh.temporalEnabled = original.temporalEnabled;
  fresh.spatialEnabled = original.spatialEnabled;
}

void endInstance(DenoiserInstance& instance) {
  release(instance.stageFrame);
  release(instance.historyFrame);
  release(instance.lumaSource);
  release(instance.lumaHistory);
  release(instance.lumaTemporal);
  release(instance.blockDiff);
  release(instance.blockSum);
}
