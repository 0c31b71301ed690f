// The history's rows, copied in whole cache lines that bypass the cache where
// the vectors can write a line at once (V::streamsLines); the copy's first and
// last bytes, off the lines, and every row elsewhere go by memcpy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/kernels.h"

namespace {

template <class V>
void streamRow(const unsigned char* from, unsigned char* to, std::size_t bytes) {
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(to) % V::lineBytes;
  std::size_t n = misalignment == 0 ? 0 : V::lineBytes - misalignment;
  if (n > bytes) n = bytes;
  std::memcpy(to, from, n);
  for (; n + V::lineBytes <= bytes; n += V::lineBytes) V::streamLine(from + n, to + n);
  std::memcpy(to + n, from + n, bytes - n);
}

// Row y of a frame, worked out here: the set's files define no inline
// function that code without their instructions shares.
template <class V>
unsigned char* rowOf(const FrameView& frame, std::int32_t y) {
  return reinterpret_cast<unsigned char*>(frame.firstRow) +
         static_cast<std::ptrdiff_t>(y) * frame.pitch;
}

template <class V>
void historyRows(const FrameView& from, const FrameView& to, std::int32_t first, std::int32_t end,
                 std::size_t bytes) {
  if constexpr (V::streamsLines) {
    for (std::int32_t y = first; y < end; ++y)
      streamRow<V>(rowOf<V>(from, y), rowOf<V>(to, y), bytes);
    // The streamed lines are seen by other threads before whatever this
    // thread stores next, as ordinary stores would be.
    V::endStreaming();
  } else {
    historyRowsScalar(from, to, first, end, bytes);
  }
}

}  // namespace
