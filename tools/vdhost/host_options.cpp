#include "tools/vdhost/host_options.h"

#include <limits>

#include "tools/vdhost/host_error.h"

const char* const hostUsage =
    "usage: vdhost MODULE [--info] [--configure SETTINGS]\n"
    "              [--raw WIDTHxHEIGHT [--pitch BYTES] [--bottom-up] INPUT OUTPUT]\n"
    "Loads a filter module as the video editor does and drives its one filter.\n"
    "  --info             print the registered filter and the interface versions\n"
    "  --configure S      enter S in the filter's dialog and press OK, e.g.\n"
    "                     \"preset=Hard,temporal=0,spatial=1,threshold=40,intensity=2.5\"\n"
    "  --raw WxH          filter raw 32-bit frames (packed rows, top first) from\n"
    "                     INPUT into OUTPUT\n"
    "  --pitch BYTES      hand the frames over with rows BYTES apart (a multiple of 4,\n"
    "                     at least 4 * W)\n"
    "  --bottom-up        hand the frames over bottom row first (negative pitch)\n";

namespace {

constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// A positive decimal number no larger than int32Max, or -1.
std::int64_t positiveNumber(const std::string& text) {
  if (text.empty() || text.size() > 10) return -1;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value > 0 && value <= int32Max ? value : -1;
}

void parseSize(const std::string& text, HostOptions& options) {
  const std::size_t x = text.find('x');
  const std::int64_t width = x == std::string::npos ? -1 : positiveNumber(text.substr(0, x));
  const std::int64_t height = x == std::string::npos ? -1 : positiveNumber(text.substr(x + 1));
  if (width < 0 || height < 0 || width > int32Max / 4 || width * height * 4 > int32Max) {
    throw UsageError("invalid size '" + text + "': expected WIDTHxHEIGHT, a frame of at most 2 GB");
  }
  options.width = static_cast<std::int32_t>(width);
  options.height = static_cast<std::int32_t>(height);
}

void checkLayout(const HostOptions& options) {
  if (options.pitch == 0) return;
  if (options.pitch % 4 != 0 || options.pitch < 4 * options.width ||
      static_cast<std::int64_t>(options.pitch) * options.height > int32Max) {
    throw UsageError("invalid --pitch " + std::to_string(options.pitch) +
                     ": expected a multiple of 4, at least " + std::to_string(4 * options.width) +
                     " for frames " + std::to_string(options.width) + " pixels wide");
  }
}

}  // namespace

HostOptions parseHostOptions(const std::vector<std::string>& arguments) {
  HostOptions options;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw UsageError("option " + argument + " needs a value");
      return arguments[++i];
    };
    if (argument == "--info") {
      options.info = true;
    } else if (argument == "--configure") {
      options.configure = true;
      options.settings = value();
    } else if (argument == "--raw") {
      parseSize(value(), options);
    } else if (argument == "--pitch") {
      const std::string& text = value();
      const std::int64_t pitch = positiveNumber(text);
      if (pitch < 0) throw UsageError("invalid --pitch '" + text + "'");
      options.pitch = static_cast<std::int32_t>(pitch);
    } else if (argument == "--bottom-up") {
      options.bottomUp = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError("unknown option '" + argument + "'");
    } else {
      files.push_back(argument);
    }
  }
  const std::size_t wanted = options.width == 0 ? 1 : 3;
  if (files.size() != wanted) {
    throw UsageError(options.width == 0 ? "expected MODULE (and --raw WxH INPUT OUTPUT to filter)"
                                        : "expected MODULE INPUT OUTPUT with --raw");
  }
  if (options.width == 0 && (options.pitch != 0 || options.bottomUp)) {
    throw UsageError("--pitch and --bottom-up need --raw WxH");
  }
  checkLayout(options);
  options.modulePath = files[0];
  if (wanted == 3) {
    options.input = files[1];
    options.output = files[2];
  }
  return options;
}
