#include "frei0r/slice_gathering.h"

#include <algorithm>
#include <cstring>

namespace {

std::uintptr_t address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// Whether two calls are of one frame's time; times that are no number are
// all the same "no time".
bool sameTime(double a, double b) { return !(a < b) && !(a > b); }

// The bands to a picture that instances of a size have learnt, for those made
// after them: MLT makes an instance anew for every frame when its parallel
// render threads take turns with a sliced filter. Plain data and a mutex with
// nothing to do at exit, as the process's pool of threads.
struct LearntBands {
  unsigned width, bandHeight;
  int bands;
};
std::mutex learning;
std::array<LearntBands, 8> learnt{};
std::size_t nextLearnt = 0;

int bandsLearnt(unsigned width, unsigned bandHeight) {
  const std::lock_guard<std::mutex> lock(learning);
  for (const LearntBands& size : learnt) {
    if (size.width == width && size.bandHeight == bandHeight) return size.bands;
  }
  return 0;
}

// 0 bands: forgotten.
void learn(unsigned width, unsigned bandHeight, int bands) {
  const std::lock_guard<std::mutex> lock(learning);
  for (LearntBands& size : learnt) {
    if (size.width == width && size.bandHeight == bandHeight) {
      size.bands = bands;
      return;
    }
  }
  if (bands > 0) learnt[nextLearnt++ % learnt.size()] = {width, bandHeight, bands};
}

}  // namespace

SliceGathering::SliceGathering(unsigned width, unsigned bandHeight)
    : constructor_(std::this_thread::get_id()),
      width_(width),
      bandHeight_(bandHeight),
      bands_(bandsLearnt(width, bandHeight)) {}

namespace {

// About 200 microseconds of spinning at most, on the processors here: a
// call done with its bands waits that long at most for the others' to end.
constexpr int spinLimit = 8000;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

std::uint64_t numberOf(std::uint64_t word) { return word >> 32; }
int countOf(std::uint64_t word) { return static_cast<int>((word >> 16) & 0xFFFF); }
int nextOf(std::uint64_t word) { return static_cast<int>(word & 0xFFFF); }

// The next of a tagged word's numbers for `number`'s work, and how many it
// has; -1 when they are all taken or the word is another's.
int take(std::atomic<std::uint64_t>& word, std::uint64_t number, int& count) {
  std::uint64_t seen = word.load(std::memory_order_acquire);
  while (numberOf(seen) == number && nextOf(seen) < countOf(seen)) {
    if (word.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel)) {
      count = countOf(seen);
      return nextOf(seen);
    }
  }
  return -1;
}

}  // namespace

bool SliceGathering::update(const UpdateCall& call, Work& work) {
  Lock lock(lock_);
  const std::uint64_t mine = open_.number;
  open_.calls[static_cast<std::size_t>(open_.count++)] = call;
  open_.lastCall = std::chrono::steady_clock::now();
  // No slice runs on the thread that constructed the instance.
  const bool whole = open_.count == 1 && std::this_thread::get_id() == constructor_;
  if (whole || open_.count == mostBands || open_.count == bands_) {
    return finish(lock, work, whole);
  }
  while (lastFinished_ < mine) {
    if (numberOf(bandsToTake_.load(std::memory_order_acquire)) == mine) {
      lock.unlock();
      int slots = 0;
      const int slot = take(slots_, mine, slots);
      if (slot >= 0) workBands(mine, slot, work);
      awaitFinished(mine);
      return true;
    }
    if (open_.number != mine) {
      changed_.wait(lock);
      continue;
    }
    // The picture's other calls have not all come: the first picture's
    // number is learnt from those that come in the window, and a known
    // number that does not come in time is no longer the number.
    const auto deadline = open_.lastCall + (bands_ > 0 ? stallWindow : discoveryWindow);
    if (std::chrono::steady_clock::now() >= deadline) return finish(lock, work, false);
    changed_.wait_until(lock, deadline);
  }
  return true;
}

bool SliceGathering::finish(Lock& lock, Work& work, bool whole) {
  Gathering gathering = open_;
  open_.number = gathering.number + 1;
  open_.count = 0;
  // Pictures are denoised in turn: each goes on from the history of the one before.
  while (lastFinished_ != gathering.number - 1) changed_.wait(lock);
  std::optional<GatheredPicture> picture = pictureOf(gathering);
  if (!whole) learnFrom(picture);
  lock.unlock();
  const int bands = picture ? work.begin(*picture, gathering.count) : -1;
  if (bands < 0) copyBands(gathering);
  if (bands <= 0) {
    markFinished(gathering.number);
    return picture.has_value();
  }
  bandsDone_.store(0, std::memory_order_relaxed);
  const std::uint64_t tag = gathering.number << 32;
  slots_.store(tag | static_cast<std::uint64_t>(gathering.count) << 16 | 1,
               std::memory_order_relaxed);
  bandsToTake_.store(tag | static_cast<std::uint64_t>(bands) << 16, std::memory_order_release);
  { const Lock sleepers(lock_); }
  changed_.notify_all();
  workBands(gathering.number, 0, work);
  awaitFinished(gathering.number);
  return true;
}

void SliceGathering::workBands(std::uint64_t number, int slot, Work& work) {
  int bands = 0;
  for (int band = take(bandsToTake_, number, bands); band >= 0;
       band = take(bandsToTake_, number, bands)) {
    work.band(band, slot);
    if (bandsDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == bands) {
      work.end();
      markFinished(number);
    }
  }
}

void SliceGathering::markFinished(std::uint64_t number) {
  {
    const Lock lock(lock_);
    lastFinished_ = number;
    finished_.store(number, std::memory_order_release);
  }
  changed_.notify_all();
}

void SliceGathering::awaitFinished(std::uint64_t number) {
  for (int spin = 0; spin < spinLimit; ++spin) {
    if (finished_.load(std::memory_order_acquire) >= number) return;
    pause();
  }
  Lock lock(lock_);
  changed_.wait(lock, [&] { return lastFinished_ >= number; });
}

void SliceGathering::learnFrom(std::optional<GatheredPicture>& picture) {
  const int known = bands_;
  if (known == 0 && picture) bands_ = picture->bands;
  if (picture && picture->bands != bands_) picture.reset();
  if (!picture) bands_ = 0;
  if (bands_ != known) learn(width_, bandHeight_, bands_);
}

std::optional<GatheredPicture> SliceGathering::pictureOf(Gathering& gathering) const {
  UpdateCall* const calls = gathering.calls.data();
  const int count = gathering.count;
  std::sort(calls, calls + count,
            [](const UpdateCall& a, const UpdateCall& b) { return address(a.in) < address(b.in); });
  const UpdateCall& first = calls[0];
  const std::uintptr_t bandBytes = bandPixels() * sizeof(std::uint32_t);
  for (int k = 0; k < count; ++k) {
    const UpdateCall& band = calls[k];
    const std::uintptr_t offset = bandBytes * static_cast<std::uintptr_t>(k);
    if (!sameTime(band.time, first.time) || address(band.in) != address(first.in) + offset ||
        address(band.out) != address(first.out) + offset) {
      return std::nullopt;
    }
  }
  return GatheredPicture{first.time, first.in, first.out, count};
}

void SliceGathering::copyBands(const Gathering& gathering) const {
  for (int k = 0; k < gathering.count; ++k) {
    const UpdateCall& band = gathering.calls[static_cast<std::size_t>(k)];
    if (band.in != band.out) std::memmove(band.out, band.in, bandPixels() * sizeof(std::uint32_t));
  }
}
