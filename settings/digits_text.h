// Decimal digits as people type a count, a size or a threshold.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Decimal digits and nothing else (no sign, no white space) as a value no
// larger than `most`; nullopt for anything else.
std::optional<std::uint64_t> digitsValue(std::string_view text, std::uint64_t most);
