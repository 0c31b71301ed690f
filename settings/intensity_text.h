// The spatial intensity as the dialog's field shows and reads it. Both ways
// use a full stop, whatever locale the host has set for the process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The number at the start of a text as intensityFromText reads it, and the
// characters it takes (white space and sign included); 0 when there is none.
struct LeadingNumber {
  double value;
  std::size_t length;
};
LeadingNumber leadingNumber(std::string_view text);

// Reads the text as atof does: leading white space skipped, then the longest
// leading part that forms a decimal number (sign, digits, fraction, exponent)
// is converted and the rest ignored; text without a number gives 0.0. A
// magnitude beyond a double's range gives infinity or zero, as strtod does.
double intensityFromText(std::string_view text);

// "%.2f" when that text reads back as exactly `intensity`, otherwise the
// shortest text that does, so opening the dialog and pressing OK never
// changes the setting.
std::string intensityText(double intensity);

// Whether OK accepts the intensity: the setting table's rule, a number greater
// than zero and finite.
bool acceptableIntensity(double intensity);
