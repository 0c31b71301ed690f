// The dialog's text conversions on any text: never a crash; the intensity read
// exactly as the C library reads the longest decimal number at the start (in
// the "C" locale, which this process keeps); the threshold only as plain
// digits up to 4294967295; and every shown intensity reading back as itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "settings/intensity_text.h"
#include "settings/threshold_text.h"

namespace {

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void checkIntensity(const std::string& text) {
  // atof's grammar without the hexadecimal, infinity and NaN forms the dialog
  // does not take: white space, a sign, digits with a point, an exponent.
  static const std::regex decimal(
      R"(^[ \t\n\v\f\r]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  std::smatch match;
  const double expected =
      std::regex_search(text, match, decimal) ? std::strtod(match.str().c_str(), nullptr) : 0.0;
  if (!same(intensityFromText(text), expected)) std::abort();
}

void checkThreshold(const std::string& text) {
  static const std::regex digits(R"(^[ \t\n\v\f\r]*([0-9]+)[ \t\n\v\f\r]*$)");
  std::smatch match;
  bool accept = std::regex_match(text, match, digits);
  unsigned long long expected = 0;
  if (accept) {
    const std::string number = match.str(1);
    const std::size_t first = number.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "0" : number.substr(first);
    accept = significant.size() <= 10 &&
             std::strtoull(significant.c_str(), nullptr, 10) <= 4294967295ull;
    expected = accept ? std::strtoull(significant.c_str(), nullptr, 10) : 0;
  }
  std::uint32_t threshold = 12345;
  if (thresholdFromText(text, threshold) != accept) std::abort();
  if (accept && threshold != expected) std::abort();
}

void checkRoundTrip(double intensity) {
  if (!acceptableIntensity(intensity)) return;
  if (intensityFromText(intensityText(intensity)) != intensity) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  double intensity = 0.0;
  const std::string raw = data.ConsumeBytesAsString(sizeof intensity);
  std::memcpy(&intensity, raw.data(), raw.size());
  checkRoundTrip(std::fabs(intensity));
  const std::string text = data.ConsumeRemainingBytesAsString();
  checkIntensity(text);
  checkThreshold(text);
  return 0;
}
