/*
 * Copies rows into the history, and moves a row description past the part one kernel has done so
 * that another can finish it.
 */
#include <cstring>

#include "engine/kernels.h"

void historyRowsScalar(const FrameView& from, const FrameView& to, std::int32_t first,
                       std::int32_t end, std::size_t bytes) {
  for (std::int32_t y = first; y < end; ++y) std::memcpy(to.row(y), from.row(y), bytes);
}

TemporalRow withoutFirst(const TemporalRow& row, std::int32_t squares) {
  TemporalRow rest = row;
  // A block entry spans two pixel columns: with halfWidth 10 and squares 4, blocks move 4 and
  // pixels 8, and the rest, halfWidth 6, writes columns 9 .. 18 of the whole row.
  rest.blocksAbove += squares;
  rest.blocks += squares;
  for (int k = 0; k < 2; ++k) {
    rest.source[k] += 2 * squares;
    rest.history[k] += 2 * squares;
    rest.output[k] += 2 * squares;
    rest.lumaSource[k] += 2 * squares;
    rest.lumaHistory[k] += 2 * squares;
    // Null has to stay null, as it marks that no spatial pass follows.
    if (rest.lumaTemporal[k]) rest.lumaTemporal[k] += 2 * squares;
  }
  rest.halfWidth -= squares;
  return rest;
}

SpatialRow withoutFirst(const SpatialRow& row, std::int32_t windows) {
  SpatialRow rest = row;
  rest.blocksAbove += windows;
  rest.blocks += windows;
  for (int k = 0; k < 4; ++k) {
    rest.luma[k] += 2 * windows;
    rest.input[k] += 2 * windows;
  }
  for (Pixel32*& output : rest.output) output += 2 * windows;
  rest.halfWidth -= windows;
  return rest;
}
