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
// The work decides whether the calls' own threads work the picture, each
// taking bands of it as it wakes, or the call that completed it alone, on
// the plug-in's pool of threads, while the others sleep.
//
// Calls that make up no picture (of different times, not consecutive bands,
// or fewer than the number learnt, which is then learnt again) are not
// denoised: each band's output is its input, as a filter that is off would
// leave it, never stale.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

  // The work of a whole picture.
  class Work {
   public:
    // On the thread of one of the picture's calls: denoises the picture and
    // returns 0, or readies it for its `calls` threads and returns how many
    // bands they work; -1 when it cannot be denoised.
    virtual int begin(const GatheredPicture& picture, int calls) = 0;
    // One band, on a thread of the picture's calls, each with a `slot` of its
    // own below the number of calls.
    virtual void band(int band, int slot) = 0;
    // Once all bands are done.
    virtual void end() = 0;

   protected:
    ~Work() = default;
  };

  // For an instance of this size, constructed on the calling thread.
  SliceGathering(unsigned width, unsigned bandHeight);

  // Returns when the call's band of the output is final. Pictures are
  // denoised one at a time, in the order their calls came. False, on one of
  // the calls, when calls that made up no picture were copied.
  bool update(const UpdateCall& call, Work& work);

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
  bool finish(Lock& lock, Work& work, bool whole);
  // The picture's bands on the calls' threads; the thread that does the last
  // one ends the picture.
  void workBands(std::uint64_t number, int slot, Work& work);
  void markFinished(std::uint64_t number);
  void awaitFinished(std::uint64_t number);
  // Learns the bands to a picture from the first, and drops a picture that
  // does not have the number learnt, which is then learnt again.
  void learnFrom(std::optional<GatheredPicture>& picture);
  std::optional<GatheredPicture> pictureOf(Gathering& gathering) const;
  void copyBands(const Gathering& gathering) const;
  std::size_t bandPixels() const { return std::size_t{width_} * bandHeight_; }

  const std::thread::id constructor_;
  const unsigned width_, bandHeight_;
  std::mutex lock_;
  std::condition_variable changed_;
  Gathering open_;
  std::uint64_t lastFinished_ = 0;
  int bands_;  // calls to a picture from other threads; 0 while unknown
  // What the calls read without the lock: the last gathering finished; and
  // of the one whose bands the calls work, its number (bits 32-63), its count
  // (16-31) and the next to take (0-15) of its bands and of its slots, each
  // in one word, so that a call late to a picture takes nothing of the next.
  std::atomic<std::uint64_t> finished_{0};
  std::atomic<std::uint64_t> bandsToTake_{0};
  std::atomic<std::uint64_t> slots_{0};
  std::atomic<int> bandsDone_{0};
};
