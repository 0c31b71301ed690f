#include "engine/working_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// a * b, or false when it does not fit in size_t.
bool multiply(std::size_t a, std::size_t b, std::size_t& product) {
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) return false;
  product = a * b;
  return true;
}

// Never asks for zero bytes, so a null result always means out of memory.
// Cleared, which the history must be: a large block comes from the system
// already zero, its pages committed only as the run writes them.
template <class T>
bool allocate(T*& field, std::size_t bytes) {
  field = static_cast<T*>(std::calloc(1, bytes == 0 ? 1 : bytes));
  return field != nullptr;
}

template <class T>
void release(T*& field) {
  std::free(field);
  field = nullptr;
}

}  // namespace

WorkingSizes workingSizes(std::int32_t width, std::int32_t height, std::int32_t pitch) {
  WorkingSizes sizes{};
  if (width < 0 || height < 0) return sizes;
  const std::int64_t rowSpan = pitch < 0 ? -static_cast<std::int64_t>(pitch) : pitch;
  const std::int64_t stride = (static_cast<std::int64_t>(width) + 7) & ~std::int64_t{7};
  // Rows must not overlap, or the last row would run past the buffer.
  if (rowSpan < 4 * static_cast<std::int64_t>(width) ||
      stride > std::numeric_limits<std::int32_t>::max()) {
    return sizes;
  }
  sizes.lumaStride = static_cast<std::int32_t>(stride);
  sizes.ringRows = std::min(height, ringRows);
  const auto span = static_cast<std::size_t>(rowSpan);
  const auto rings = static_cast<std::size_t>(sizes.ringRows);
  const std::size_t ringBlocks = static_cast<std::size_t>(width / 2) * blockRingRows;
  sizes.valid = multiply(static_cast<std::size_t>(height), span, sizes.historyBytes) &&
                multiply(rings, span, sizes.stageBytes) &&
                multiply(rings, static_cast<std::size_t>(stride), sizes.lumaBytes) &&
                multiply(ringBlocks, sizeof(std::uint32_t), sizes.blockBytes);
  return sizes;
}

void clearWorkingBuffers(WorkingBuffers& buffers) {
  buffers.lumaSource = nullptr;
  buffers.stageFrame = nullptr;
  buffers.lumaTemporal = nullptr;
  buffers.historyFrame = nullptr;
  buffers.lumaHistory = nullptr;
  buffers.blockDiff = nullptr;
  buffers.blockSum = nullptr;
}

namespace {

bool allocateBuffers(WorkingBuffers& buffers, std::int32_t width, std::int32_t height,
                     std::int32_t pitch, bool withHistory) {
  const WorkingSizes sizes = workingSizes(width, height, pitch);
  if (!sizes.valid) return false;
  buffers.lumaStride = sizes.lumaStride;
  const bool allocated = allocate(buffers.stageFrame, sizes.stageBytes) &&
                         (!withHistory || allocate(buffers.historyFrame, sizes.historyBytes)) &&
                         allocate(buffers.lumaSource, sizes.lumaBytes) &&
                         allocate(buffers.lumaHistory, sizes.lumaBytes) &&
                         allocate(buffers.lumaTemporal, sizes.lumaBytes) &&
                         allocate(buffers.blockDiff, sizes.blockBytes) &&
                         allocate(buffers.blockSum, sizes.blockBytes);
  if (!allocated) {
    releaseWorkingBuffers(buffers);
    return false;
  }
  return true;
}

}  // namespace

bool allocateWorkingBuffers(WorkingBuffers& buffers, std::int32_t width, std::int32_t height,
                            std::int32_t pitch) {
  return allocateBuffers(buffers, width, height, pitch, true);
}

bool allocateRingBuffers(WorkingBuffers& buffers, std::int32_t width, std::int32_t height,
                         std::int32_t pitch) {
  return allocateBuffers(buffers, width, height, pitch, false);
}

void releaseWorkingBuffers(WorkingBuffers& buffers) {
  release(buffers.stageFrame);
  release(buffers.historyFrame);
  release(buffers.lumaSource);
  release(buffers.lumaHistory);
  release(buffers.lumaTemporal);
  release(buffers.blockDiff);
  release(buffers.blockSum);
}
