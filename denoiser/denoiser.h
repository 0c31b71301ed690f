// The filter as every Linux front end drives it: settings, a start for one
// picture size, one run per picture, an end. Pictures are given top row first,
// as FFmpeg and frei0r hosts hold them. The video editor hands a filter every
// picture bottom row first, so each picture goes to the engine that way here
// too: a picture then gives the same output picture in the editor and in every
// front end, down to the margin the engine copies unchanged.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "engine/filter_settings.h"
#include "engine/frame_threads.h"
#include "engine/frame_view.h"
#include "engine/working_buffers.h"

class Denoiser {
 public:
  // The defaults until changed; change them between pictures only.
  FilterSettings& settings() { return settings_; }
  // Whether every output pixel keeps its source pixel's bits 24-31, the alpha
  // of hosts that have one, rather than 0 where the filter works it out.
  void keepAlpha(bool keep) { keepAlpha_ = keep; }
  // The threads each picture is shared among, from the next start on: a pool
  // of the filter's own of `count` threads (1: the caller's alone, at most
  // mostFrameThreads), or a pool that other filters share. Until either is
  // chosen, one thread for each processor this process may use. The bytes
  // are the same for any number.
  void useThreads(int count);
  void shareThreads(std::shared_ptr<WorkerPool> pool);
  // Whether a run keeps, besides the history, the one before its last
  // picture (a picture's memory more), for runAgain; from the next start on.
  void keepEarlierHistory(bool keep) { keepEarlier_ = keep; }

  // Starts a run, with a black history, for pictures of this size whose rows
  // lie `pitch` bytes apart; false when the sizes cannot be had.
  bool start(std::int32_t width, std::int32_t height, std::int32_t pitch);
  // Denoises one picture of the started size into another (not the same
  // memory), both given by their top rows.
  void run(const Pixel32* sourceTopRow, Pixel32* destinationTopRow);
  // Denoises the last picture again, as from the history before it (black
  // if it was the first), so that the same source and settings give the
  // same output; a picture after it goes on from this output. Needs
  // keepEarlierHistory; without it, the same as run.
  void runAgain(const Pixel32* sourceTopRow, Pixel32* destinationTopRow);
  // The next picture is denoised from a black history, as the first of a run.
  void restart();
  // A picture whose bands threads of the caller's own work at once (a host's
  // slices) instead of the pool: prepareBands once, as run (or runAgain when
  // `again`), then runBand for each band below the number it returns, from
  // up to `threads` threads at once, each with a `slot` of its own below
  // `threads`, then finishBands once all are done. The bytes are run's. 0
  // (nothing prepared) without keepEarlierHistory, or when the rows the
  // threads work in cannot be had.
  int prepareBands(const Pixel32* sourceTopRow, Pixel32* destinationTopRow, bool again,
                   int threads);
  void runBand(int band, int slot) const;
  void finishBands();
  void end();
  bool running() const { return run_.has_value(); }
  // The threads the run shares each picture among; 1 when not running.
  int threads() const;

 private:
  // The buffers of a run, and the threads it shares, which outlive it.
  struct Run {
    Run(std::int32_t width, std::int32_t height, std::int32_t pitch,
        std::shared_ptr<WorkerPool> sharedPool, bool keepEarlier);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    bool allocated() const { return buffers.allocated() && history != nullptr; }
    // Rings for slots 1 and up of a picture worked in bands; false when they cannot be had.
    bool haveSlots(int threads);
    RunBuffers buffers;
    std::shared_ptr<WorkerPool> pool;
    std::optional<FrameThreads> threads;
    // Null unless the earlier history is kept.
    std::unique_ptr<Pixel32, decltype(&releaseFrameMemory)> spareHistory{nullptr,
                                                                         &releaseFrameMemory};
    std::size_t historyBytes = 0;
    Pixel32* history = nullptr;         // what the next picture reads
    Pixel32* earlierHistory = nullptr;  // what the last picture read; null unless kept
    std::int32_t width, height, pitch;
    std::vector<WorkingBuffers> slots;
  };
  // A picture prepared for runBand.
  struct Bands {
    FrameView source;
    Pixel32* destination;
    WorkingBuffers buffers;  // the history to read in historyFrame
    Pixel32* nextHistory;
    int count;
    bool again;
  };
  FrameView engineView(const Pixel32* topRow) const;
  // One picture from `history`, the new history going to `nextHistory` (null: in place).
  void denoise(const Pixel32* sourceTopRow, Pixel32* destinationTopRow, Pixel32* history,
               Pixel32* nextHistory);

  FilterSettings settings_ = defaultFilterSettings;
  bool keepAlpha_ = false;
  std::shared_ptr<WorkerPool> pool_;  // null: the caller's thread alone
  bool poolChosen_ = false;
  bool keepEarlier_ = false;
  std::optional<Run> run_;
  Bands bands_{};
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t pitch_ = 0;
};
