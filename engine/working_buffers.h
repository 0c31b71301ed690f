// What the frame procedure works in during a run, allocated at its start for
// one geometry: the previous output whole, and for everything else only the
// rows that the banded walk still reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/frame_view.h"

// Rows are taken through every step in chunks of this many, so that each step
// finds its input still in the cache.
constexpr std::int32_t chunkRows = 8;
// The stage frame and the luma planes are rings of this many rows: what a step
// still reads lies at most a chunk and a few rows behind what the steps before
// it have written. Frames no taller than this are held whole.
constexpr std::int32_t ringRows = chunkRows + 8;
// A decision row reads the block row above its own and no other.
constexpr std::int32_t blockRingRows = 2;

// The field order is the editor's instance record's, which embeds this.
struct WorkingBuffers {
  std::uint8_t* lumaSource;  // buffers are held by their lowest address
  Pixel32* stageFrame;
  std::uint8_t* lumaTemporal;
  Pixel32* historyFrame;
  std::uint8_t* lumaHistory;
  std::uint32_t* blockDiff;
  std::uint32_t* blockSum;
  std::int32_t lumaStride;
};

// Byte sizes of one run's buffers; `valid` is false when they cannot be
// represented or the rows would overlap.
struct WorkingSizes {
  bool valid;
  std::int32_t lumaStride;
  std::int32_t ringRows;  // rows of the stage frame and of each luma plane
  std::size_t historyBytes;
  std::size_t stageBytes;
  std::size_t lumaBytes;
  std::size_t blockBytes;
};
WorkingSizes workingSizes(std::int32_t width, std::int32_t height, std::int32_t pitch);

// A zeroed block for a whole frame, or null when memory runs out, its pages
// committed only as they are written; released with releaseFrameMemory (null:
// nothing). On Linux the system is asked to back it with huge pages: a walk
// over a frame then misses the translation cache far less, and the
// processor's prefetching, which stops at page ends, runs on.
void* allocateFrameMemory(std::size_t bytes);
void releaseFrameMemory(void* block);

// Every buffer field null, so that a release before any allocation frees nothing.
void clearWorkingBuffers(WorkingBuffers& buffers);

// Allocates the buffers for frames of this geometry into fields that hold
// nothing (cleared or released), and clears the history to black. False, with
// every buffer field null, when a size cannot be represented or memory runs out.
bool allocateWorkingBuffers(WorkingBuffers& buffers, std::int32_t width, std::int32_t height,
                            std::int32_t pitch);

// The same without the history: the rows that another thread's walk over a
// band of the frame works in.
bool allocateRingBuffers(WorkingBuffers& buffers, std::int32_t width, std::int32_t height,
                         std::int32_t pitch);

// Releases every buffer and nulls its field; a second release changes nothing.
// lumaStride keeps its value.
void releaseWorkingBuffers(WorkingBuffers& buffers);

// The buffers of one run, held for its length by code that keeps no host record.
class RunBuffers {
 public:
  RunBuffers(std::int32_t width, std::int32_t height, std::int32_t pitch) {
    clearWorkingBuffers(buffers_);
    allocated_ = allocateWorkingBuffers(buffers_, width, height, pitch);
  }
  ~RunBuffers() { releaseWorkingBuffers(buffers_); }
  RunBuffers(const RunBuffers&) = delete;
  RunBuffers& operator=(const RunBuffers&) = delete;

  // False when the sizes could not be had; every buffer is null then.
  bool allocated() const { return allocated_; }
  WorkingBuffers& buffers() { return buffers_; }

 private:
  WorkingBuffers buffers_;
  bool allocated_;
};
