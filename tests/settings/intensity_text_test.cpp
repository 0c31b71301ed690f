/*
 * Checks the conversions between an intensity and its text, and which values are acceptable.
 * Tables fix the reading rules and the shown forms, while the C library and a round trip over many
 * doubles serve as the yardstick for rounding. Tests that compare with the C library first set the
 * "C" locale, because strtod and printf follow the process locale.
 */
#include "settings/intensity_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct ReadCase {
  const char* text;
  double value;
};

TEST(IntensityFromText, FollowsAtofRules) {
  // Range can only be judged from digits and exponent together: "0.001e310" is 1e307 although 310
  // alone is too large. The last exponent does not even fit in 64 bits, yet must give infinity.
  const ReadCase cases[] = {
      {"4", 4.0},
      {" 2.5", 2.5},
      {"\t\n\v\f\r 7", 7.0},
      {"2.5x", 2.5},
      {"2,5", 2.0},  // a decimal comma ends the number
      {"1e-3", 0.001},
      {"1E+2", 100.0},
      {"1e", 1.0},  // an exponent without digits is not part of the number
      {"1e+", 1.0},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"-3", -3.0},
      {"0", 0.0},
      {"", 0.0},
      {"abc", 0.0},
      {".", 0.0},
      {"-", 0.0},
      {"- 1", 0.0},
      {".e1", 0.0},
      {"0x10", 0.0},  // decimal only
      {"inf", 0.0},
      {"0.0000000000001", 1e-13},  // longer than the old 14-character read
      {"123456789012345678", 123456789012345678.0},
      {"1e999", infinity},
      {"-1e999", -infinity},
      {"0.001e310", 1e307},
      {"1e-999", 0.0},
      {"123e-400", 0.0},
      {"1e99999999999999999999", infinity},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(intensityFromText(c.text), c.value) << '"' << c.text << '"';
  }
}

// The C library in the "C" locale rounds decimal text correctly; so must we,
// including where the digits run far past a double's precision.
TEST(IntensityFromText, RoundsAsStrtod) {
  // Among these, 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even
  // one, 9007199254740992. The text 2.4703282292062328e-324 is just over half the smallest
  // subnormal, so it rounds up to that and not to zero.
  const char* const texts[] = {
      "0.1",
      "2.555",
      "0.1000000000000000055511151231257827",
      "9007199254740993",
      "1.7976931348623157e308",
      "2.2250738585072011e-308",
      "4.9406564584124654e-324",
      "2.4703282292062328e-324",
      "3.14159265358979323846264338327950288419716939937510582097494459",
      "0.000000000000000000000000000000000000000000000000001234567890123456789",
  };
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  for (const char* text : texts) {
    EXPECT_EQ(intensityFromText(text), std::strtod(text, nullptr)) << text;
  }
}

struct ShowCase {
  double value;
  const char* text;
};

TEST(IntensityText, ShowsTwoDecimalsOnlyWhenExact) {
  // Two decimals are used when they read back as the same double. 2.555 would lose its last digit
  // and 1e-13 would become 0.00, so these take a longer form.
  const ShowCase cases[] = {
      {4.0, "4.00"},
      {2.5, "2.50"},
      {20.0, "20.00"},
      {0.1, "0.10"},
      {0.001, "0.001"},
      {2.555, "2.555"},
      {1e-13, "1e-13"},
      {1e15, "1000000000000000.00"},
      {1.2345678901234568e-5, "1.2345678901234568e-05"},
  };
  for (const ShowCase& c : cases) EXPECT_EQ(intensityText(c.value), c.text) << c.value;
}

// Every finite positive double comes back unchanged, over the whole range.
TEST(IntensityText, ReadsBackExactly) {
  // A fixed start makes each run test the same values; the unsigned multiplication below wraps
  // modulo 2^64.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The shift clears the sign bit, and 0x7FF0000000000000 is the bit pattern of infinity, so the
    // remainder stays below it. Drawing bits rather than values spreads the doubles over all
    // exponents.
    const std::uint64_t bits = (state >> 1) % 0x7FF0000000000000u;  // positive, finite
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    ASSERT_EQ(intensityFromText(intensityText(value)), value) << intensityText(value);
  }
}

// Two-decimal values show exactly what printf's "%.2f" shows.
TEST(IntensityText, TwoDecimalsMatchPrintf) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  // A step of 7 shares no factor with 100, so all endings from .00 to .99 occur.
  for (int hundredths = 1; hundredths <= 100000; hundredths += 7) {
    const double value = hundredths / 100.0;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.2f", value);
    ASSERT_EQ(intensityText(value), expected);
  }
}

TEST(IntensityText, IgnoresTheProcessLocale) {
  const char* const commaLocales[] = {"German_Germany.1252", "de_DE.UTF-8", "fr_FR.UTF-8"};
  const char* chosen = nullptr;
  for (const char* name : commaLocales) {
    // A locale can be installed and still use a point, so the separator itself is checked.
    if (std::setlocale(LC_ALL, name) != nullptr &&
        std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) {
    // A name tried above may have changed the locale without being chosen.
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no locale with a decimal comma on this machine";
  }
  const std::string shown = intensityText(2.5);
  const double read = intensityFromText("2.5");
  const double readComma = intensityFromText("2,5");
  // Results are already stored, so the locale is put back before anything is checked or printed.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(shown, "2.50") << chosen;
  EXPECT_EQ(read, 2.5) << chosen;
  EXPECT_EQ(readComma, 2.0) << chosen;
}

TEST(AcceptableIntensity, OnlyFinitePositive) {
  EXPECT_TRUE(acceptableIntensity(4.0));
  EXPECT_TRUE(acceptableIntensity(std::numeric_limits<double>::denorm_min()));
  EXPECT_FALSE(acceptableIntensity(0.0));
  EXPECT_FALSE(acceptableIntensity(-3.0));
  EXPECT_FALSE(acceptableIntensity(infinity));
  // NaN is neither above nor below zero, so a check for value <= 0 alone would let it through.
  EXPECT_FALSE(acceptableIntensity(std::nan("")));
}

}  // namespace
