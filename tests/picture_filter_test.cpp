/*
 * Checks that PictureFilter on a top-down picture gives the same pixels as HostedFilter on that
 * picture upside down. Both get the same random frames, and their outputs are compared with the
 * rows mirrored.
 */
#include "instance/picture_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "instance/hosted_filter.h"
#include "tests/test_frames.h"

namespace {

// A picture held top row first gives, row for row, what the editor gives for
// it: the filter run on the same picture handed over bottom row first.
TEST(PictureFilterTest, PicturesGoToTheFilterBottomRowFirst) {
  struct Size {
    std::int32_t width, height, spareBytes;
  };
  // The third number is spare bytes, given only to the top-down frames, so the two filters can be
  // started with different pitches.
  for (const Size size : {Size{9, 7, 0}, Size{16, 11, 12}, Size{5, 2, 4}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    std::mt19937 random(static_cast<unsigned>(size.width * size.height));
    TestFrame picture(size.width, size.height, size.spareBytes);
    TestFrame output(size.width, size.height, size.spareBytes);
    TestFrame editorSource(size.width, size.height), editorOutput(size.width, size.height);
    // Both filters live through all three frames, so a difference in what they carry from one
    // frame to the next would show too.
    PictureFilter pictures;
    HostedFilter editor;
    ASSERT_TRUE(pictures.start(size.width, size.height, picture.view().pitch));
    ASSERT_TRUE(editor.start(size.width, size.height, editorSource.view().pitch));
    for (int frame = 0; frame < 3; ++frame) {
      for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
          picture.at(x, y) = static_cast<Pixel32>(random()) & 0x3F7F5F4Fu;
          // Row y lands in row height - 1 - y: for 9x7, row 0 goes to row 6.
          editorSource.at(x, size.height - 1 - y) = picture.at(x, y);
        }
      }
      pictures.run(picture.view().firstRow, output.view().firstRow);
      editor.run(editorSource.view().firstRow, editorOutput.view().firstRow);
      for (std::int32_t y = 0; y < size.height; ++y) {
        for (std::int32_t x = 0; x < size.width; ++x) {
          ASSERT_EQ(output.at(x, y), editorOutput.at(x, size.height - 1 - y))
              << "frame " << frame << " pixel " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
