// Stages on their own threads: every item through every stage in order, a
// bounded number in flight, and a failure anywhere ending every stage with the
// first failure reported.
#include "cli/jobs/staged_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr int stageCount = 3;

struct Item {
  int number = -1;
  int sum = 0;  // what the stages added, checked by the last
};

// A run of `items` items through a fill stage and `stageCount` work stages,
// recording what each stage saw.
class StageRun {
 public:
  StageRun(int items, std::size_t pool) : items_(items), pool_(pool) {
    for (std::size_t i = 0; i < pool; ++i) storage_.emplace_back();
  }

  // Throws from stage `stage` (0 the fill stage) at item `at`.
  void failAt(int stage, int at) {
    failingStage_ = stage;
    failingItem_ = at;
  }

  void run(bool overlapped) {
    const FillStage<Item> fill = [this](Item& item) {
      ++filled_;
      if (next_ == items_) return false;
      item.number = next_++;
      item.sum = 0;
      maybeFail(0, item);
      maxInFlight_ = std::max(maxInFlight_.load(), ++inFlight_);
      return true;
    };
    std::vector<WorkStage<Item>> stages;
    for (int s = 1; s <= stageCount; ++s) {
      stages.push_back([this, s](Item& item) {
        maybeFail(s, item);
        seen_[s].push_back(item.number);
        item.sum += s;
        // Uneven stage times, so that queues fill and empty.
        if (item.number % 7 == s) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (s == stageCount) {
          EXPECT_EQ(item.sum, stageCount * (stageCount + 1) / 2);
          --inFlight_;
        }
      });
    }
    std::vector<Item*> pool;
    for (Item& item : storage_) pool.push_back(&item);
    if (overlapped) {
      runStagesOverlapped(pool, fill, stages);
    } else {
      runStagesInTurn(*pool[0], fill, stages);
    }
  }

  const std::vector<int>& seen(int stage) const { return seen_[stage]; }
  int filled() const { return filled_; }
  int maxInFlight() const { return maxInFlight_; }

 private:
  void maybeFail(int stage, const Item& item) const {
    if (stage == failingStage_ && item.number == failingItem_) {
      throw std::runtime_error("stage " + std::to_string(stage) + " failed");
    }
  }

  int items_;
  std::size_t pool_;
  std::deque<Item> storage_;
  int next_ = 0;
  int filled_ = 0;
  std::atomic<int> inFlight_{0};
  std::atomic<int> maxInFlight_{0};
  std::vector<int> seen_[stageCount + 1];
  int failingStage_ = -1;
  int failingItem_ = -1;
};

struct Mode {
  bool overlapped;
  std::size_t pool;
};
constexpr Mode modes[] = {{false, 1}, {true, 1}, {true, 2}, {true, 5}};

std::string describe(const Mode& mode) {
  return mode.overlapped ? "overlapped, pool " + std::to_string(mode.pool) : "in turn";
}

TEST(StagedPipelineTest, EveryStageSeesEveryItemInOrderWithAtMostThePoolInFlight) {
  for (const Mode& mode : modes) {
    for (int items : {0, 1, 200}) {
      SCOPED_TRACE(describe(mode) + ", " + std::to_string(items) + " items");
      StageRun run(items, mode.pool);
      run.run(mode.overlapped);
      std::vector<int> expected(items);
      for (int i = 0; i < items; ++i) expected[i] = i;
      for (int s = 1; s <= stageCount; ++s) EXPECT_EQ(run.seen(s), expected) << "stage " << s;
      EXPECT_LE(run.maxInFlight(), static_cast<int>(mode.pool));
      EXPECT_EQ(run.filled(), items + 1);  // the last call says there is no more
    }
  }
}

TEST(StagedPipelineTest, AFailureInAnyStageEndsEveryStageAndIsRethrown) {
  constexpr int failingItem = 20;
  for (const Mode& mode : modes) {
    for (int stage = 0; stage <= stageCount; ++stage) {
      SCOPED_TRACE(describe(mode) + ", failing stage " + std::to_string(stage));
      StageRun run(1000, mode.pool);
      run.failAt(stage, failingItem);
      try {
        run.run(mode.overlapped);
        ADD_FAILURE() << "no failure reported";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "stage " + std::to_string(stage) + " failed");
      }
      // The failing stage saw every item before the failed one; the stages
      // after it never see the failed item (they stop at once, with what is
      // still on its way to them); those before it, and the fill stage, run at
      // most the pool ahead.
      for (int s = 1; s <= stageCount; ++s) {
        const std::size_t seen = run.seen(s).size();
        if (s < stage) {
          EXPECT_LE(seen, failingItem + mode.pool) << "stage " << s;
        } else if (s == stage) {
          EXPECT_EQ(seen, static_cast<std::size_t>(failingItem)) << "stage " << s;
        } else {
          EXPECT_LE(seen, static_cast<std::size_t>(failingItem)) << "stage " << s;
        }
      }
      EXPECT_LE(run.filled(), failingItem + 1 + static_cast<int>(mode.pool));
    }
  }
}

// A slow last stage has a queue of items waiting when the first stage fails:
// it leaves them, rather than working through them before it stops. The last
// stage holds its first item until well after the failure, so the stop has
// come before it could take the next one, however slowly the threads run.
TEST(StagedPipelineTest, AStoppedStageLeavesTheItemsThatWaitForIt) {
  constexpr std::size_t poolSize = 8;
  std::deque<Item> storage(poolSize);
  std::vector<Item*> pool;
  for (Item& item : storage) pool.push_back(&item);
  int next = 0;
  std::promise<void> failing;
  std::shared_future<void> failed = failing.get_future().share();
  std::atomic<int> startedAfterFirst{0};
  bool first = true;
  const FillStage<Item> fill = [&](Item& item) {
    item.number = next++;
    return true;
  };
  const std::vector<WorkStage<Item>> stages = {
      [&](Item& item) {
        // The last item the pool holds without recycling: the others wait behind the first.
        if (item.number < static_cast<int>(poolSize) - 1) return;
        failing.set_value();
        throw std::runtime_error("failed");
      },
      [&](Item&) {
        if (!first) {
          ++startedAfterFirst;
          return;
        }
        first = false;
        failed.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      },
  };
  EXPECT_THROW(runStagesOverlapped(pool, fill, stages), std::runtime_error);
  EXPECT_EQ(startedAfterFirst, 0);
}

TEST(StagedPipelineTest, TheFailureThatStopsTheOthersIsReportedNotWhatFollows) {
  std::promise<void> stopped;
  std::shared_future<void> stop = stopped.get_future().share();
  std::atomic<int> stops{0};
  const std::vector<std::function<void()>> tasks = {
      [] { throw std::runtime_error("disk full"); },
      [stop] {
        stop.wait();
        throw std::runtime_error("interrupted by the stop");
      },
      [stop] { stop.wait(); },
  };
  try {
    runTogether(tasks, [&] {
      ++stops;
      stopped.set_value();
    });
    ADD_FAILURE() << "no failure reported";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "disk full");
  }
  EXPECT_EQ(stops, 1);
}

}  // namespace
