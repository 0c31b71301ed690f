/*
 * Checks the reading of a threshold from text: digits with optional blanks around them, up to
 * 4294967295. One more, 4294967296, is refused and not wrapped to 0, and so is any sign.
 */
#include "settings/threshold_text.h"

#include <gtest/gtest.h>

namespace {

struct ThresholdCase {
  const char* text;
  bool accepted;
  std::uint32_t value;
};

TEST(ThresholdFromText, AcceptsOnlyAnUnsigned32BitNumber) {
  const ThresholdCase cases[] = {
      {"30", true, 30},
      {"0", true, 0},
      {"007", true, 7},
      {" 12\t", true, 12},
      {"4294967295", true, 4294967295u},
      {"00000000000000004294967295", true, 4294967295u},
      {"4294967296", false, 0},
      {"99999999999999999999", false, 0},
      {"-1", false, 0},
      {"-0", false, 0},
      {"+5", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"abc", false, 0},
      {"12abc", false, 0},
      {"1 2", false, 0},
      {"3.0", false, 0},
  };
  for (const ThresholdCase& c : cases) {
    // No case uses 12345, so finding it afterwards shows that refused text left the output
    // untouched.
    std::uint32_t value = 12345;
    EXPECT_EQ(thresholdFromText(c.text, value), c.accepted) << '"' << c.text << '"';
    EXPECT_EQ(value, c.accepted ? c.value : 12345u) << '"' << c.text << '"';
  }
}

}  // namespace
