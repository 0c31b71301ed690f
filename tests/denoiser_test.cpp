#include "frontend/denoiser.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "tests/editor_host.h"
#include "tests/test_frames.h"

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

}  // namespace
