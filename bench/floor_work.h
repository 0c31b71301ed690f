// The floor under the frame procedure with both passes and default settings:
// the work no implementation can skip. That is the two exponentials of every
// spatial window, on the very arguments the filter meets in these frames, and
// reading and writing the frames it must read and write once: the source and
// the previous output in, the destination and the new history out, as two
// copies of a frame.
#pragma once

#include <vector>

#include "bench/bench_clip.h"
#include "engine/worker_pool.h"

// The exponent arguments of each frame of the clip, as the filter meets them
// once its history has settled.
std::vector<std::vector<double>> floorArguments(const Clip& clip, std::int32_t width,
                                                std::int32_t height);

// The two exponentials of each window of one frame, with the kernel set the
// engine uses, into results (twice as long as the arguments).
void floorExponentials(const std::vector<double>& arguments, std::vector<double>& results);

// The two frame copies: frame to destination, destination to history.
void floorCopies(const std::vector<Pixel32>& frame, std::vector<Pixel32>& destination,
                 std::vector<Pixel32>& history);
// The same shared among the pool's threads, a band of the frame each: the
// floor of a frame worked on those threads.
void floorCopies(WorkerPool& pool, const std::vector<Pixel32>& frame,
                 std::vector<Pixel32>& destination, std::vector<Pixel32>& history);
