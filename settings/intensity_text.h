// The spatial intensity as the dialog's field shows and reads it. Both ways
// use a full stop, whatever locale the host has set for the process.
#pragma once

#include <string>
#include <string_view>

// Reads the text as atof does: leading white space skipped, then the longest
// leading part that forms a decimal number (sign, digits, fraction, exponent)
// is converted and the rest ignored; text without a number gives 0.0. A
// magnitude beyond a double's range gives infinity or zero, as strtod does.
double intensityFromText(std::string_view text);

// "%.2f" when that text reads back as exactly `intensity`, otherwise the
// shortest text that does, so opening the dialog and pressing OK never
// changes the setting.
std::string intensityText(double intensity);

// Whether OK accepts the intensity: a number greater than zero and finite.
bool acceptableIntensity(double intensity);
