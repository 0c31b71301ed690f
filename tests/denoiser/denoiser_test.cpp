#include "denoiser/denoiser.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "tests/support/editor_host.h"
#include "tests/support/test_frames.h"

namespace {

// A picture held top row first gives, row for row, what the editor gives for
// it: the host procedures run on the same picture handed over bottom row
// first.
TEST(DenoiserTest, PicturesGoToTheFilterBottomRowFirst) {
  struct Size {
    std::int32_t width, height, spareBytes;
  };
  for (const Size size : {Size{9, 7, 0}, Size{16, 11, 12}, Size{5, 2, 4}, Size{23, 40, 0}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    std::mt19937 random(static_cast<unsigned>(size.width * size.height));
    TestFrame picture(size.width, size.height, size.spareBytes);
    TestFrame output(size.width, size.height, size.spareBytes);
    TestFrame editorSource(size.width, size.height), editorOutput(size.width, size.height);
    Denoiser pictures;
    EditorHost editor;
    ASSERT_TRUE(pictures.start(size.width, size.height, picture.view().pitch));
    ASSERT_EQ(editor.start(size.width, size.height, editorSource.view().pitch), 0);
    for (int frame = 0; frame < 3; ++frame) {
      for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
          picture.at(x, y) = static_cast<Pixel32>(random()) & 0x3F7F5F4Fu;
          editorSource.at(x, size.height - 1 - y) = picture.at(x, y);
        }
      }
      pictures.run(picture.view().firstRow, output.view().firstRow);
      ASSERT_EQ(editor.run(editorSource.view().firstRow, editorOutput.view().firstRow), 0);
      for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
          ASSERT_EQ(output.at(x, y), editorOutput.at(x, size.height - 1 - y))
              << "frame " << frame << " pixel " << x << "," << y;
        }
      }
    }
  }
}

// A refused start leaves no run; a run without one writes nothing.
TEST(DenoiserTest, RefusedStartRunsNothing) {
  Denoiser filter;
  EXPECT_FALSE(filter.start(16, 4, 32));  // rows shorter than their pixels
  EXPECT_FALSE(filter.running());
  std::vector<Pixel32> source(64, 0x00102030u), destination(64, 0xABCDEF01u);
  filter.run(source.data(), destination.data());
  EXPECT_EQ(destination, std::vector<Pixel32>(64, 0xABCDEF01u));
}

// Filters that share one pool, each driven from a thread of its own at the
// same time (as a host's several instances), give the one-thread pictures.
TEST(DenoiserTest, FiltersSharingAPoolGiveTheOneThreadPictures) {
  const std::int32_t width = 41, height = 70;
  const auto pool = std::make_shared<WorkerPool>(6);
  auto pictures = [&](int seed, bool shared) {
    Denoiser filter;
    if (shared) {
      filter.shareThreads(pool);
    } else {
      filter.useThreads(1);
    }
    std::vector<Pixel32> outputs;
    if (!filter.start(width, height, 4 * width)) return outputs;
    EXPECT_EQ(filter.threads(), shared ? 6 : 1);
    std::mt19937 random(static_cast<unsigned>(seed));
    std::vector<Pixel32> source(width * height), destination(source.size());
    for (int frame = 0; frame < 20; ++frame) {
      for (Pixel32& p : source) p = static_cast<Pixel32>(random()) & 0x0F1F3F7Fu;
      filter.run(source.data(), destination.data());
      outputs.insert(outputs.end(), destination.begin(), destination.end());
    }
    return outputs;
  };
  std::vector<Pixel32> first, second;
  std::thread other([&] { second = pictures(2, true); });
  first = pictures(1, true);
  other.join();
  EXPECT_TRUE(first == pictures(1, false));
  EXPECT_TRUE(second == pictures(2, false));
  EXPECT_FALSE(first.empty());
}

// A paused editor renders a picture again, maybe with new settings: it comes
// out as if those settings had run on it in the first place, and the run goes
// on from it. A restart is a new run's start.
TEST(DenoiserTest, PictureRunAgainEqualsItsFirstRunAndRestartEqualsAStart) {
  const std::int32_t width = 23, height = 37;
  std::mt19937 random(5);
  std::vector<std::vector<Pixel32>> pictures(4, std::vector<Pixel32>(width * height));
  for (auto& picture : pictures) {
    for (Pixel32& p : picture) p = static_cast<Pixel32>(random()) & 0x1F3F3F3Fu;
  }
  FilterSettings other = defaultFilterSettings;
  other.temporalThreshold = 700;
  other.spatialIntensity = 9.0;
  using Step = std::pair<int, FilterSettings>;  // a picture and its settings
  // The last pictures of a new run of these steps.
  auto lastOutputs = [&](const std::vector<Step>& steps, std::size_t count, int threads) {
    Denoiser filter;
    filter.useThreads(threads);
    std::vector<Pixel32> output(width * height), last;
    EXPECT_TRUE(filter.start(width, height, 4 * width));
    for (std::size_t step = 0; step < steps.size(); ++step) {
      filter.settings() = steps[step].second;
      filter.run(pictures[steps[step].first].data(), output.data());
      if (step + count >= steps.size()) last.insert(last.end(), output.begin(), output.end());
    }
    return last;
  };
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Denoiser filter;
    filter.useThreads(threads);
    filter.keepEarlierHistory(true);
    ASSERT_TRUE(filter.start(width, height, 4 * width));
    std::vector<Pixel32> output(width * height), last;
    filter.runAgain(pictures[0].data(), output.data());  // as the run's first picture
    filter.run(pictures[1].data(), output.data());
    filter.settings() = other;
    for (int again = 0; again < 3; ++again) filter.runAgain(pictures[1].data(), output.data());
    last = output;
    filter.run(pictures[2].data(), output.data());
    last.insert(last.end(), output.begin(), output.end());
    const FilterSettings& usual = defaultFilterSettings;
    EXPECT_TRUE(last == lastOutputs({{0, usual}, {1, other}, {2, other}}, 2, threads));
    filter.restart();
    filter.run(pictures[3].data(), output.data());
    filter.runAgain(pictures[3].data(), output.data());
    EXPECT_TRUE(output == lastOutputs({{3, other}}, 1, threads));
  }
}

// A host's own threads that work a picture's bands at once give the pictures
// of run and runAgain.
TEST(DenoiserTest, BandsOnTheCallersThreadsGiveRunsPictures) {
  const std::int32_t width = 29, height = 83;
  constexpr int threads = 4;
  std::mt19937 random(9);
  std::vector<Pixel32> source(width * height), expected(source.size()), output(source.size());
  Denoiser whole, banded;
  for (Denoiser* filter : {&whole, &banded}) {
    filter->useThreads(1);
    filter->keepEarlierHistory(true);
    ASSERT_TRUE(filter->start(width, height, 4 * width));
  }
  for (const bool again : {false, false, true, true, false}) {
    if (!again) {
      for (Pixel32& p : source) p = static_cast<Pixel32>(random()) & 0x1F3F3F3Fu;
    }
    if (again) {
      whole.runAgain(source.data(), expected.data());
    } else {
      whole.run(source.data(), expected.data());
    }
    const int bands = banded.prepareBands(source.data(), output.data(), again, threads);
    ASSERT_GT(bands, 1);
    std::vector<std::thread> slices;
    for (int slot = 0; slot < threads; ++slot) {
      slices.emplace_back([&, slot] {
        for (int band = slot; band < bands; band += threads) banded.runBand(band, slot);
      });
    }
    for (std::thread& slice : slices) slice.join();
    banded.finishBands();
    EXPECT_TRUE(output == expected) << (again ? "again" : "next");
  }
}

}  // namespace
