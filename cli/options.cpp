#include "cli/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "cli/errors.h"
#include "instance/lifecycle.h"
#include "ui/presets.h"

const char* const usageText =
    "usage: tavik-denoise --raw WIDTHxHEIGHT [options] INPUT OUTPUT\n"
    "Denoises raw 32-bit frames (blue, green, red, unused; rows top first, packed).\n"
    "INPUT and OUTPUT may be '-' for standard input and output.\n"
    "  --preset NAME      Careful, Normal, Medium Slow Motion, Medium Fast Motion, Hard\n"
    "  --threshold N      temporal threshold, 0 to 4294967295 (default 30)\n"
    "  --intensity X      spatial intensity, a number greater than 0 (default 4.0)\n"
    "  --no-temporal      switch the temporal pass off\n"
    "  --no-spatial       switch the spatial pass off\n"
    "  --help             show this text\n";

namespace {

bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Decimal digits to a value no larger than `limit`; false when out of range.
bool parseDecimal(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
  if (!allDigits(text)) return false;
  value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > limit) return false;
  }
  return true;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string presetLabels() {
  std::string labels;
  for (const Preset& preset : presetTable) {
    if (!labels.empty()) labels += ", ";
    labels += preset.label;
  }
  return labels;
}

}  // namespace

std::uint32_t parseThreshold(const std::string& text) {
  std::uint64_t value = 0;
  if (!parseDecimal(text, std::numeric_limits<std::uint32_t>::max(), value)) {
    throw UsageError("invalid threshold " + quoted(text) +
                     ": expected an unsigned 32-bit integer (0 to 4294967295)");
  }
  return static_cast<std::uint32_t>(value);
}

double parseIntensity(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  const bool whole = !text.empty() && end == begin + text.size();
  if (!whole || !std::isfinite(value) || !(value > 0.0)) {
    throw UsageError("invalid intensity " + quoted(text) +
                     ": expected a finite number greater than 0");
  }
  return value;
}

void parseSize(const std::string& text, std::int32_t& width, std::int32_t& height) {
  const std::size_t x = text.find('x');
  std::uint64_t w = 0;
  std::uint64_t h = 0;
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 10;
  if (x == std::string::npos || !parseDecimal(text.substr(0, x), limit, w) ||
      !parseDecimal(text.substr(x + 1), limit, h) || w == 0 || h == 0) {
    throw UsageError("invalid size " + quoted(text) +
                     ": expected WIDTHxHEIGHT, two positive integers");
  }
  const auto int32Max = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  const bool representable =
      w <= int32Max / 4 && h <= int32Max &&
      bufferSizes(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h),
                  static_cast<std::int32_t>(4 * w))
          .valid &&
      w * h <= static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max() / 4);
  if (!representable) {
    throw UsageError("size " + quoted(text) + " is too large: a frame does not fit in memory");
  }
  width = static_cast<std::int32_t>(w);
  height = static_cast<std::int32_t>(h);
}

Options parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw UsageError("option " + argument + " needs a value");
      return arguments[++i];
    };
    FilterSettings& s = options.settings;
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--raw") {
      parseSize(value(), options.width, options.height);
    } else if (argument == "--preset") {
      const std::string& name = value();
      const std::optional<Preset> preset = findPreset(name);
      if (!preset)
        throw UsageError("unknown preset " + quoted(name) + ": expected one of " + presetLabels());
      s = FilterSettings{true, true, preset->threshold, preset->intensity};
    } else if (argument == "--threshold") {
      s.temporalThreshold = parseThreshold(value());
    } else if (argument == "--intensity") {
      s.spatialIntensity = parseIntensity(value());
    } else if (argument == "--no-temporal") {
      s.temporalEnabled = false;
    } else if (argument == "--no-spatial") {
      s.spatialEnabled = false;
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError("unknown option " + quoted(argument));
    } else {
      files.push_back(argument);
    }
  }
  if (options.help) return options;
  if (options.width == 0)
    throw UsageError("missing --raw WIDTHxHEIGHT: the size of the raw frames");
  if (files.size() != 2)
    throw UsageError("expected INPUT and OUTPUT, got " + std::to_string(files.size()) +
                     " file names");
  options.input = files[0];
  options.output = files[1];
  return options;
}
