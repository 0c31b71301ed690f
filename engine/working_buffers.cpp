#include "engine/working_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#ifdef __linux__
#include <sys/mman.h>
#endif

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
bool allocateFrame(T*& field, std::size_t bytes) {
  field = static_cast<T*>(allocateFrameMemory(bytes));
  return field != nullptr;
}

template <class T>
void release(T*& field) {
  std::free(field);
  field = nullptr;
}

template <class T>
void releaseFrame(T*& field) {
  releaseFrameMemory(field);
  field = nullptr;
}

}  // namespace

#ifdef __linux__

namespace {

constexpr std::size_t hugePage = std::size_t{1} << 21;
// Where a frame block's mapping starts and how long it is, kept in the
// mapping's first bytes, before the block.
struct FrameMapping {
  void* start;
  std::size_t length;
};
constexpr std::size_t mappingHeader = 64;  // keeps the block on a cache line

std::size_t hugePagesOf(std::size_t bytes) { return (bytes + hugePage - 1) & ~(hugePage - 1); }

}  // namespace

void* allocateFrameMemory(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() - mappingHeader - 2 * hugePage) {
    return nullptr;
  }
  // A block of a huge page or more takes whole huge pages from a huge page's
  // start on, and one more to find that start in; a smaller one would commit a
  // huge page for a few bytes.
  const bool huge = bytes >= hugePage;
  const std::size_t used = huge ? hugePagesOf(mappingHeader + bytes) : mappingHeader + bytes;
  const std::size_t length = huge ? used + hugePage : used;
  void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  auto* first = static_cast<unsigned char*>(start);
  if (huge) {
    first = reinterpret_cast<unsigned char*>(hugePagesOf(reinterpret_cast<std::uintptr_t>(start)));
    madvise(first, used, MADV_HUGEPAGE);  // a hint, which the system may refuse
  }
  *reinterpret_cast<FrameMapping*>(first) = {start, length};
  return first + mappingHeader;
}

void releaseFrameMemory(void* block) {
  if (block == nullptr) return;
  const FrameMapping mapping =
      *reinterpret_cast<const FrameMapping*>(static_cast<unsigned char*>(block) - mappingHeader);
  munmap(mapping.start, mapping.length);
}

#else

void* allocateFrameMemory(std::size_t bytes) { return std::calloc(1, bytes == 0 ? 1 : bytes); }

void releaseFrameMemory(void* block) { std::free(block); }

#endif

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
  const bool allocated =
      allocate(buffers.stageFrame, sizes.stageBytes) &&
      (!withHistory || allocateFrame(buffers.historyFrame, sizes.historyBytes)) &&
      allocate(buffers.lumaSource, sizes.lumaBytes) &&
      allocate(buffers.lumaHistory, sizes.lumaBytes) &&
      allocate(buffers.lumaTemporal, sizes.lumaBytes) &&
      allocate(buffers.blockDiff, sizes.blockBytes) && allocate(buffers.blockSum, sizes.blockBytes);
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
  releaseFrame(buffers.historyFrame);
  release(buffers.lumaSource);
  release(buffers.lumaHistory);
  release(buffers.lumaTemporal);
  release(buffers.blockDiff);
  release(buffers.blockSum);
}
