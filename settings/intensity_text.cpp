/*
 * Converts between the spatial intensity and its text with std::from_chars and std::to_chars,
 * which ignore the locale. leadingNumber skips white space and a sign, scanNumber measures the
 * number that follows, and unsignedValue converts just that stretch before the sign is put back.
 * intensityText goes the other way and tests its two-decimal form by reading it back along the
 * same path.
 */
#include "settings/intensity_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "settings/setting_table.h"

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsAt(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && isDigit(text[end])) ++end;
  return end - at;
}

// An unsigned decimal number found at the start of a text.
struct DecimalNumber {
  std::size_t mantissaLength = 0;  // digits and point; 0 when there is no number
  std::size_t length = 0;          // with the exponent, if any
  long exponent = 0;               // saturated: only its sign and size matter
};

// Digits are dropped once the value reaches 100000, so a long exponent cannot overflow and the
// result stays below 1000000: "1234567" gives 123456.
long saturatedExponent(std::string_view digits, bool negative) {
  long value = 0;
  for (char c : digits) {
    if (value < 100000) value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

DecimalNumber scanNumber(std::string_view text) {
  DecimalNumber number;
  std::size_t length = digitsAt(text, 0);
  std::size_t digits = length;
  if (length < text.size() && text[length] == '.') {
    const std::size_t fraction = digitsAt(text, length + 1);
    digits += fraction;
    length += 1 + fraction;
  }
  // A lone point has no digit on either side and is no number, while "5." and ".5" are.
  if (digits == 0) return number;
  number.mantissaLength = number.length = length;
  if (length < text.size() && (text[length] == 'e' || text[length] == 'E')) {
    std::size_t at = length + 1;
    const bool signed_ = at < text.size() && (text[at] == '+' || text[at] == '-');
    if (signed_) ++at;
    const std::size_t exponentDigits = digitsAt(text, at);
    // An 'e' counts only with digits after it: "2e+" is the number 2 with length 1, and the rest
    // is left over.
    if (exponentDigits > 0) {
      number.length = at + exponentDigits;
      number.exponent =
          saturatedExponent(text.substr(at, exponentDigits), signed_ && text[at - 1] == '-');
    }
  }
  return number;
}

// Whether a nonzero number too large or too small for a double is too large:
// its first significant digit stands at the units place or further left.
bool beyondOne(std::string_view mantissa, long exponent) {
  // For "0.005e400" the point is at 1 and the first nonzero digit at 4, so the order is -3 and -3
  // + 400 means too large. For "123e-400" the order is 2, and 2 - 400 means too small.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  const long order =
      first < point ? static_cast<long>(point - first - 1) : -static_cast<long>(first - point);
  return order + exponent >= 0;
}

double unsignedValue(std::string_view text, const DecimalNumber& number) {
  double value = 0.0;
  const char* begin = text.data();
  const std::from_chars_result result = std::from_chars(begin, begin + number.length, value);
  // from_chars reports both overflow and underflow with this one code and leaves value unchanged,
  // so the text itself must decide between infinity and zero.
  if (result.ec != std::errc::result_out_of_range) return value;
  return beyondOne(text.substr(0, number.mantissaLength), number.exponent)
             ? std::numeric_limits<double>::infinity()
             : 0.0;
}

template <class... Format>
std::string formatted(double value, Format... format) {
  char text[400];  // the widest "%.2f" of a double has 312 characters
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, format...);
  return std::string(text, result.ptr);
}

}  // namespace

LeadingNumber leadingNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && isSpace(text[at])) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  const std::string_view rest = text.substr(at);
  const DecimalNumber number = scanNumber(rest);
  // Length 0 also discards the white space and sign already passed, so callers can tell "no
  // number" from a typed 0.
  if (number.length == 0) return {0.0, 0};
  const double value = unsignedValue(rest, number);
  return {negative ? -value : value, at + number.length};
}

double intensityFromText(std::string_view text) { return leadingNumber(text).value; }

std::string intensityText(double intensity) {
  std::string text = formatted(intensity, std::chars_format::fixed, 2);
  // 4.0 stays "4.00", but 0.003 would become "0.00" and read back as 0, so it falls through to
  // "0.003".
  if (intensityFromText(text) == intensity) return text;
  return formatted(intensity);
}

bool acceptableIntensity(double intensity) {
  return acceptableSetting(settingOption(SettingField::spatialIntensity), intensity);
}
