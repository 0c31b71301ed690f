// The temporal threshold as the dialog's field reads it.
#pragma once

#include <cstdint>
#include <string_view>

// Reads an unsigned decimal number of at most 4294967295, with white space
// around it allowed. False for anything else: no digits, a sign, other
// characters, a larger value. Done here rather than by the window system,
// whose conversion differs between platforms (some take "-1" as 4294967295).
bool thresholdFromText(std::string_view text, std::uint32_t& threshold);
