// vdhost's watch over a loaded module's heap. The module's calls of its C
// library's allocation functions pass through vdhost, which keeps the blocks
// handed out, so that a block freed twice is caught (and not freed again)
// instead of going unnoticed, as it does on Wine's heap.
#pragma once

#include <windows.h>

#include <cstddef>

// Routes the module's imports of malloc, calloc, realloc, _strdup and free
// from msvcrt.dll through the checks; returns how many imports it routed.
// Blocks from before (the module's own start-up) pass unchecked until freed;
// what other modules freed earlier is forgotten.
int watchModuleHeap(HMODULE module);

struct HeapWatch {
  std::size_t liveBlocks;   // allocated through the checks and not yet freed
  std::size_t doubleFrees;  // frees of blocks that were free already
};
HeapWatch moduleHeapWatch();
