// The calls of f0r_update that make up one picture. Most hosts hand an
// instance whole pictures, one call at a time, on the thread that constructed
// it. MLT's slices (a filter's `threads` other than 1) construct the instance
// for a band of the picture, H/n rows, and then call it n times at once from
// the threads of MLT's slice pool, band k at in + k * (H/n) * W and out + k *
// (H/n) * W, all with the frame's time, and wait for all n. The filter's
// history spans the whole picture: the calls of one picture are gathered,
// the picture is denoised once, whole, and each call returns when its band is
// final.
//
// A call on the constructing thread, alone, is a whole picture: no slice runs
// there. Calls from other threads are gathered until they are as many as a
// picture has; a picture's calls hold consecutive bands of one buffer, band
// 0's `in` being its first row, and have the same time. That number is learnt
// from the first picture, whose calls are gathered until no other has come
// for a while (discoveryWindow): nothing else tells when the first picture's
// calls are all in, or how tall the picture is. Later instances of the same
// size in the process start from what an earlier one learnt.
//
// Calls that make up no picture (of different times, not consecutive bands,
// or fewer than the number learnt, which is then learnt again) are not
// denoised: each band's output is its input, as a filter that is off would
// leave it, never stale.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// One call of f0r_update.
struct UpdateCall {
  double time;
  const std::uint32_t* in;
  std::uint32_t* out;
};

// A whole picture: `bands` bands of the instance's height, from `in` to `out`.
struct GatheredPicture {
  double time;
  const std::uint32_t* in;
  std::uint32_t* out;
  int bands;
};

class SliceGathering {
 public:
  // MLT makes at most 32 slices.
  static constexpr int mostBands = 64;
  // How long the first picture's calls wait for one more.
  static constexpr std::chrono::milliseconds discoveryWindow{50};
  // How long a picture of the known number of bands waits for its last
  // calls, which a host with several users of one slice pool may start late.
  static constexpr std::chrono::milliseconds stallWindow{1000};

  // Denoises a whole picture; false when it could not, and then the picture's
  // bands are copied from in to out.
  using Denoise = std::function<bool(const GatheredPicture&)>;

  // For an instance of this size, constructed on the calling thread.
  SliceGathering(unsigned width, unsigned bandHeight);

  // Returns when the call's band of the output is final. Pictures are
  // denoised one at a time, in the order their calls came, each on the
  // thread of one of its calls. False, on one of them, when calls that made
  // up no picture were copied.
  bool update(const UpdateCall& call, const Denoise& denoise);

 private:
  struct Gathering {
    std::uint64_t number = 1;
    int count = 0;
    std::chrono::steady_clock::time_point lastCall;
    std::array<UpdateCall, mostBands> calls{};
  };
  using Lock = std::unique_lock<std::mutex>;

  // Closes the open gathering and finishes it on this thread; `whole` when
  // it is one call of the constructing thread.
  bool finish(Lock& lock, const Denoise& denoise, bool whole);
  // Learns the bands to a picture from the first, and drops a picture that
  // does not have the number learnt, which is then learnt again.
  void learnFrom(std::optional<GatheredPicture>& picture);
  std::optional<GatheredPicture> pictureOf(Gathering& gathering) const;
  void copyBands(const Gathering& gathering) const;
  std::size_t bandPixels() const { return std::size_t{width_} * bandHeight_; }

  const std::thread::id constructor_;
  const unsigned width_, bandHeight_;
  std::mutex lock_;
  std::condition_variable finished_;
  Gathering open_;
  std::uint64_t lastFinished_ = 0;
  int bands_;  // calls to a picture from other threads; 0 while unknown
};
