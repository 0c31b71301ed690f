// The row kernels the passes are made of, one set per instruction set, and the
// choice of set for this machine. Every set gives the same bytes as the scalar
// one; the others only go faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame_view.h"

// Bits 24-31 of a pixel, alpha to hosts that have one. The passes leave them 0
// in the pixels they work out, as the editor's filter always has, unless the
// row asks to keep them from the input pixel.
constexpr Pixel32 upperBits = 0xFF000000u;

// Decision row i of the temporal pass: [0] is pixel row 2i - 1, [1] row 2i.
struct TemporalRow {
  const std::uint32_t* blocksAbove;  // block row i - 1
  const std::uint32_t* blocks;       // block row i
  const Pixel32* source[2];
  const Pixel32* history[2];
  Pixel32* output[2];
  const std::uint8_t* lumaSource[2];
  const std::uint8_t* lumaHistory[2];
  std::uint8_t* lumaTemporal[2];  // null when no spatial pass follows
  std::uint32_t threshold;
  std::int32_t halfWidth;
  Pixel32 keptBits;  // upperBits: blends keep the source pixel's; 0: they are 0
};

// Window row i of the spatial pass: inputs rows 2i - 2 .. 2i + 1, outputs rows
// 2i - 1 and 2i.
struct SpatialRow {
  const std::uint32_t* blocksAbove;
  const std::uint32_t* blocks;
  const std::uint8_t* luma[4];
  const Pixel32* input[4];
  Pixel32* output[2];
  double k;  // -1 / intensity
  std::int32_t halfWidth;
  Pixel32 keptBits;  // upperBits: smoothed pixels keep the input pixel's; 0: they are 0
};

// A spatial block entry holds the sum of its four luma values in bits 0-11 and
// the sum of their squares above: four entries add up without carries, so a
// window's sum and its sum of squares come out of one addition.
constexpr int squaresShift = 12;
constexpr std::uint32_t sumMask = (1u << squaresShift) - 1;

// The row kernels write columns 1 .. 2 * halfWidth - 2 of their two output rows.
struct EngineKernels {
  const char* name;
  void (*luma)(const Pixel32* pixels, std::uint8_t* luma, std::int32_t count);
  // Block row i from luma rows 2i and 2i + 1 of the two planes.
  void (*temporalBlocks)(const std::uint8_t* const now[2], const std::uint8_t* const before[2],
                         std::uint32_t* blocks, std::int32_t halfWidth);
  void (*temporalRow)(const TemporalRow& row);
  void (*spatialBlocks)(const std::uint8_t* const luma[2], std::uint32_t* blocks,
                        std::int32_t halfWidth);
  void (*spatialRow)(const SpatialRow& row);
  // e^x[i] into first[i] and e^(2 x[i]) into second[i] for i < count, each
  // correctly rounded (engine/exponential.h); returns how many of them took
  // the exact evaluation.
  std::int32_t (*exponentials)(const double* x, double* first, double* second, std::int32_t count);
  // The first `bytes` of rows first .. end - 1 of `from` into the same rows of
  // `to`, a history that this frame does not read. Sets that can write whole
  // cache lines past the cache do: the history is read again only with the
  // next frame, by when it has left the cache anyway, and its lines are then
  // not read in first only to be overwritten.
  void (*historyRows)(const FrameView& from, const FrameView& to, std::int32_t first,
                      std::int32_t end, std::size_t bytes);
};

// The same rows without their first `squares` decisions or windows, for a
// kernel that leaves the end of a row to another.
TemporalRow withoutFirst(const TemporalRow& row, std::int32_t squares);
SpatialRow withoutFirst(const SpatialRow& row, std::int32_t windows);

// The sets this build and this processor have, from the table of sets in
// engine/kernel_dispatch.cpp: scalar first, the fastest last.
const std::vector<const EngineKernels*>& kernelSetsHere();

// The set of that name, or null when the table has none or this processor
// lacks it.
const EngineKernels* kernelSetNamed(const std::string& name);

// Why there is no set of that name here, as one line ("no such kernel set
// (there are ...)" or "this processor lacks the ... kernels"); empty when
// there is.
std::string kernelSetAbsence(const std::string& name);

// Why the set TAVIK_KERNELS names in the environment cannot be used, as one
// line; empty when it can or the variable is unset or empty. Front ends that can refuse
// to run check this before their first frame.
std::string kernelChoiceError();

// The set TAVIK_KERNELS names, else the fastest here (the scalar one in a
// build with TAVIK_SCALAR_KERNELS). A refused name gives the fastest: hosts
// that cannot show an error still get the same bytes. Chosen once per process.
const EngineKernels& activeKernels();

// The plain formulations, which the others are tested against.
void lumaRowScalar(const Pixel32* pixels, std::uint8_t* luma, std::int32_t count);
void temporalBlocksScalar(const std::uint8_t* const now[2], const std::uint8_t* const before[2],
                          std::uint32_t* blocks, std::int32_t halfWidth);
void temporalRowScalar(const TemporalRow& row);
void spatialBlocksScalar(const std::uint8_t* const luma[2], std::uint32_t* blocks,
                         std::int32_t halfWidth);
void spatialRowScalar(const SpatialRow& row);
std::int32_t exponentialsScalar(const double* x, double* first, double* second, std::int32_t count);
void historyRowsScalar(const FrameView& from, const FrameView& to, std::int32_t first,
                       std::int32_t end, std::size_t bytes);
